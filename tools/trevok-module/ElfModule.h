// Turns one ELF32 i386 relocatable object (gcc -m32 -ffreestanding -fno-pic)
// into a module image: the sections laid out as one blob with __MAIN at
// offset 0 and writable data on pages of its own, global symbols and static
// functions defined (the latter as "file.c:name"),
// R_386_PC32/PLT32 relocations as relative fixups and R_386_32 as absolute
// ones.
#pragma once

#include "formats/ModuleFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace trevok::tools {

// The image, or a message saying why the object cannot be a module.
std::variant<ModuleImage, std::string> moduleFromElf(std::span<const uint8_t> object);

}  // namespace trevok::tools
