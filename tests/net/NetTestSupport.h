// Calls the socket commands through the registry the way compiled code does,
// inside a launched program, over real sockets on the loopback interface.
#pragma once

#include "support/CallCommand.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace trevok::testing {

constexpr uint32_t kLoopback = (127u << 24) | 1u;

}  // namespace trevok::testing
