// A game-like frame end to end: the compiled module bench/modules/frame.c run
// by the runtime, beside the same drawing done natively with SDL2 in the same
// run (colour-keyed surfaces with RLE, SDL's usual path for keyed sprites;
// the same present through a streaming texture into a shown 320 x 240
// window; the window's events taken once a frame, as any game's loop does).
// Both sides are timed in the CPU time of the thread that draws. Target: the
// module's frame at most 1.2 times the native one. The same frame in Trevok
// BASIC compiled for the native tier runs beside them (target: at most 1.1
// times the native one).
#include "BasicCompiler.h"
#include "cpu/Loader.h"
#include "cpu/NativeProgram.h"
#include "graphics/Canvas.h"
#include "runtime/CommandRegistry.h"
#include "runtime/SilentDebugger.h"
#include "trevok/runtime.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trevok {
namespace {

// Keep in step with bench/modules/frame.c.
constexpr int kFrames = 300;
constexpr int kMapWidth = 256, kMapHeight = 15, kTile = 16, kTileKinds = 4, kSprites = 10;
constexpr int kScreenWidth = 320, kScreenHeight = 240;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void useOffscreenVideoUnlessSet() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// ---- the module --------------------------------------------------------------

class FrameTimer : public SilentDebugger {
public:
    void onLog(const char* text) override {
        if (std::strcmp(text, "start") == 0) start_ = threadSeconds();
        if (std::strcmp(text, "stop") == 0) stop_ = threadSeconds(), stopped_ = true;
    }
    void onError(const char* text) override { failure_ = text; }
    void reset() { stopped_ = false, failure_.clear(); }
    bool stopped() const { return stopped_; }
    const std::string& failure() const { return failure_; }
    double seconds() const { return stop_ - start_; }

private:
    double start_ = 0, stop_ = 0;
    bool stopped_ = false;
    std::string failure_;
};

// Answers the module's entry, or 0 with `failure` set.
uint32_t linkFrameModule(std::string& failure) {
    std::ifstream file(TREVOK_BENCH_MODULE_DIR "/bench_frame_module.tbm", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        failure = "cannot read " TREVOK_BENCH_MODULE_DIR "/bench_frame_module.tbm";
        return 0;
    }
    const char* reason = nullptr;
    uint32_t entry = runtimeLinkModule(bytes.data(), bytes.size(), &reason);
    if (!entry) failure = reason ? reason : "cannot link";
    return entry;
}

// The same frame written in Trevok BASIC (bench/programs/frame.tb) and
// compiled for the native tier; 0 with `failure` set.
uint32_t linkNativeFrame(std::string& failure) {
    using namespace basic;
    Compilation compilation =
        compileProgram("frame.tb", folderReader(TREVOK_SOURCE_DIR "/bench/programs"),
                       runtimeBuiltins(), GeneratorOptions{false, true, true}, true);
    if (!compilation.ok()) {
        failure = "frame.tb does not compile: " + compilation.internalError;
        return 0;
    }
    CommandRegistry::instance().clear();
    const LinkTable table = buildLinkTable(*runtimeGetRuntime());
    LinkResult linked = linkModule(compilation.module, table);
    if (!linked.ok()) failure = linked.message();
    else failure = loadNativeProgram(compilation.native, linked.entry, table);
    return failure.empty() ? linked.entry : 0;
}

// Runs a linked frame program and times its frames.
void timeFrames(benchmark::State& state, uint32_t entry, std::string& failure) {
    if (!entry) return state.SkipWithError(failure.c_str());
    FrameTimer timer;
    double seconds = 0;
    for (auto _ : state) {
        timer.reset();
        runtimeGetRuntime()->runProgram(entry, "", &timer, false, 0);
        if (!timer.stopped()) {
            failure = "the module did not finish: " + timer.failure();
            return state.SkipWithError(failure.c_str());
        }
        state.SetIterationTime(timer.seconds() / kFrames);
        seconds += timer.seconds();
    }
    state.counters["ns_per_item"] =
        seconds * 1e9 / (static_cast<double>(state.iterations()) * kFrames);
}

void ModuleFrame(benchmark::State& state) {
    useOffscreenVideoUnlessSet();
    std::string failure;
    static const uint32_t entry = linkFrameModule(failure);
    timeFrames(state, entry, failure);
}
BENCHMARK(ModuleFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void NativeTierFrame(benchmark::State& state) {
    useOffscreenVideoUnlessSet();
    std::string failure;
    static const uint32_t entry = linkNativeFrame(failure);
    timeFrames(state, entry, failure);
}
BENCHMARK(NativeTierFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

// ---- the same frame natively ---------------------------------------------------

// Images drawn with the runtime's own canvas code (so both sides blit the
// same pixels), then copied into SDL surfaces.
SDL_Surface* toSdl(Canvas& c) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, c.width(), c.height(), 32, SDL_PIXELFORMAT_RGB888);
    for (int y = 0; y < c.height(); ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                    c.surface().bits() + y * c.pitch(), static_cast<size_t>(c.width()) * 4);
    SDL_SetColorKey(s, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(s, 1);
    return s;
}

std::unique_ptr<Canvas> newCanvas(int w, int h) {
    auto c = std::make_unique<Canvas>(Surface::create(w, h, PixelFormat::xrgb8888()), 0, nullptr,
                                      nullptr);
    c->cls();
    return c;
}

uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct NativeScene {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Surface* screen = nullptr;
    SDL_Surface* background = nullptr;
    SDL_Surface* tiles[kTileKinds] = {};
    SDL_Surface* sprite = nullptr;
    unsigned char map[kMapHeight][kMapWidth] = {};
    int hits = 0;

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        // Under the offscreen driver a GL context behind the window's pixels
        // (Mesa's) only adds a read back to every present: the runtime asks
        // for none there, and so does this side, whichever runs first.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "offscreen") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window = SDL_CreateWindow("frame", 0, 0, kScreenWidth, kScreenHeight, SDL_WINDOW_SHOWN);
        if (!window) return false;
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return false;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
        screen = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                                SDL_PIXELFORMAT_RGB888);
        drawImages();
        unsigned seed = 12345;
        for (auto& row : map)
            for (auto& cell : row) {
                seed = seed * 1103515245u + 12345u;
                cell = static_cast<unsigned char>((seed >> 16) % kTileKinds);
            }
        return texture && screen;
    }

