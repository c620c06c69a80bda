// Text of a 40-character line beside SDL_ttf's solid rendering of the same
// line blitted to a surface of the same format, with the same face at about
// the same size. Prints how many times faster Text is.
#include "graphics/Font.h"
#include "graphics/GraphicsDevice.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace trevok;

namespace {

const char* const kLine =
    "The quick brown fox jumps over the dog 40";  // 41 bytes, 40 shown + digit
const char* const kFace = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

struct Format {
    PixelFormat format;
    uint32_t sdlFormat;
};

Format formatFor(int64_t depth) {
    return depth == 16 ? Format{PixelFormat::rgb565(), SDL_PIXELFORMAT_RGB565}
                       : Format{PixelFormat::xrgb8888(), SDL_PIXELFORMAT_RGB888};
}

const std::string& line() {
    static const std::string text = std::string(kLine).substr(0, 40);
    return text;
}

void Text(benchmark::State& state) {
    auto device = GraphicsDevice::createDetached(640, 480, formatFor(state.range(0)).format, false);
    if (!device || !device->defaultFont()) {
        state.SkipWithError("no default font");
        return;
    }
    Canvas& target = device->backBuffer();
    target.setColor(0xFFEECC88);
    int i = 0;
    for (auto _ : state) {
        target.text((i * 37) % 300, (i * 53) % 460, line());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text)->Arg(16)->Arg(32);

// SDL_ttf's fastest path for a line: solid (8-bit, colour-keyed) rendering
// from its glyph cache, blitted onto the target.
void SdlTtfSolid(benchmark::State& state) {
    if (TTF_Init() != 0) {
        state.SkipWithError("TTF_Init failed");
        return;
    }
    TTF_Font* font = TTF_OpenFont(kFace, 11);
    if (!font) {
        state.SkipWithError("no Liberation Mono");
        TTF_Quit();
        return;
    }
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(
        0, 640, 480, static_cast<int>(state.range(0)), formatFor(state.range(0)).sdlFormat);
    const SDL_Color colour{0xEE, 0xCC, 0x88, 0xFF};
    int i = 0;
    for (auto _ : state) {
        SDL_Surface* rendered = TTF_RenderText_Solid(font, line().c_str(), colour);
        SDL_Rect at{(i * 37) % 300, (i * 53) % 460, 0, 0};
        SDL_BlitSurface(rendered, nullptr, target, &at);
        SDL_FreeSurface(rendered);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    SDL_FreeSurface(target);
    TTF_CloseFont(font);
    TTF_Quit();
}
BENCHMARK(SdlTtfSolid)->Arg(16)->Arg(32);

// Shows the usual table and keeps each run's time per line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* depth : {"16", "32"}) {
        const auto ours = reporter.times.find(std::string("Text/") + depth);
        const auto theirs = reporter.times.find(std::string("SdlTtfSolid/") + depth);
        if (ours != reporter.times.end() && theirs != reporter.times.end())
            std::printf(
                "Text vs SDL_ttf solid + blit, %s-bit: %.1fx faster (%.0f ns vs %.0f ns per line, "
                "CPU time)\n",
                depth, theirs->second / ours->second, ours->second, theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
