#include "audio/DecodedSource.h"

namespace trevok {

namespace {
// About 370 ms of audio per source: enough to ride over a busy feeding
// thread, small enough that a restart is heard at once.
constexpr size_t kRingFrames = 16384;
}  // namespace

DecodedSource::DecodedSource(std::unique_ptr<platform::AudioDecoder> decoder)
    : decoder_(std::move(decoder)), ring_(kRingFrames), scratch_(2 * platform::kDecodeFrames) {}

bool DecodedSource::decodeStep() {
    if (ended() || ring_.writable() < platform::kDecodeFrames) return false;
    size_t got = decoder_->decode(scratch_.data(), platform::kDecodeFrames);
    if (got == 0) {
        ended_.store(true, std::memory_order_release);
        return false;
    }
    ring_.write(scratch_.data(), got);
    return true;
}

void DecodedSource::fill() {
    while (decodeStep()) {}
}

void DecodedSource::prime() { decodeStep(); }

void DecodedSource::rewind() {
    decoder_->restart();
    ring_.reset();
    ended_.store(false, std::memory_order_release);
}

}  // namespace trevok
