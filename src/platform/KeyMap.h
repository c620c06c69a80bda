// Maps SDL scancodes to the runtime's key numbers (DirectInput scan codes,
// extended keys + 128): Escape 1, Enter 28, Space 57, Right 205.
#pragma once

#include <cstdint>

namespace trevok::platform {

int32_t keyNumberFromScancode(int32_t sdlScancode);

}  // namespace trevok::platform
