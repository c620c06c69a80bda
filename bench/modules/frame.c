/* A game-like frame, as a platform game draws one: clear, a tiled
   background, every cell of a 256 x 15 map of 16 x 16 masked tiles (most of
   them clipped away by the scroll), 10 masked sprites, 10 pixel-exact
   collisions, and a flip without waiting for the vertical blank. The host
   times the frames between the "start" and "stop" log lines.
   bench_frame.cpp does the same drawing natively; keep the two in step. */
#include "trevok/module.h"

#define FRAMES 300
#define MAP_WIDTH 256
#define MAP_HEIGHT 15
#define TILE 16
#define TILE_KINDS 4
#define SPRITES 10

static unsigned char map[MAP_HEIGHT][MAP_WIDTH];

static void drawTiles(int tiles) {
    for (int kind = 0; kind < TILE_KINDS; ++kind) {
        SetBuffer(ImageBuffer(tiles, kind));
        Color(60 + kind * 40, 160 - kind * 30, 40 + kind * 50);
        if (kind % 2) Oval(1, 1, TILE - 2, TILE - 2, 1);
        else Rect(2, 2 + kind, TILE - 4, TILE - 4 - kind, 1);
    }
}

TREVOK_MAIN {
    Graphics(320, 240, 0, 2);
    int background = CreateImage(64, 64, 1);
    SetBuffer(ImageBuffer(background, 0));
    ClsColor(20, 40, 90);
    Cls();
    Color(30, 60, 120);
    Oval(8, 8, 48, 48, 1);
    int tiles = CreateImage(TILE, TILE, TILE_KINDS);
    drawTiles(tiles);
    int sprite = CreateImage(32, 32, 1);
    SetBuffer(ImageBuffer(sprite, 0));
    Color(255, 200, 64);
    Oval(1, 1, 30, 30, 1);

    unsigned seed = 12345;
    for (int y = 0; y < MAP_HEIGHT; ++y)
        for (int x = 0; x < MAP_WIDTH; ++x) {
            seed = seed * 1103515245u + 12345u;
            map[y][x] = (unsigned char)((seed >> 16) % TILE_KINDS);
        }

    SetBuffer(BackBuffer());
    ClsColor(0, 0, 0);
    int hits = 0;
    DebugLog(_trStrConst("start"));
    for (int frame = 0; frame < FRAMES; ++frame) {
        int scroll = (frame * 3) % (MAP_WIDTH * TILE - 320);
        Cls();
        TileImage(background, -scroll / 2, 0, 0);
        for (int y = 0; y < MAP_HEIGHT; ++y)
            for (int x = 0; x < MAP_WIDTH; ++x) DrawImage(tiles, x * TILE - scroll, y * TILE, map[y][x]);
        for (int s = 0; s < SPRITES; ++s)
            DrawImage(sprite, (s * 37 + frame * 2) % 288, (s * 53 + frame) % 208, 0);
        for (int s = 0; s < SPRITES; ++s)
            hits += ImagesCollide(sprite, 150, 100, 0, sprite, (s * 37 + frame * 2) % 288, (s * 53 + frame) % 208, 0);
        Flip(0);
    }
    DebugLog(_trStrConst("stop"));
    if (hits < 0) DebugLog(_trStrConst("impossible"));
}
