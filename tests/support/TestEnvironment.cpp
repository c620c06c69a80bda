// Every test executable runs headless, without a sound card, and answers
// message boxes itself, however it is started: ctest hands discovered tests
// only the first variable of a list in their ENVIRONMENT property. A value
// set outside wins, and programs the tests start inherit these.
#include <cstdlib>

namespace {

const bool kTestEnvironment = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TREVOK_MESSAGEBOX", "record", 0);
    return true;
}();

}  // namespace
