// The replay script's text form: what hand-written scripts may say, what a
// recording writes, and the errors malformed scripts give.
#include <gtest/gtest.h>

#include "replay/Script.h"

namespace {

using namespace trevok::replay;

TEST(Script, Placeholder) { EXPECT_NO_THROW(parseScript("trevok-replay 1\n")); }

}  // namespace
