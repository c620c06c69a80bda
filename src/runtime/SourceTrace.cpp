/*
 * Keeps the entered functions as a stack with a counter on top: calls past kMaxFrames only raise
 * the counter, and leaving lowers it to zero before a kept frame is popped.
 */
#include "runtime/SourceTrace.h"

namespace trevok {

void SourceTrace::enter(uint32_t name, uint32_t file, int32_t line) {
    if (frames_.size() >= kMaxFrames) {
        ++framesNotKept_;
        return;
    }
    frames_.push_back(Frame{name, file, line});
}

void SourceTrace::statement(uint32_t file, int32_t line) {
    if (framesNotKept_) return;  // the statement belongs to a frame not kept
    // A statement reported before any function was entered gets a frame with no name.
    if (frames_.empty()) frames_.push_back(Frame{});
    frames_.back().file = file;
    frames_.back().line = line;
}

void SourceTrace::leave() {
    if (framesNotKept_) {
        --framesNotKept_;
    } else if (!frames_.empty()) {
        frames_.pop_back();
    }
}

}  // namespace trevok
