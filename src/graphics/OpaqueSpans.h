// Opaque spans of a canvas: for each row, the runs of pixels that differ from
// its mask colour. A masked blit that copies these runs whole never reads the
// destination and never looks at a transparent pixel again, which is what
// makes keyed sprites cheap. The runs describe one state of the pixels
// (surface, mask colour, modification count); the owner asks for them with
// the current state and gets nothing once it has moved on, and forgets them
// when its pixels change in a way the count does not show.
#pragma once

#include "graphics/Surface.h"

#include <cstdint>
#include <vector>

namespace trevok {

class OpaqueSpans {
public:
    struct State {
        const Surface* surface = nullptr;
        uint32_t key = 0;
        int32_t modCount = 0;
        bool operator==(const State&) const = default;
    };

    // The spans for these pixels, or null when the plain keyed copy is the
    // better path: on the first masked blit from a state (a source drawn into
    // and blitted once, like a text buffer, would not repay the scan) and for
    // speckled images whose runs are too short to beat it.
    const OpaqueSpans* forBlit(const Surface& surface, uint32_t key, int32_t modCount);
    void forget();

    // Copies the opaque pixels of src's rectangle s to (dx, dy) in dst: the
    // same pixels the keyed copy writes. Both rectangles lie inside their
    // surfaces, which share a layout and are not the same surface.
    void copy(const Surface& src, const Rect& s, Surface& dst, int32_t dx, int32_t dy) const;

    bool builtFor(const State& state) const { return built_ && state_ == state; }

private:
    struct Span {
        int32_t begin, end;  // columns, end exclusive
    };
    void build(const Surface& surface, uint32_t key);
    template <size_t Bpp>
    void copyRows(const Surface& src, const Rect& s, Surface& dst, int32_t dx, int32_t dy) const;

    State state_;
    bool built_ = false;
    bool worthUsing_ = false;
    State seen_;  // the state of the last masked blit that did not use spans
    bool hasSeen_ = false;
    std::vector<uint32_t> rowStart_;  // spans of row y: [rowStart_[y], rowStart_[y + 1])
    std::vector<Span> spans_;
};

}  // namespace trevok
