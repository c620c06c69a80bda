// How the sockets wait: with a deadline on the host's clock, in short slices,
// so that a request to end the program (a closed window, an interrupt) is
// answered while a connection is slow or silent.
#pragma once

#include "platform/net/Socket.h"
#include "runtime/Errors.h"

#include <cstdint>

namespace trevok {

// A wait of a given number of milliseconds from now. A timeout of 0 (or
// less) only tests, once; `untilAnswered` has no end of its own.
class Deadline {
public:
    explicit Deadline(int32_t timeoutMs);
    static Deadline untilAnswered();

    bool testsOnly() const { return testsOnly_; }
    bool endless() const { return endless_; }
    // Milliseconds left, floored at 0.
    int32_t remaining() const;

private:
    Deadline() = default;
    uint32_t end_ = 0;
    bool testsOnly_ = false;
    bool endless_ = false;
};

platform::Readiness waitReadable(const platform::Socket& socket, const Deadline& deadline);
platform::Readiness waitWritable(const platform::Socket& socket, const Deadline& deadline);

}  // namespace trevok
