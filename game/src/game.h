/* Pelkin & Varlo: what the game's files share.
 *
 * Every global and routine of the game is a defined symbol of the module,
 * named by the module format's prefix for its kind followed by the game's
 * own name for it:
 *
 *     _v<name>  a global variable     (_vscore, _vplayer, _vlevel_name)
 *     _f<name>  a routine             (_fmain_game, _fload_level)
 *     _a<name>  a global array        (_alevel)
 *     _t<name>  a type descriptor     (_tplayer_t, _ttile_t, _tenemy_t)
 *
 * so a host can find any of them by name. Three names are both a global
 * and a routine: the title picture and the title screen, the game-over
 * picture and the game-over sequence, the death sound and the death by
 * falling. The rule keeps their symbols apart (_vtitle_screen is the
 * picture, _ftitle_screen the routine); in C the globals take a suffix
 * that says what they hold (title_screen_image, game_over_image,
 * player_died_sound). */
#ifndef PELKIN_VARLO_GAME_H
#define PELKIN_VARLO_GAME_H

#include "trevok/module.h"

#define GAME_GLOBAL(type, name) extern type name __asm__("_v" #name)
#define GAME_GLOBAL_NAMED(type, cname, name) extern type cname __asm__("_v" #name)
#define GAME_ROUTINE(name) void name(void) __asm__("_f" #name)

/* ---- Records ------------------------------------------------------------
 * The runtime's typed objects: the descriptor's field list and, for the
 * game's own code, the layout of the fields behind an object's header. */
typedef struct {
    int tag;
    trObjectHeader live;
    trObjectHeader free;
    int fieldCount;
    const void* fieldTypes[];
} game_type;

typedef struct {
    int x, y; /* the character's centre, world pixels */
    int frame;
    int step_count;
    int facing; /* 1 right, 2 left */
    int jump_state; /* 0 on the ground, 1 rising, 2 falling */
    int jump_count;
    int jump_length;
    int speed;
    int rise_speed;
} player_fields;

typedef struct {
    int code;
    int passable;
    int animated;
    int phase;
    int frame_0, frame_1, frame_2;
    int last_change;
} tile_fields;

typedef struct {
    int kind; /* 1 skreel, 2 tundel */
    int x, y; /* top-left corner, world pixels */
    int direction; /* 1 right, 2 left */
    int step_count;
    int frame;
    int alive; /* 1 alive, 0 stomped */
    int stomp_time;
} enemy_fields;

extern game_type player_t __asm__("_tplayer_t");
extern game_type tile_t __asm__("_ttile_t");
extern game_type enemy_t __asm__("_tenemy_t");

#define FIELDS(kind, object) ((kind*)((trObjectHeader*)(object))->fields)

/* The level grid: a global two-dimensional array of tile_t references,
 * indexed (column, row). */
typedef struct {
    void** storage;
    int kind;
    int dimensions;
    int sizes[2];
} grid_array;

extern grid_array level __asm__("_alevel");

/* ---- Globals ------------------------------------------------------------ */
GAME_GLOBAL(int, tile_width);
GAME_GLOBAL(int, tile_height);
GAME_GLOBAL(int, offset_x);
GAME_GLOBAL(int, offset_y);
GAME_GLOBAL(trString*, level_name);
GAME_GLOBAL(int, level_number);
GAME_GLOBAL(trString*, enemy_name);
GAME_GLOBAL(int, level_x);
GAME_GLOBAL(int, level_y);
GAME_GLOBAL(int, space);
GAME_GLOBAL(float, layer_3_offset);
GAME_GLOBAL(float, layer_2_offset);
GAME_GLOBAL(int, timer);
GAME_GLOBAL(int, timer_counter);
GAME_GLOBAL(int, lives);
GAME_GLOBAL(int, score);
GAME_GLOBAL(int, coins);
GAME_GLOBAL(int, quit);
GAME_GLOBAL(int, key_up);
GAME_GLOBAL(int, key_down);
GAME_GLOBAL(int, music);
GAME_GLOBAL(void*, player);

/* Pictures and sounds, loaded once at start-up. */
GAME_GLOBAL_NAMED(int, title_screen_image, title_screen);
GAME_GLOBAL(int, layer_3);
GAME_GLOBAL(int, layer_2);
GAME_GLOBAL(int, background);
GAME_GLOBAL(int, pelkin);
GAME_GLOBAL(int, varlo);
GAME_GLOBAL(int, player_graphic);
GAME_GLOBAL(int, enemy_skreel);
GAME_GLOBAL(int, enemy_tundel);
GAME_GLOBAL(int, number_font);
GAME_GLOBAL(int, display);
GAME_GLOBAL(int, selector);
GAME_GLOBAL_NAMED(int, game_over_image, game_over);
GAME_GLOBAL_NAMED(int, player_died_sound, player_died);
GAME_GLOBAL(int, stage_clear);
GAME_GLOBAL(int, player_jump);
GAME_GLOBAL(int, player_stomp);
GAME_GLOBAL(int, player_coin);
GAME_GLOBAL(int, player_1up);
GAME_GLOBAL(int, game_over_sound);

/* ---- Routines ----------------------------------------------------------- */
/* Flow (main.c) */
GAME_ROUTINE(title_screen);
GAME_ROUTINE(main_game);
GAME_ROUTINE(player_died);
GAME_ROUTINE(player_died_2);
GAME_ROUTINE(level_complete);
GAME_ROUTINE(game_over);

/* Level and enemy files, drawing (level.c) */
void load_level(trString* name) __asm__("_fload_level");
void load_enemy(trString* name) __asm__("_fload_enemy");
GAME_ROUTINE(draw_level);

/* The player (player.c) */
GAME_ROUTINE(check_keys);
GAME_ROUTINE(check_jumping);
GAME_ROUTINE(update_player);
GAME_ROUTINE(check_gravity);

/* Enemies, scoring and the display (enemies.c) */
GAME_ROUTINE(update_game);
GAME_ROUTINE(update_enemy);
GAME_ROUTINE(check_collision);
GAME_ROUTINE(update_timer);
GAME_ROUTINE(show_lives);

/* ---- Helpers shared between the files ----------------------------------- */
/* The cell at a world position, or null outside the grid. */
tile_fields* cell_at(int x, int y);
/* Cells outside the grid read as solid: enemies walking off a level's end
 * or standing on its bottom rows probe there. */
int is_passable(int x, int y);
int is_solid(int x, int y);
/* The first half of update_game: the animated cells step on. */
void animate_tiles(void);
/* The heads-up display: bar, score, timer, coins, level indicator. */
void draw_display(void);

static inline player_fields* the_player(void) { return FIELDS(player_fields, player); }

/* Runtime keys. */
enum {
    KEY_ESCAPE = 1,
    KEY_ENTER = 28,
    KEY_LEFT_SHIFT = 42,
    KEY_SPACE = 57,
    KEY_F1 = 59,
    KEY_UP = 200,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_DOWN = 208,
};

#endif
