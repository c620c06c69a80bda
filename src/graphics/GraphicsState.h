// The graphics module's state, a part of the run while the module is
// created, and the helpers its command files share: the current buffer, buffer and image arguments,
// switching displays.
#pragma once

#include "graphics/GraphicsDevice.h"
#include "runtime/CommandRegistry.h"
#include "runtime/HandleTable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trevok {

// An image: its frames, each a canvas of the device (frame 0 first).
struct trImage {
    std::vector<Canvas*> frames;
};

struct GraphicsState {
    std::unique_ptr<GraphicsDevice> device;  // null only while a display is being switched
    Canvas* currentBuffer = nullptr;
    Font* currentFont = nullptr;
    uint32_t currentColor = 0xFFFFFFFFu;
    uint32_t currentClsColor = 0;
    int32_t driverIndex = 0;
    std::vector<GfxModeInfo> modeSnapshot;
    std::vector<DisplayDriver> drivers;
    bool graphicsSetByProgram = false;
    HandleTable<trImage> images;
    bool autoMidHandle = false;
    bool tformFilter = true;
    int32_t cursorX = 0, cursorY = 0;
    Canvas* consoleCanvas = nullptr;
};

// The run's graphics state; "Unable to set graphics mode" without one.
GraphicsState& graphicsState();

// The open display (a run always has one while the module is created).
GraphicsDevice& currentDevice();
// A buffer argument: 0 is the current buffer; a handle that is not a live
// buffer is "Buffer does not exist".
Canvas& bufferArgument(uint32_t handle);
// Makes buffer current: resets its origin, viewport and the text cursor and
// hands it the module's colours and font.
void selectBuffer(Canvas& buffer);
// The image of a handle and a frame of it, or "Image does not exist" /
// "Image frame out of range". Checked always: a stale handle is never
// followed into freed memory.
trImage& checkImage(uint32_t image, int32_t frame);
Canvas& imageFrame(uint32_t image, int32_t frame);
// Frees an image's frames (making the front buffer current first if one of
// them is current) and the record; unknown handles are ignored.
void freeImage(uint32_t image);
void freeAllImages();
// If a frame of the image is the current buffer, the front buffer becomes
// current (the frame is about to go).
void releaseCurrentFrame(const trImage& image);

void registerDisplayCommands(RegisterSymbolFn reg);
void registerCanvasCommands(RegisterSymbolFn reg);
void registerImageCommands(RegisterSymbolFn reg);
void registerTransformCommands(RegisterSymbolFn reg);
void registerTextCommands(RegisterSymbolFn reg);
void registerConsoleCommands(RegisterSymbolFn reg);

namespace cmd {
// The console opens the default display with it when a program never chose one.
void Graphics(int32_t width, int32_t height, int32_t depth, int32_t mode);
}  // namespace cmd

}  // namespace trevok
