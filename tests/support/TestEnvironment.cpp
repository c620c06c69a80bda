// Every test executable runs headless, without a sound card, answers
// message boxes itself and looks for multiplayer games on this machine only
// (never by broadcast on a network), however it is started: ctest hands discovered tests
// only the first variable of a list in their ENVIRONMENT property. A value
// set outside wins, and programs the tests start inherit these.
#include <cstdlib>

namespace {

const bool kTestEnvironment = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TREVOK_MESSAGEBOX", "record", 0);
    setenv("TREVOK_NETGAME_FIND", "127.0.0.1", 0);
    return true;
}();

}  // namespace

// Read by the address sanitizer before main when the tests are built with it
// (ASAN_OPTIONS adds to these): an allocation the memory limit refuses makes
// malloc return null as it does without the sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// The same for the thread sanitizer's allocator.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
