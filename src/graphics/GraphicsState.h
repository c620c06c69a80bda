// The graphics module's state, a part of the run while the module is
// created, and the helpers its command files share: the current buffer, buffer and image arguments,
// switching displays.
#pragma once

#include "graphics/GraphicsDevice.h"
#include "runtime/CommandRegistry.h"
#include "runtime/HandleTable.h"
#include "runtime/Run.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trevok {

// An image: its frames, each a canvas of the device (frame 0 first).
class Run;
class RunHost;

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

// Raise the errors of the lookups below, out of their callers' way.
[[noreturn]] void noGraphicsState();
[[noreturn]] void imageMissing(const trImage* found);

// The run's graphics state; "Unable to set graphics mode" without one.
// Inline, as the lookups below: a tile map draws thousands of images a frame.
inline GraphicsState& graphicsState() {
    GraphicsState* state = runPart<GraphicsState>();
    if (!state) [[unlikely]]
        noGraphicsState();
    return *state;
}

// The open display (a run always has one while the module is created).
GraphicsDevice& currentDevice();
// The buffer drawing commands draw on (the second form for a command that
// has looked the state up already: the per-call path of the drawing commands).
Canvas& currentBuffer();
inline Canvas& currentBuffer(GraphicsState& state) {
    if (!state.device) [[unlikely]]
        currentDevice();  // raises the error of a missing display
    return *state.currentBuffer;
}
// A live buffer of the display, or "Buffer does not exist".
Canvas& liveBuffer(uint32_t handle);
// A buffer argument: 0 is the current buffer, anything else must be live.
Canvas& bufferArgument(uint32_t handle);
// A colour from its components, combined as given: a component above 255
// spills into its neighbour.
constexpr uint32_t rgb(int32_t red, int32_t green, int32_t blue) {
    return (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
           static_cast<uint32_t>(blue);
}
// Makes buffer current: resets its origin, viewport and the text cursor and
// hands it the module's colours and font.
void selectBuffer(Canvas& buffer);
// The image of a handle and a frame of it, or "Image does not exist" /
// "Image frame out of range". Checked always: a stale handle is never
// followed into freed memory.
trImage& checkImage(uint32_t image, int32_t frame);
trImage& checkImage(GraphicsState& state, uint32_t image, int32_t frame);
Canvas& imageFrame(uint32_t image, int32_t frame);
inline Canvas& imageFrame(GraphicsState& state, uint32_t image, int32_t frame) {
    const trImage* found = state.images.find(image);
    if (!found || static_cast<uint32_t>(frame) >= found->frames.size()) [[unlikely]]
        imageMissing(found);
    return *found->frames[static_cast<size_t>(frame)];
}
// Frees an image's frames (making the front buffer current first if one of
// them is current) and the record; unknown handles are ignored.
void freeImage(uint32_t image);
void freeAllImages();
// If a frame of the image is the current buffer, the front buffer becomes
// current (the frame is about to go).
void releaseCurrentFrame(const trImage& image);

// The display of a run that starts: 400 x 300 in the run's window, made
// current with the default colours and font; false when it cannot be made.
bool openDefaultDisplay(Run& run, GraphicsState& state);
// Hands the window back as it was and stops the display's refresh.
void closeDisplay(GraphicsState& state, RunHost& host);

// The module's command files, registered by graphics_register in this order.
void display_register(RegisterSymbolFn registerSymbol);
void canvas_register(RegisterSymbolFn registerSymbol);
void image_register(RegisterSymbolFn registerSymbol);
void transform_register(RegisterSymbolFn registerSymbol);
void text_register(RegisterSymbolFn registerSymbol);
void console_register(RegisterSymbolFn registerSymbol);

namespace cmd {
// The console opens the default display with it when a program never chose one.
void Graphics(int32_t width, int32_t height, int32_t depth, int32_t mode);
}  // namespace cmd

}  // namespace trevok
