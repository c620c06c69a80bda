// Sound files decoded by libsndfile, FluidSynth and libxmp: samples decoded
// whole into memory, and decoders that produce a file stream, a MIDI song or
// a tracker module a little at a time (the audio engine buffers them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevok::platform {

constexpr int32_t kOutputRate = 44100;
// The most frames one `decode` call is asked for.
constexpr size_t kDecodeFrames = 2048;

// A sample decoded whole: mono float frames at the file's own rate. Samples
// are loaded as mono so that pan places them exactly.
struct SampleData {
    std::vector<float> frames;
    int32_t rate = kOutputRate;
};

// Null when libsndfile cannot read the file (or it holds no frames).
std::unique_ptr<SampleData> decodeSampleFile(const std::string& path);

// Interleaved stereo float frames from a file, a piece at a time. Not
// thread-safe: its owner serialises every call.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    int32_t rate() const { return rate_; }
    // Up to `frames` (at most kDecodeFrames) stereo frames into `out`; 0 at
    // the end.
    virtual size_t decode(float* out, size_t frames) = 0;
    // Back to the first frame.
    virtual void restart() = 0;

protected:
    explicit AudioDecoder(int32_t rate) : rate_(rate) {}

private:
    int32_t rate_;
};

// A sound file played as it is read (WAV, AIFF, FLAC, Ogg, MP3).
std::unique_ptr<AudioDecoder> openFileStream(const std::string& path);

// A song: a MIDI file rendered by FluidSynth or a tracker module (MOD, S3M,
// XM, IT) rendered by libxmp, at the output rate, looping until stopped.
std::unique_ptr<AudioDecoder> openSong(const std::string& path);

// The General MIDI soundfont: $TREVOK_SOUNDFONT when set, else the first
// soundfont found in the system's soundfont folders. Empty when none.
std::string generalMidiSoundfont();

}  // namespace trevok::platform
