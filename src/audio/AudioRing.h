// A single-producer, single-consumer ring of stereo float frames. The engine's
// feeding thread decodes into it and the mixer reads from it, with no lock
// between them and no allocation after construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace trevok {

class AudioRing {
public:
    // Capacity is rounded up to a power of two frames.
    explicit AudioRing(size_t frames);

    size_t capacity() const { return mask_ + 1; }
    size_t readable() const;
    size_t writable() const { return capacity() - readable(); }

    // Producer side: copies up to `count` frames; answers how many fit.
    size_t write(const float* frames, size_t count);
    // Consumer side: one frame, false when the ring is empty.
    bool pop(float& left, float& right);

    // Only while neither side is active (the owner guarantees it).
    void reset();

private:
    std::vector<float> samples_;
    size_t mask_;
    std::atomic<size_t> written_{0};
    std::atomic<size_t> read_{0};
};

}  // namespace trevok
