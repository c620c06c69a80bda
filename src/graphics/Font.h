// A bitmap font made from a system font: its glyph sheet and metrics. Text
// output fills this in; canvases and the device already hold fonts by
// pointer (each canvas its current font, the device its default font).
#pragma once

namespace trevok {

class Font {
public:
    virtual ~Font() = default;
};

}  // namespace trevok
