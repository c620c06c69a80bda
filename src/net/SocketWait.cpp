/*
 * Waits for a socket in slices of at most 100 ms and looks for an end request after each slice
 * that passes without an answer. A Deadline that only tests makes a single check and skips that
 * look.
 */
#include "net/SocketWait.h"

#include "platform/os/Clock.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <algorithm>

namespace trevok {

namespace {
// Longest stretch a wait goes without looking for an end request.
constexpr int32_t kSliceMs = 100;

using Test = platform::Readiness (platform::Socket::*)(int32_t) const;

platform::Readiness waitSliced(const platform::Socket& socket, const Deadline& deadline,
                               Test test) {
    if (deadline.testsOnly()) return (socket.*test)(0);
    for (;;) {
        // A 250 ms wait runs as about 100, 100 and 50.
        int32_t left = deadline.endless() ? kSliceMs : deadline.remaining();
        int32_t slice = std::min(left, kSliceMs);
        platform::Readiness seen = (socket.*test)(slice);
        if (seen != platform::Readiness::TimedOut) return seen;
        if (!deadline.endless() && deadline.remaining() <= 0) return seen;
        endIfRequested();
    }
}
}  // namespace

Deadline::Deadline(int32_t timeoutMs)
    : end_(platform::millisecs() + static_cast<uint32_t>(std::max(timeoutMs, 0))),
      testsOnly_(timeoutMs <= 0) {}

Deadline Deadline::untilAnswered() {
    Deadline deadline;
    deadline.endless_ = true;
    return deadline;
}

int32_t Deadline::remaining() const {
    // Unsigned subtraction read as signed survives the clock's wrap to 0: an end of 50 seen at
    // 4294967246 leaves 100 ms.
    int32_t left = static_cast<int32_t>(end_ - platform::millisecs());
    return std::max(left, 0);
}

platform::Readiness waitReadable(const platform::Socket& socket, const Deadline& deadline) {
    return waitSliced(socket, deadline, &platform::Socket::waitReadable);
}

platform::Readiness waitWritable(const platform::Socket& socket, const Deadline& deadline) {
    return waitSliced(socket, deadline, &platform::Socket::waitWritable);
}

}  // namespace trevok
