// A decoder buffered for the mixer: the engine's feeding thread decodes ahead
// into a ring that the mixer drains, so the mixer never waits on a decoder.
#pragma once

#include "audio/AudioRing.h"
#include "platform/audio/AudioDecoders.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace trevok {

class DecodedSource {
public:
    explicit DecodedSource(std::unique_ptr<platform::AudioDecoder> decoder);

    // Decodes until the ring is nearly full or the source has ended.
    // Caller holds `lock`.
    void fill();
    // Decodes one step (~46 ms), so playing starts without waiting for a
    // full ring. Caller holds `lock`.
    void prime();
    // Back to the first frame, ring emptied. Caller holds `lock` and has
    // detached the source from the mixer.
    void rewind();

    int32_t rate() const { return decoder_->rate(); }
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    AudioRing& ring() { return ring_; }

    // Held by the feeding thread and the program's thread, never by the mixer.
    std::mutex lock;

private:
    bool decodeStep();

    std::unique_ptr<platform::AudioDecoder> decoder_;
    AudioRing ring_;
    std::vector<float> scratch_;
    std::atomic<bool> ended_{false};
};

}  // namespace trevok
