/* The level and enemy files, the tile grid with its animation, and the
 * drawing of one frame of play. */
#include "game.h"

/* ---- The grid -------------------------------------------------------------- */

static void** cell_slot(int column, int row) { return &level.storage[column + row * level.sizes[0]]; }

tile_fields* cell_at(int x, int y) {
    int column = x >> 4, row = y >> 4;
    if (column < 0 || column > level_x || row < 0 || row > level_y) return 0;
    return FIELDS(tile_fields, *cell_slot(column, row));
}

int is_passable(int x, int y) {
    tile_fields* cell = cell_at(x, y);
    return cell && cell->passable == 1;
}

int is_solid(int x, int y) {
    tile_fields* cell = cell_at(x, y);
    return !cell || cell->passable == 0;
}

/* What a code means: whether it can be occupied, and the three codes an
 * animated cell cycles through. */
static void describe_tile(tile_fields* tile) {
    int code = tile->code;
    tile->passable = code == 0 || (code >= 2 && code <= 4) || (code >= 8 && code <= 13) ||
                     (code >= 16 && code <= 19) || (code >= 26 && code <= 34);
    static const int cycles[][3] = {{5, 24, 25}, {26, 32, 29}, {27, 33, 30}, {28, 34, 31}};
    for (int i = 0; i < 4; ++i) {
        if (cycles[i][0] != code) continue;
        tile->animated = 1;
        tile->frame_0 = cycles[i][0];
        tile->frame_1 = cycles[i][1];
        tile->frame_2 = cycles[i][2];
    }
}

/* A new grid of (level_x + 1) x (level_y + 1) cells. The cells of the old
 * one are deleted with it: nothing else holds them, and a level reloaded on
 * every death must not leave its old cells behind. */
static void redimension_level(void) {
    _trObjDeleteEach(&tile_t);
    _trUndimArray(&level);
    level.sizes[0] = level_x;
    level.sizes[1] = level_y;
    _trDimArray(&level);
}

void load_level(trString* name) {
    int file = ReadFile(name);
    level_x = ReadByte(file);
    redimension_level();
    for (int row = 0; row <= level_y; ++row) {
        for (int column = 0; column <= level_x; ++column) {
            void** slot = cell_slot(column, row);
            _trObjStore(slot, _trObjNew(&tile_t));
            tile_fields* tile = FIELDS(tile_fields, *slot);
            tile->code = ReadByte(file);
            describe_tile(tile);
        }
    }
    CloseFile(file);
}

/* ---- Enemies ------------------------------------------------------------- */

static void add_enemy(int kind, int column, int row, int direction) {
    enemy_fields* enemy = FIELDS(enemy_fields, _trObjNew(&enemy_t));
    enemy->kind = kind;
    enemy->x = column * 16;
    /* A tundel is 24 pixels high: it stands 8 pixels lower in its cell. */
    enemy->y = kind == 2 ? row * 16 + 8 : row * 16;
    enemy->direction = direction;
    enemy->step_count = 0;
    enemy->frame = kind == 2 && direction == 1 ? 2 : 0;
    enemy->alive = 1;
}

void load_enemy(trString* name) {
    int file = ReadFile(name);
    int count = ReadByte(file);
    for (int i = 0; i < count; ++i) {
        int kind = ReadByte(file);
        if (kind != 1 && kind != 2) continue; /* one byte, no enemy */
        int column = ReadByte(file);
        int row = ReadByte(file);
        int direction = ReadByte(file);
        add_enemy(kind, column, row, direction);
    }
    CloseFile(file);
}

/* ---- Tile animation --------------------------------------------------------- */

void animate_tiles(void) {
    for (int row = 0; row <= level_y; ++row) {
        for (int column = 0; column <= level_x; ++column) {
            tile_fields* tile = FIELDS(tile_fields, *cell_slot(column, row));
            if (tile->animated != 1) continue;
            int now = MilliSecs();
            if (now <= tile->last_change + 200) continue;
            tile->last_change = now;
            tile->phase = tile->phase == 2 ? 0 : tile->phase + 1;
            tile->code = tile->phase == 0 ? tile->frame_0 : tile->phase == 1 ? tile->frame_1 : tile->frame_2;
        }
    }
}

/* ---- Drawing ----------------------------------------------------------------- */

/* Float to int as the language converts: to the nearest, halves to even
 * (the FPU's rounding mode while a program runs). */
static int rounded(float value) {
    int result;
    __asm__("fistpl %0" : "=m"(result) : "t"(value) : "st");
    return result;
}

static void* drawn_enemy;

void draw_level(void) {
    TileImage(layer_3, rounded(layer_3_offset), 0, 0);
    TileImage(layer_2, rounded(layer_2_offset), 0, 0);
    for (int row = 0; row <= level_y; ++row) {
        for (int column = 0; column <= level_x; ++column) {
            int code = FIELDS(tile_fields, *cell_slot(column, row))->code;
            if (code != 0)
                DrawImage(background, tile_width * column + offset_x, tile_height * row + offset_y, code);
        }
    }
    player_fields* p = the_player();
    DrawImage(player_graphic, p->x + offset_x, p->y + offset_y, p->frame);
    for (int more = _trObjEachFirst(&drawn_enemy, &enemy_t); more; more = _trObjEachNext(&drawn_enemy)) {
        enemy_fields* enemy = FIELDS(enemy_fields, drawn_enemy);
        if (enemy->kind == 1) DrawImage(enemy_skreel, enemy->x + offset_x, enemy->y + offset_y, enemy->frame);
        if (enemy->kind == 2) DrawImage(enemy_tundel, enemy->x + offset_x, enemy->y + offset_y, enemy->frame);
    }
    draw_display();
}
