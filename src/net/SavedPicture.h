// The front buffer as the program left it, drawing state and pixels, put
// back when the set-up dialog that drew over it ends.
#pragma once

#include "graphics/Canvas.h"

#include <cstdint>

namespace trevok {

class Font;
class GraphicsDevice;

class SavedPicture {
public:
    // Saves the picture and leaves `front` ready to draw on the whole buffer.
    SavedPicture(GraphicsDevice& device, Canvas& front);
    // Puts the pixels and the drawing state back and shows them.
    ~SavedPicture();
    SavedPicture(const SavedPicture&) = delete;
    SavedPicture& operator=(const SavedPicture&) = delete;

private:
    GraphicsDevice& device_;
    Canvas& front_;
    Canvas* pixels_ = nullptr;
    int32_t originX_ = 0, originY_ = 0, handleX_ = 0, handleY_ = 0;
    Rect viewport_;
    uint32_t colour_ = 0;
    Font* font_ = nullptr;
};

}  // namespace trevok
