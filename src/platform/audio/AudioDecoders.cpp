/*
 * Decodes sound files through tables of library functions: libsndfile for samples and file
 * streams, FluidSynth for MIDI songs, libxmp for tracker modules. decodeSampleFile reads a whole
 * file in one call, while openFileStream and openSong return a decoder whose owner calls decode
 * repeatedly for stereo frames. What can fail is tried during opening, so a bad file gives null
 * instead of a decoder. A decode call must not ask for more than kDecodeFrames, because the file
 * and tracker decoders size their working buffers for that.
 */
#include "platform/audio/AudioDecoders.h"

#include "platform/os/SharedLibrary.h"

#include <fluidsynth.h>
#include <sndfile.h>
#include <xmp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace trevok::platform {

namespace {

// libsndfile, loaded on the first sound file.
struct SndFileLibrary {
    // The function entries below refer to this member, and members are initialised in declaration
    // order, so it stays first. The other two tables follow the same layout.
    SharedLibrary library{"Sound files", TREVOK_SNDFILE_LIBRARY};
    TREVOK_LIBRARY_FUNCTION(library, sf_close);
    TREVOK_LIBRARY_FUNCTION(library, sf_open);
    TREVOK_LIBRARY_FUNCTION(library, sf_readf_float);
    TREVOK_LIBRARY_FUNCTION(library, sf_seek);
};

const SndFileLibrary& sndFile() { return libraryTable<SndFileLibrary>(); }

// FluidSynth and what it pulls in (GLib, JACK, ...), loaded on the first song.
struct FluidSynthLibrary {
    SharedLibrary library{"MIDI songs", TREVOK_FLUIDSYNTH_LIBRARY};
    TREVOK_LIBRARY_FUNCTION(library, delete_fluid_player);
    TREVOK_LIBRARY_FUNCTION(library, delete_fluid_settings);
    TREVOK_LIBRARY_FUNCTION(library, delete_fluid_synth);
    TREVOK_LIBRARY_FUNCTION(library, fluid_is_midifile);
    TREVOK_LIBRARY_FUNCTION(library, fluid_player_add);
    TREVOK_LIBRARY_FUNCTION(library, fluid_player_get_current_tick);
    TREVOK_LIBRARY_FUNCTION(library, fluid_player_get_status);
    TREVOK_LIBRARY_FUNCTION(library, fluid_player_get_total_ticks);
    TREVOK_LIBRARY_FUNCTION(library, fluid_player_play);
    TREVOK_LIBRARY_FUNCTION(library, fluid_player_seek);
    TREVOK_LIBRARY_FUNCTION(library, fluid_set_log_function);
    TREVOK_LIBRARY_FUNCTION(library, fluid_settings_setint);
    TREVOK_LIBRARY_FUNCTION(library, fluid_settings_setnum);
    TREVOK_LIBRARY_FUNCTION(library, fluid_settings_setstr);
    TREVOK_LIBRARY_FUNCTION(library, fluid_synth_sfload);
    TREVOK_LIBRARY_FUNCTION(library, fluid_synth_system_reset);
    TREVOK_LIBRARY_FUNCTION(library, fluid_synth_write_float);
    TREVOK_LIBRARY_FUNCTION(library, new_fluid_player);
    TREVOK_LIBRARY_FUNCTION(library, new_fluid_settings);
    TREVOK_LIBRARY_FUNCTION(library, new_fluid_synth);

