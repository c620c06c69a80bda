/* Start-up and the flow of the game: the title screen, the frame loop of
 * play and every sequence that leaves it (deaths, level completion, game
 * over, Escape back to the title). */
#include "game.h"

/* ---- The game's globals, with their set-up values given in set_up ------- */
int tile_width, tile_height;
int offset_x, offset_y;
trString* level_name;
int level_number;
trString* enemy_name;
int level_x, level_y;
int space;
float layer_3_offset, layer_2_offset;
int timer, timer_counter;
int lives, score, coins;
int quit;
int key_up, key_down;
int music;
void* player;

int title_screen_image, layer_3, layer_2, background, pelkin, varlo, player_graphic;
int enemy_skreel, enemy_tundel, number_font, display, selector, game_over_image;
int player_died_sound, stage_clear, player_jump, player_stomp, player_coin, player_1up,
    game_over_sound;

game_type player_t = {5,
                      {0, &player_t.live, &player_t.live, 0, -1},
                      {0, &player_t.free, &player_t.free, 0, -1},
                      10,
                      {&_trIntType, &_trIntType, &_trIntType, &_trIntType, &_trIntType,
                       &_trIntType, &_trIntType, &_trIntType, &_trIntType, &_trIntType}};
game_type tile_t = {5,
                    {0, &tile_t.live, &tile_t.live, 0, -1},
                    {0, &tile_t.free, &tile_t.free, 0, -1},
                    8,
                    {&_trIntType, &_trIntType, &_trIntType, &_trIntType, &_trIntType, &_trIntType,
                     &_trIntType, &_trIntType}};
game_type enemy_t = {5,
                     {0, &enemy_t.live, &enemy_t.live, 0, -1},
                     {0, &enemy_t.free, &enemy_t.free, 0, -1},
                     8,
                     {&_trIntType, &_trIntType, &_trIntType, &_trIntType, &_trIntType, &_trIntType,
                      &_trIntType, &_trIntType}};

/* Object elements, so dropping the grid releases the cells it holds. */
grid_array level = {0, TREVOK_ARRAY_OBJECTS, 2, {0, 0}};

/* The game has no data statements; its table is empty. */
TREVOK_DATA(__DATA){TREVOK_END};

static const char music_file[] = "sfx\\overworld.mid";

/* Where game_over returns to: the start of the title screen, in the frame
 * that __MAIN opened, so coming back after a game over unwinds everything
 * the game called since instead of nesting one level deeper each time. */
static void* title_return[5];

/* ---- Start-up ------------------------------------------------------------ */

static int masked(int image) {
    MaskImage(image, 255, 0, 255);
    return image;
}

static void load_images(void) {
    title_screen_image = LoadImage(TREVOK_STR("gfx\\title_screen.png"));
    layer_3 = LoadImage(TREVOK_STR("gfx\\layer_3.png"));
    layer_2 = masked(LoadImage(TREVOK_STR("gfx\\layer_2.png")));
    background = masked(LoadAnimImage(TREVOK_STR("gfx\\background.png"), 16, 16, 0, 40));
    pelkin = masked(LoadAnimImage(TREVOK_STR("gfx\\pelkin.png"), 16, 32, 0, 8));
    MidHandle(pelkin);
    varlo = masked(LoadAnimImage(TREVOK_STR("gfx\\varlo.png"), 16, 32, 0, 8));
    MidHandle(varlo);
    player_graphic = varlo;
    enemy_skreel = masked(LoadAnimImage(TREVOK_STR("gfx\\skreel.png"), 16, 16, 0, 3));
    enemy_tundel = masked(LoadAnimImage(TREVOK_STR("gfx\\tundel.png"), 16, 24, 0, 5));
    number_font = masked(LoadAnimImage(TREVOK_STR("gfx\\numbers.png"), 8, 8, 0, 10));
    display = masked(LoadImage(TREVOK_STR("gfx\\display_bar.png")));
    selector = masked(LoadAnimImage(TREVOK_STR("gfx\\selection.png"), 8, 8, 0, 3));
    game_over_image = masked(LoadImage(TREVOK_STR("gfx\\game_over.png")));
}

