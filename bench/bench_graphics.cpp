// Drawing beside SDL2's own surface calls on the same pixel formats: masked
// sprite blits (against SDL's colour-key blit, plain and run-length encoded,
// its usual path for keyed sprites), clearing a 640 x 480 buffer, tiling
// 320 x 240, and a pixel-exact collision of two 32 x 32 frames (target: at
// least 50 M tests a second).
#include "graphics/Canvas.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace trevok;

namespace {

// Pairs one pixel layout under its two names, the canvas's and SDL's, so that both sides of a
// comparison handle identical pixel bytes and rows can be copied between them unconverted.
struct Format {
    PixelFormat format;
    uint32_t sdlFormat;
};

// The index is the benchmark's depth argument: 16 selects 565, and every other value falls through
// to the 32-bit layout.
Format formatFor(int index) {
    return index == 16 ? Format{PixelFormat::rgb565(), SDL_PIXELFORMAT_RGB565}
                       : Format{PixelFormat::xrgb8888(), SDL_PIXELFORMAT_RGB888};
}

std::unique_ptr<Canvas> canvas(const PixelFormat& format, int w, int h) {
    auto c = std::make_unique<Canvas>(Surface::create(w, h, format), 0, nullptr, nullptr);
    // The SDL benchmarks treat pixel value 0 as transparent, so a sprite's border is see-through
    // there only as long as this clear leaves zeros behind.
    c->cls();
    return c;
}

// A sprite with a transparent border and a solid disc, as game sprites are.
std::unique_ptr<Canvas> sprite(const PixelFormat& format, int size) {
    auto s = canvas(format, size, size);
    s->setColor(0xFFCC8844);
    // Insetting by one pixel keeps the outermost rows and columns clear: a 16-pixel sprite gets a
    // 14-pixel disc starting at 1, 1.
    s->oval(1, 1, size - 2, size - 2, true);
    return s;
}

// Copies a canvas into a new SDL surface that the caller must free. The bytes are taken over as
// they are, so sdlFormat has to describe the same layout as the canvas's own format.
SDL_Surface* sdlCopy(Canvas& c, uint32_t sdlFormat) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, c.width(), c.height(), c.format().depth, sdlFormat);
    // Row by row, because the two pitches may differ; only the visible width is copied, never the
    // padding.
    for (int y = 0; y < c.height(); ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                    c.surface().bits() + y * c.pitch(),
                    static_cast<size_t>(c.width()) * c.format().bytesPerPixel);
    return s;
}