    // FluidSynth prints warnings about things a program cannot act on;
    // errors still reach standard error.
    FluidSynthLibrary() {
        // Calling a null function pointer would crash, so the handlers are left alone when the
        // function was not found. They are set while the table is built, before any synth is
        // created through it.
        if (!fluid_set_log_function) return;
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    }
};

const FluidSynthLibrary& fluidSynth() { return libraryTable<FluidSynthLibrary>(); }

// libxmp, loaded on the first tracker module.
struct XmpLibrary {
    SharedLibrary library{"Tracker modules", TREVOK_XMP_LIBRARY};
    TREVOK_LIBRARY_FUNCTION(library, xmp_create_context);
    TREVOK_LIBRARY_FUNCTION(library, xmp_end_player);
    TREVOK_LIBRARY_FUNCTION(library, xmp_free_context);
    TREVOK_LIBRARY_FUNCTION(library, xmp_load_module);
    TREVOK_LIBRARY_FUNCTION(library, xmp_play_buffer);
    TREVOK_LIBRARY_FUNCTION(library, xmp_release_module);
    TREVOK_LIBRARY_FUNCTION(library, xmp_start_player);
};

const XmpLibrary& xmp() { return libraryTable<XmpLibrary>(); }

// unique_ptr does not call its deleter for a null handle, so sf_close runs just for files that did
// open.
struct SndFileCloser {
    void operator()(SNDFILE* file) const { sndFile().sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

SndFile openSoundFile(const std::string& path, SF_INFO& info) {
    // libsndfile expects the format field to be zero when it opens a file for reading, and the
    // caller's struct arrives uninitialised.
    info = SF_INFO{};
    SndFile file(sndFile().sf_open(path.c_str(), SFM_READ, &info));
    // Callers divide by the channel count and size buffers with it, so a count below 1 is turned
    // into a failed open here.
    if (file && (info.channels < 1 || info.samplerate < 1)) file.reset();
    return file;
}

// Interleaved frames of any channel count to stereo: mono goes to both sides,
// channels beyond the second are dropped.
void toStereo(const float* in, int channels, size_t frames, float* out) {
    for (size_t i = 0; i < frames; ++i) {
        // Frames lie channels values apart: with 6 channels, frame 2 starts at in + 12.
        const float* frame = in + i * channels;
        out[2 * i] = frame[0];
        out[2 * i + 1] = channels > 1 ? frame[1] : frame[0];
    }
}

}  // namespace

// Reads blocks until libsndfile returns no more frames, mixing each frame down to one value as it
// goes. The file's own rate is kept; nothing is resampled here.
std::unique_ptr<SampleData> decodeSampleFile(const std::string& path) {
    SF_INFO info;
    SndFile file = openSoundFile(path, info);
    if (!file) return nullptr;
    auto sample = std::make_unique<SampleData>();
    sample->rate = info.samplerate;
    std::vector<float> block(kDecodeFrames * info.channels);
    for (;;) {
        // sf_readf_float counts frames, not single values, so the block needs room for
        // kDecodeFrames times the channel count.
        sf_count_t got = sndFile().sf_readf_float(file.get(), block.data(), kDecodeFrames);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            // The mean of the channels, not their sum, so the mix cannot get louder than its
            // loudest channel: 0.6 and 0.2 give 0.4.
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c) sum += block[i * info.channels + c];
            sample->frames.push_back(sum / static_cast<float>(info.channels));
        }
    }
    if (sample->frames.empty()) return nullptr;
    return sample;
}

namespace {

// Holds one block in the file's own channel layout, because libsndfile delivers all channels and
// the output wants exactly two.
class FileStream final : public AudioDecoder {
public:
    FileStream(SndFile file, const SF_INFO& info)
        : AudioDecoder(info.samplerate),
          file_(std::move(file)),
          channels_(info.channels),
          block_(kDecodeFrames * info.channels) {}