static void set_up_globals(void) {
    tile_width = 16;
    tile_height = 16;
    offset_x = 0;
    offset_y = 0;
    _trStrStore(&level_name, TREVOK_STR("data\\level01.dat"));
    level_number = 1;
    _trStrStore(&enemy_name, TREVOK_STR("data\\enemy01.dat"));
    level_y = 14;
    space = 0;
    layer_3_offset = 0.0f;
    layer_2_offset = 0.0f;
    timer = 401;
    timer_counter = 0;
    lives = 5;
    score = 0;
    coins = 0;
    quit = 0;
    key_up = 0;
    key_down = 0;
}

static void load_sounds(void) {
    player_died_sound = LoadSound(TREVOK_STR("sfx\\player_died.wav"));
    stage_clear = LoadSound(TREVOK_STR("sfx\\stage_clear.wav"));
    player_jump = LoadSound(TREVOK_STR("sfx\\player_jump.wav"));
    player_stomp = LoadSound(TREVOK_STR("sfx\\player_stomp.wav"));
    player_coin = LoadSound(TREVOK_STR("sfx\\player_coin.wav"));
    player_1up = LoadSound(TREVOK_STR("sfx\\player_1up.wav"));
    game_over_sound = LoadSound(TREVOK_STR("sfx\\game_over.wav"));
}

static void create_player(void) {
    _trObjStore(&player, _trObjNew(&player_t));
    player_fields* p = the_player();
    p->x = 80;
    p->y = 208;
    p->frame = 0;
    p->step_count = 0;
    p->facing = 1;
    p->jump_state = 0;
    p->jump_count = 0;
    p->jump_length = 36;
    p->speed = 1;
    p->rise_speed = 0;
}

TREVOK_MAIN {
    _trRestore(__DATA);
    Graphics(320, 240, 0, 0);
    SetBuffer(BackBuffer());
    load_images();
    set_up_globals();
    load_sounds();
    create_player();
    load_enemy(_trStrLoad(&enemy_name));
    level.sizes[0] = 1;
    level.sizes[1] = 1;
    _trDimArray(&level);
    load_level(_trStrLoad(&level_name));
    title_screen();
}

/* ---- Resets shared by the sequences -------------------------------------- */

/* Levels 1 to 4; any other number keeps the names as they are. */
static void choose_level_files(int number) {
    if (number < 1 || number > 4) return;
    static const char* const levels[] = {"data\\level01.dat", "data\\level02.dat",
                                         "data\\level03.dat", "data\\level04.dat"};
    static const char* const enemies[] = {"data\\enemy01.dat", "data\\enemy02.dat",
                                          "data\\enemy03.dat", "data\\enemy04.dat"};
    _trStrStore(&level_name, TREVOK_STR(levels[number - 1]));
    _trStrStore(&enemy_name, TREVOK_STR(enemies[number - 1]));
}

/* The level as its files describe it: blocks emptied and enemies beaten
 * come back. */
static void reload_level(void) {
    load_level(_trStrLoad(&level_name));
    _trObjDeleteEach(&enemy_t);
    load_enemy(_trStrLoad(&enemy_name));
}

/* The player back at the start, the view at the level's start and a full
 * timer. Jump state, jump count and jump length keep their values. */
static void respawn_reset(void) {
    player_fields* p = the_player();
    p->x = 80;
    p->y = 208;
    p->frame = 0;
    p->step_count = 0;
    p->facing = 1;
    p->speed = 1;
    p->rise_speed = 0;
    offset_x = 0;
    offset_y = 0;
    layer_3_offset = 0.0f;
    layer_2_offset = 0.0f;
    timer = 401;
    timer_counter = 0;
}

static void start_music(void) { music = PlayMusic(TREVOK_STR(music_file)); }