    void drawImages() {
        auto bg = newCanvas(64, 64);
        bg->setClsColor(rgb(20, 40, 90));
        bg->cls();
        bg->setColor(rgb(30, 60, 120));
        bg->oval(8, 8, 48, 48, true);
        background = toSdl(*bg);
        for (int kind = 0; kind < kTileKinds; ++kind) {
            auto tile = newCanvas(kTile, kTile);
            tile->setColor(rgb(60 + kind * 40, 160 - kind * 30, 40 + kind * 50));
            if (kind % 2) tile->oval(1, 1, kTile - 2, kTile - 2, true);
            else tile->rect(2, 2 + kind, kTile - 4, kTile - 4 - kind, true);
            tiles[kind] = toSdl(*tile);
        }
        auto s = newCanvas(32, 32);
        s->setColor(rgb(255, 200, 64));
        s->oval(1, 1, 30, 30, true);
        sprite = toSdl(*s);
    }

    ~NativeScene() {
        for (SDL_Surface* s : {screen, background, sprite, tiles[0], tiles[1], tiles[2], tiles[3]})
            if (s) SDL_FreeSurface(s);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void blit(SDL_Surface* s, int x, int y) {
        SDL_Rect at{x, y, s->w, s->h};
        SDL_BlitSurface(s, nullptr, screen, &at);
    }

    // SDL has no pixel-exact collision: the bounding boxes, then both
    // surfaces' pixels compared with their colour keys over the overlap.
    bool collide(int ax, int ay, int bx, int by) {
        SDL_Rect ra{ax, ay, sprite->w, sprite->h}, rb{bx, by, sprite->w, sprite->h}, overlap;
        if (!SDL_IntersectRect(&ra, &rb, &overlap)) return false;
        SDL_LockSurface(sprite);  // RLE surfaces are decoded while locked
        bool found = false;
        for (int y = overlap.y; y < overlap.y + overlap.h && !found; ++y) {
            auto* rowA = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(sprite->pixels) +
                                                           (y - ay) * sprite->pitch);
            auto* rowB = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(sprite->pixels) +
                                                           (y - by) * sprite->pitch);
            for (int x = overlap.x; x < overlap.x + overlap.w; ++x)
                if ((rowA[x - ax] & 0xFFFFFF) && (rowB[x - bx] & 0xFFFFFF)) {
                    found = true;
                    break;
                }
        }
        SDL_UnlockSurface(sprite);
        return found;
    }

    void frame(int number) {
        const int scroll = (number * 3) % (kMapWidth * kTile - kScreenWidth);
        SDL_FillRect(screen, nullptr, 0);
        const int offset = ((-scroll / 2) % 64 + 64) % 64;
        for (int y = 0; y < kScreenHeight; y += 64)
            for (int x = offset - 64; x < kScreenWidth; x += 64) blit(background, x, y);
        for (int y = 0; y < kMapHeight; ++y)
            for (int x = 0; x < kMapWidth; ++x)
                blit(tiles[map[y][x]], x * kTile - scroll, y * kTile);
        for (int s = 0; s < kSprites; ++s)
            blit(sprite, (s * 37 + number * 2) % 288, (s * 53 + number) % 208);
        for (int s = 0; s < kSprites; ++s)
            hits += collide(150, 100, (s * 37 + number * 2) % 288, (s * 53 + number) % 208);
        SDL_UpdateTexture(texture, nullptr, screen->pixels, screen->pitch);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect target{0, 0, kScreenWidth, kScreenHeight};
        SDL_RenderCopy(renderer, texture, nullptr, &target);
        SDL_RenderPresent(renderer);
        for (SDL_Event event; SDL_PollEvent(&event);) {}
    }
};

void NativeSdlFrame(benchmark::State& state) {
    useOffscreenVideoUnlessSet();
    NativeScene scene;
    if (!scene.open()) return state.SkipWithError(SDL_GetError());
    int number = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        scene.frame(number++ % kFrames);
        seconds += threadSeconds() - start;
    }
    benchmark::DoNotOptimize(scene.hits);
    state.counters["ns_per_item"] = seconds * 1e9 / static_cast<double>(state.iterations());
}
BENCHMARK(NativeSdlFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace trevok

BENCHMARK_MAIN();