    size_t decode(float* out, size_t frames) override {
        // block_ has room for kDecodeFrames frames; a larger request would write past its end.
        sf_count_t got =
            sndFile().sf_readf_float(file_.get(), block_.data(), static_cast<sf_count_t>(frames));
        // Both the end of the file and a read error are reported as 0, the end.
        if (got <= 0) return 0;
        toStereo(block_.data(), channels_, static_cast<size_t>(got), out);
        return static_cast<size_t>(got);
    }
    void restart() override { sndFile().sf_seek(file_.get(), 0, SEEK_SET); }

private:
    SndFile file_;
    int channels_;
    std::vector<float> block_;
};

// The song loops: past its last event the player goes back to the start.
// FluidSynth's own endless looping is not used: a file it cannot parse would
// make it reload the file for ever inside one render call.
class MidiSong final : public AudioDecoder {
public:
    // Sets up in an order that fails cheaply: soundfont path, synth, trial parse, and then the
    // soundfont itself. Without a soundfont no MIDI file opens.
    static std::unique_ptr<AudioDecoder> open(const std::string& path) {
        std::string soundfont = generalMidiSoundfont();
        if (soundfont.empty()) return nullptr;
        // From here the object owns what is created, so each early return releases it through the
        // destructor, which copes with a missing synth or player.
        std::unique_ptr<MidiSong> song(new MidiSong(path));
        // The settings come before new_fluid_synth, which reads them as it builds the synth.
        fluidSynth().fluid_settings_setnum(song->settings_, "synth.sample-rate", kOutputRate);
        fluidSynth().fluid_settings_setint(song->settings_, "synth.cpu-cores", 1);
        fluidSynth().fluid_settings_setnum(song->settings_, "synth.gain", 0.5);
        // Song time advances with the samples rendered, not with the system timer, so decoding
        // ahead of playback keeps the tempo right.
        fluidSynth().fluid_settings_setstr(song->settings_, "player.timing-source", "sample");
        // Only the instruments a song uses are read from the soundfont, so
        // PlayMusic does not wait for all of it.
        fluidSynth().fluid_settings_setint(song->settings_, "synth.dynamic-sample-loading", 1);
        song->synth_ = fluidSynth().new_fluid_synth(song->settings_);
        // The file is tried before the (large) soundfont is loaded.
        if (!song->synth_ || !song->startPlayer() || !song->parses()) return nullptr;
        if (fluidSynth().fluid_synth_sfload(song->synth_, soundfont.c_str(), 1) == FLUID_FAILED)
            return nullptr;
        // The trial parse has already played the first 128 frames with no instruments loaded;
        // starting over lets the song be heard from its beginning.
        song->restart();
        return song;
    }

    // Released in reverse order of dependence: the player drives the synth, and the synth was
    // built from the settings.
    ~MidiSong() override {
        if (player_) fluidSynth().delete_fluid_player(player_);
        if (synth_) fluidSynth().delete_fluid_synth(synth_);
        fluidSynth().delete_fluid_settings(settings_);
    }

public:
    // Rendered in short pieces so the loop point falls within ~6 ms of the
    // song's last event.
    size_t decode(float* out, size_t frames) override {
        if (fluidSynth().fluid_player_get_status(player_) == FLUID_PLAYER_DONE) return 0;
        constexpr size_t kPiece = 256;
        // A request for 600 frames is rendered as 256, 256 and 88, with the loop point checked
        // before each piece.
        for (size_t done = 0; done < frames; done += kPiece) {
            int total = fluidSynth().fluid_player_get_total_ticks(player_);
            // The total is not positive until the player has read the file, and no seek is made
            // then.
            if (total > 0 && fluidSynth().fluid_player_get_current_tick(player_) >= total)
                fluidSynth().fluid_player_seek(player_, 0);
            int piece = static_cast<int>(std::min(kPiece, frames - done));
            // Left and right share one interleaved buffer: they start at offsets 0 and 1 and both
            // step by 2.
            fluidSynth().fluid_synth_write_float(synth_, piece, out + 2 * done, 0, 2,
                                                 out + 2 * done, 1, 2);
        }
        return frames;
    }
    void restart() override {
        // The player goes first, so nothing feeds events to the synth while it is reset. The reset
        // silences notes still sounding from the previous pass.
        fluidSynth().delete_fluid_player(player_);
        player_ = nullptr;
        fluidSynth().fluid_synth_system_reset(synth_);
        startPlayer();
    }

private:
    explicit MidiSong(std::string path)
        : AudioDecoder(kOutputRate),
          path_(std::move(path)),
          settings_(fluidSynth().new_fluid_settings()) {}