void MaskedBlit(benchmark::State& state) {
    const Format f = formatFor(static_cast<int>(state.range(0)));
    const int size = static_cast<int>(state.range(1));
    auto target = canvas(f.format, 640, 480);
    auto s = sprite(f.format, size);
    int i = 0;
    for (auto _ : state) {
        // The remainders spread the blits over the target. They are at most 599 and 439, so even a
        // 32-pixel sprite ends by 631 and 471, short of the right and bottom edges of 640 x 480.
        target->blit((i * 37) % 600, (i * 53) % 440, *s, 0, 0, size, size, false);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
// Four runs: each depth, 16 and 32 bits, with each sprite size, 16 and 32 pixels.
BENCHMARK(MaskedBlit)->ArgsProduct({{16, 32}, {16, 32}});

// Shared body of the two SDL variants, following the same sequence of positions as MaskedBlit so
// that the times compare.
void sdlMaskedBlit(benchmark::State& state, bool rle) {
    const Format f = formatFor(static_cast<int>(state.range(0)));
    const int size = static_cast<int>(state.range(1));
    auto s = sprite(f.format, size);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, f.format.depth, f.sdlFormat);
    SDL_Surface* source = sdlCopy(*s, f.sdlFormat);
    SDL_SetColorKey(source, SDL_TRUE, 0);
    // SDL encodes the surface when it is first blitted, so that one-time cost falls in the first
    // pass of the loop.
    if (rle) SDL_SetSurfaceRLE(source, 1);
    int i = 0;
    for (auto _ : state) {
        // Built anew on each pass because SDL_BlitSurface writes the clipped rectangle back into
        // it.
        SDL_Rect at{(i * 37) % 600, (i * 53) % 440, size, size};
        SDL_BlitSurface(source, nullptr, target, &at);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
}

void SdlMaskedBlit(benchmark::State& state) { sdlMaskedBlit(state, false); }
BENCHMARK(SdlMaskedBlit)->ArgsProduct({{16, 32}, {16, 32}});

void SdlRleMaskedBlit(benchmark::State& state) { sdlMaskedBlit(state, true); }
BENCHMARK(SdlRleMaskedBlit)->ArgsProduct({{16, 32}, {16, 32}});

void Cls(benchmark::State& state) {
    auto target = canvas(formatFor(static_cast<int>(state.range(0))).format, 640, 480);
    for (auto _ : state) {
        target->cls();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Cls)->Arg(16)->Arg(32);

void SdlFillRect(benchmark::State& state) {
    const Format f = formatFor(static_cast<int>(state.range(0)));
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, f.format.depth, f.sdlFormat);
    for (auto _ : state) {
        SDL_FillRect(target, nullptr, 0);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(target);
}
BENCHMARK(SdlFillRect)->Arg(16)->Arg(32);

void Memset(benchmark::State& state) {
    // Depth in bits to bytes: 614,400 at 16 bits and 1,228,800 at 32, the pixel data of the buffer
    // that Cls and SdlFillRect clear.
    const size_t bytes = 640 * 480 * static_cast<size_t>(state.range(0)) / 8;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
    for (auto _ : state) {
        std::memset(pixels.get(), 0, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memset)->Arg(16)->Arg(32);

void TileImage(benchmark::State& state) {
    const Format f = formatFor(static_cast<int>(state.range(0)));
    auto target = canvas(f.format, 320, 240);
    auto tile = sprite(f.format, 16);
    for (auto _ : state) target->tile(*tile, 3, 5, false);
}
BENCHMARK(TileImage)->Arg(16)->Arg(32);

// The same grid of keyed (run-length encoded) blits, clipped by SDL.
void SdlTile(benchmark::State& state) {
    const Format f = formatFor(static_cast<int>(state.range(0)));
    auto tile = sprite(f.format, 16);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, f.format.depth, f.sdlFormat);
    SDL_Surface* source = sdlCopy(*tile, f.sdlFormat);
    SDL_SetColorKey(source, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(source, 1);
    for (auto _ : state) {
        // Starting one tile before the origin 3, 5 covers the partial strips at the left and top.
        // Columns run from -13 to 307 and rows from -11 to 229, which makes 21 x 16 = 336 blits a
        // pass.
        for (int y = 5 - 16; y < 240; y += 16)
            for (int x = 3 - 16; x < 320; x += 16) {
                SDL_Rect at{x, y, 16, 16};
                SDL_BlitSurface(source, nullptr, target, &at);
            }
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
}
BENCHMARK(SdlTile)->Arg(16)->Arg(32);

void ImagesCollide(benchmark::State& state) {
    auto a = sprite(PixelFormat::xrgb8888(), 32);
    auto b = sprite(PixelFormat::xrgb8888(), 32);
    a->collide(0, 0, *b, 40, 40, false);  // the masks are built on the first test
    int i = 0;
    bool hit = false;
    for (auto _ : state) {
        // Offsets of 17 to 24 across and 3 to 6 down always leave the 32-pixel frames overlapping,
        // by 15 x 29 down to 8 x 26, so the rectangles alone can't settle the test.
        hit ^= a->collide(0, 0, *b, 17 + (i & 7), 3 + (i & 3), false);
        ++i;
    }
    // Folding every result into one value and consuming it here keeps the compiler from discarding
    // the tests.
    benchmark::DoNotOptimize(hit);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ImagesCollide);

// What SDL offers for it: the rectangle test, then a walk over the overlap
// comparing both surfaces' pixels with their colour keys.
void SdlPixelCollide(benchmark::State& state) {
    auto a = sprite(PixelFormat::xrgb8888(), 32);
    SDL_Surface* sa = sdlCopy(*a, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* sb = sdlCopy(*a, SDL_PIXELFORMAT_RGB888);
    int i = 0;
    bool hit = false;
    for (auto _ : state) {
        SDL_Rect ra{0, 0, 32, 32}, rb{17 + (i & 7), 3 + (i & 3), 32, 32}, overlap;
        bool found = false;
        if (SDL_IntersectRect(&ra, &rb, &overlap)) {
            // The break below leaves only the inner loop; checking found here ends the walk over
            // the rows as well.
            for (int y = overlap.y; y < overlap.y + overlap.h && !found; ++y) {
                // Overlap coordinates are shared, so each surface subtracts its own rectangle's
                // corner. With rb at 17, 3 the first pixel compared is column 17, row 3 of sa
                // against column 0, row 0 of sb. The 0xFFFFFF mask ignores the unused top byte.
                auto* rowA = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(sa->pixels) +
                                                               (y - ra.y) * sa->pitch);
                auto* rowB = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(sb->pixels) +
                                                               (y - rb.y) * sb->pitch);
                for (int x = overlap.x; x < overlap.x + overlap.w; ++x)
                    if ((rowA[x - ra.x] & 0xFFFFFF) && (rowB[x - rb.x] & 0xFFFFFF)) {
                        found = true;
                        break;
                    }
            }
        }
        hit ^= found;
        ++i;
    }
    benchmark::DoNotOptimize(hit);
    state.SetItemsProcessed(state.iterations());
    SDL_FreeSurface(sa);
    SDL_FreeSurface(sb);
}
BENCHMARK(SdlPixelCollide);

}  // namespace

BENCHMARK_MAIN();
