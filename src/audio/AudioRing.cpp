/*
 * A power-of-two ring in which write moves only `written_` and pop moves only `read_`. Both
 * counters run on past the capacity and are masked into slots, so their difference is the fill
 * level.
 */
#include "audio/AudioRing.h"

#include <bit>

namespace trevok {

// Asking for 1000 frames gives 1024, hence mask 1023 and 2048 floats, as a frame takes two.
AudioRing::AudioRing(size_t frames)
    : samples_(2 * std::bit_ceil(frames < 2 ? size_t{2} : frames)),
      mask_(std::bit_ceil(frames < 2 ? size_t{2} : frames) - 1) {}

size_t AudioRing::readable() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

size_t AudioRing::write(const float* frames, size_t count) {
    size_t head = written_.load(std::memory_order_relaxed);
    size_t room = capacity() - (head - read_.load(std::memory_order_acquire));
    if (count > room) count = room;
    for (size_t i = 0; i < count; ++i) {
        size_t slot = ((head + i) & mask_) * 2;
        samples_[slot] = frames[2 * i];
        samples_[slot + 1] = frames[2 * i + 1];
    }
    // Published after the samples, so a reader that sees the count also sees the frames.
    written_.store(head + count, std::memory_order_release);
    return count;
}

bool AudioRing::pop(float& left, float& right) {
    size_t tail = read_.load(std::memory_order_relaxed);
    if (tail == written_.load(std::memory_order_acquire)) return false;
    size_t slot = (tail & mask_) * 2;
    left = samples_[slot];
    right = samples_[slot + 1];
    read_.store(tail + 1, std::memory_order_release);
    return true;
}

void AudioRing::reset() {
    written_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
}

}  // namespace trevok