    bool startPlayer() {
        // Stored before the checks, so a player that fails to add or play the file is still
        // deleted by the destructor.
        player_ = fluidSynth().new_fluid_player(synth_);
        if (!player_ || fluidSynth().fluid_player_add(player_, path_.c_str()) != FLUID_OK)
            return false;
        return fluidSynth().fluid_player_play(player_) == FLUID_OK;
    }

    // The player reads the file on its first tick: a file it cannot parse
    // leaves it done with nothing to play.
    bool parses() {
        float probe[2 * 128];
        fluidSynth().fluid_synth_write_float(synth_, 128, probe, 0, 2, probe, 1, 2);
        // A very short song may already be done after the probe, so a positive tick total also
        // counts as parsed.
        return fluidSynth().fluid_player_get_status(player_) != FLUID_PLAYER_DONE ||
               fluidSynth().fluid_player_get_total_ticks(player_) > 0;
    }

    std::string path_;
    fluid_settings_t* settings_;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
};

class TrackerSong final : public AudioDecoder {
public:
    static std::unique_ptr<AudioDecoder> open(const std::string& path) {
        std::unique_ptr<TrackerSong> song(new TrackerSong());
        if (!song->context_ || xmp().xmp_load_module(song->context_, path.c_str()) != 0)
            return nullptr;
        // loaded_ and started_ record how far opening got, and the destructor undoes just those
        // steps.
        song->loaded_ = true;
        if (xmp().xmp_start_player(song->context_, kOutputRate, 0) != 0) return nullptr;
        song->started_ = true;
        return song;
    }

    // libxmp is unwound in reverse: the player, then the module, then the context that holds both.
    ~TrackerSong() override {
        if (started_) xmp().xmp_end_player(context_);
        if (loaded_) xmp().xmp_release_module(context_);
        if (context_) xmp().xmp_free_context(context_);
    }

public:
    size_t decode(float* out, size_t frames) override {
        // The last argument 0 makes the module loop for ever.
        if (xmp().xmp_play_buffer(context_, pcm_.data(), static_cast<int>(frames * 4), 0) != 0)
            return 0;
        // Scales 16-bit values to floats from -1 up to just below 1: -32768 becomes -1.0 and 16384
        // becomes 0.5.
        for (size_t i = 0; i < 2 * frames; ++i) out[i] = pcm_[i] * (1.0f / 32768.0f);
        return frames;
    }
    void restart() override {
        xmp().xmp_end_player(context_);
        // Records the outcome, so that after a failed start the destructor does not end a player
        // that is not running.
        started_ = xmp().xmp_start_player(context_, kOutputRate, 0) == 0;
    }

private:
    TrackerSong()
        : AudioDecoder(kOutputRate),
          context_(xmp().xmp_create_context()),
          pcm_(2 * kDecodeFrames) {}

    xmp_context context_;
    bool loaded_ = false;
    bool started_ = false;
    std::vector<int16_t> pcm_;
};

}  // namespace

std::unique_ptr<AudioDecoder> openFileStream(const std::string& path) {
    SF_INFO info;
    SndFile file = openSoundFile(path, info);
    if (!file) return nullptr;
    return std::make_unique<FileStream>(std::move(file), info);
}

std::unique_ptr<AudioDecoder> openSong(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    // Folders are refused here too.
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    // FluidSynth judges by the file's content, not its name. Its table is therefore needed for
    // tracker modules as well, and whatever is not MIDI is left to libxmp to accept or refuse.
    if (fluidSynth().fluid_is_midifile(path.c_str())) return MidiSong::open(path);
    return TrackerSong::open(path);
}

std::string generalMidiSoundfont() {
    // An empty variable counts as unset. A path given here is not checked; if it cannot be loaded,
    // opening the MIDI song fails and the candidates below are not tried.
    if (const char* chosen = std::getenv("TREVOK_SOUNDFONT"); chosen && *chosen) return chosen;
    static const char* const kCandidates[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    std::error_code error;
    // Order matters: the first existing file wins.
    for (const char* candidate : kCandidates)
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    return {};
}

}  // namespace trevok::platform