static void show_frame_of_play(void) {
    Cls();
    draw_level();
    Flip(1);
}

/* ---- Title screen ------------------------------------------------------------ */

static void start_game_with(int character) {
    Cls();
    Flip(1);
    Delay(2000);
    player_graphic = character;
    show_lives();
    main_game();
}

void title_screen(void) {
    __builtin_setjmp(title_return);
    int position = 160;
    key_down = 0;
    key_up = 0;
    while (quit == 0) {
        if (KeyDown(KEY_ENTER)) {
            if (position == 160) start_game_with(pelkin);
            else if (position == 176) start_game_with(varlo);
            else if (position == 192) quit = 1;
        }
        if (KeyDown(KEY_UP) && key_up == 0) {
            key_up = 1;
            position -= 16;
            if (position < 160) position = 160;
        }
        if (KeyDown(KEY_DOWN) && key_down == 0) {
            key_down = 1;
            position += 16;
            if (position > 192) position = 192;
        }
        if (!KeyDown(KEY_UP)) key_up = 0;
        if (!KeyDown(KEY_DOWN)) key_down = 0;
        Cls();
        DrawImage(title_screen_image, 0, 0, 0);
        DrawImage(selector, 128, position, 0);
        Flip(1);
    }
    End();
}

/* ---- Play ---------------------------------------------------------------- */

void main_game(void) {
    start_music();
    while (!KeyDown(KEY_ESCAPE)) {
        Cls();
        update_timer();
        update_game();
        check_keys();
        check_jumping();
        update_player();
        update_enemy();
        check_gravity();
        check_collision();
        draw_level();
        Flip(1);
    }
    StopChannel(music);
    choose_level_files(1);
    level_number = 1;
    reload_level();
    respawn_reset();
    score = 0;
    coins = 0;
    lives = 5;
}

/* ---- Deaths -------------------------------------------------------------- */

/* After the death animation: the pause, the level again, one life less. */
static void after_death(void) {
    Delay(3000);
    reload_level();
    respawn_reset();
    lives -= 1;
    if (lives < 1) game_over();
    show_lives();
    start_music();
}

/* Fallen out of the level: the character drops off the screen. */
void player_died(void) {
    StopChannel(music);
    PlaySound(player_died_sound);
    for (int i = 0; i < 21; ++i) {
        the_player()->y += 2;
        show_frame_of_play();
    }
    after_death();
}

/* Caught by an enemy or out of time: the character jumps up and falls off
 * the bottom of the screen. */
void player_died_2(void) {
    StopChannel(music);
    PlaySound(player_died_sound);
    for (int i = 0; i < 16; ++i) {
        the_player()->y -= 2;
        show_frame_of_play();
    }
    do {
        the_player()->y += 2;
        show_frame_of_play();
    } while (the_player()->y <= 260);
    after_death();
}

/* ---- Level complete and game over ---------------------------------------- */

void level_complete(void) {
    StopChannel(music);
    PlaySound(stage_clear);
    _trObjDeleteEach(&enemy_t);
    Delay(8000);
    level_number += 1;
    if (level_number == 5) {
        level_number = 4;
        game_over();
    }
    choose_level_files(level_number);
    load_level(_trStrLoad(&level_name));
    load_enemy(_trStrLoad(&enemy_name));
    /* The bonus takes the timer as it stood when the level was finished. */
    score += timer * 50;
    respawn_reset();
    show_lives();
    start_music();
}

void game_over(void) {
    Cls();
    draw_display();
    DrawImage(game_over_image, 122, 112, 0);
    Flip(1);
    PlaySound(game_over_sound);
    Delay(7000);
    choose_level_files(1);
    load_level(_trStrLoad(&level_name));
    _trObjDeleteEach(&enemy_t);
    load_enemy(_trStrLoad(&enemy_name));
    level_number = 1;
    respawn_reset();
    score = 0;
    coins = 0;
    lives = 5;
    __builtin_longjmp(title_return, 1);
}
