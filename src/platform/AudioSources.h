// What the audio kit plays: samples decoded whole into memory, and sources
// decoded a little at a time (file streams, MIDI songs, tracker modules) into
// a ring that the mixer drains.
#pragma once

#include "platform/AudioRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trevok::platform {

constexpr int32_t kOutputRate = 44100;

// A sample decoded whole: mono float frames at the file's own rate. Samples
// are loaded as mono so that pan places them exactly.
struct SampleData {
    std::vector<float> frames;
    int32_t rate = kOutputRate;
};

// Null when libsndfile cannot read the file (or it holds no frames).
std::unique_ptr<SampleData> decodeSampleFile(const std::string& path);

// A source decoded incrementally into its ring. The kit's feeding thread
// calls `fill`; the program's thread calls `rewind`; both under `lock`, which
// the mixer never takes, so the mixer never waits on a decoder.
class DecodedSource {
public:
    virtual ~DecodedSource() = default;

    // Decodes until the ring is nearly full or the source has ended.
    // Caller holds `lock`.
    void fill();
    // Decodes one step (~46 ms), so playing starts without waiting for a
    // full ring. Caller holds `lock`.
    void prime();
    // Back to the first frame, ring emptied. Caller holds `lock` and has
    // detached the source from the mixer.
    void rewind();

    int32_t rate() const { return rate_; }
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    AudioRing& ring() { return ring_; }

    std::mutex lock;

protected:
    explicit DecodedSource(int32_t rate);
    // Up to `frames` interleaved stereo frames into `out`; 0 at the end.
    virtual size_t decode(float* out, size_t frames) = 0;
    virtual void restart() = 0;

private:
    bool decodeStep();

    int32_t rate_;
    AudioRing ring_;
    std::vector<float> scratch_;
    std::atomic<bool> ended_{false};
};

// A sound file played as it is read (WAV, AIFF, FLAC, Ogg, MP3).
std::unique_ptr<DecodedSource> openFileStream(const std::string& path);

// A song: a MIDI file rendered by FluidSynth or a tracker module (MOD, S3M,
// XM, IT) rendered by libxmp, at the output rate, looping until stopped.
std::unique_ptr<DecodedSource> openSong(const std::string& path);

// The General MIDI soundfont: $TREVOK_SOUNDFONT when set, else the first
// soundfont found in the system's soundfont folders. Empty when none.
std::string generalMidiSoundfont();

}  // namespace trevok::platform
