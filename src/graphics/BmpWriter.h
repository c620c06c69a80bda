// Writes a canvas as a 24-bit BMP file, bottom row first.
#pragma once

#include "graphics/Canvas.h"

#include <string>

namespace trevok {

// False when the file cannot be written.
bool writeBmp(Canvas& canvas, const std::string& path);

}  // namespace trevok
