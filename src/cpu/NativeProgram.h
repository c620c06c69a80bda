// The native tier: Trevok BASIC programs compiled for the host, run on the
// run's thread in place of the emulator over the same guest memory.
//
// A native module's shared object is loaded beside the x86-32 module it
// carries: that module is linked as any other (its blob is the program's
// data: globals, descriptors, texts, the data table), and the host code
// addresses it through the arena's native window. The program is known by
// the guest address of that blob, the entry a host runs it by, so every
// runner of modules runs native ones too.
//
// The code is native code, trusted as any native program the user runs;
// modules stay the safe form for programs from elsewhere.
#pragma once

#include "cpu/ErrorLocation.h"
#include "cpu/Loader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace trevok {

// Loads the shared object of a native module whose x86-32 module has been
// linked at `data`, and binds it to the runtime's entries of `table` (the
// link table the module was linked with). Empty on success, else why it
// cannot run ("cannot load its native code: ...", "Can't find symbol: NAME").
std::string loadNativeProgram(std::span<const uint8_t> sharedObject, uint32_t data,
                              const LinkTable& table);

// Whether a native program was loaded for this entry.
bool isNativeEntry(uint32_t entry);

// Runs the native program of this entry on the calling thread, as
// runGuestEntry runs a module's (same errors, faults and end requests).
void runNativeEntry(uint32_t entry, void (*betweenSlices)() = nullptr);

// Where the native program running on this thread is, for the error being
// raised; null when no native program runs here.
std::optional<CodePlaces> currentNativePlaces();

}  // namespace trevok
