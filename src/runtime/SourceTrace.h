// Where a debug build of a Trevok BASIC program is in its source: the
// functions it has entered and the statement each is at, as its debugger
// hooks (_trDebugEnter, _trDebugStmt, _trDebugLeave) report them. A part of
// the run, made by the first hook; a runtime error reads it to name the
// BASIC file, line and calling functions (cpu/ErrorLocation.cpp). Only the
// words the program passed are kept (guest addresses of texts and line
// numbers); they are read, checked, only when an error is described.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevok {

class SourceTrace {
public:
    struct Frame {
        uint32_t name = 0;  // guest address of the function's name
        uint32_t file = 0;  // guest address of the current statement's file name
        int32_t line = 0;   // the current statement's line
    };

    void enter(uint32_t name, uint32_t file, int32_t line);
    void statement(uint32_t file, int32_t line);
    void leave();

    // Outermost first. Frames beyond the limit (a runaway recursion) are
    // counted, not kept.
    const std::vector<Frame>& frames() const { return frames_; }
    size_t framesNotKept() const { return framesNotKept_; }

    static constexpr size_t kMaxFrames = 100000;

private:
    std::vector<Frame> frames_;
    size_t framesNotKept_ = 0;
};

}  // namespace trevok
