/* The two enemy kinds, contact with the player, score, coins and lives,
 * the level timer, and the heads-up display with the lives screen. */
#include "game.h"

/* Loop variables of the passes over the enemy list, one per pass: a death
 * inside a pass draws frames, which walk the list too. */
static void* moving_enemy;
static void* touched_enemy;
static void* stomped_enemy;

/* ---- Movement ----------------------------------------------------------------- */

static void step_skreel(enemy_fields* e) {
    if (e->step_count > 5) {
        e->x += e->direction == 1 ? 2 : -2;
        e->step_count = 0;
        e->frame = e->frame == 0 ? 1 : e->frame - 1;
    } else {
        e->step_count += 1;
    }
    if (e->direction == 1 && is_solid(e->x + 16, e->y)) e->direction = 2;
    if (e->direction == 2 && is_solid(e->x, e->y)) e->direction = 1;
    /* Skreels walk off ledges and keep walking while they fall. */
    if (is_passable(e->x + 8, e->y + 16)) e->y += 2;
}

static void step_tundel(enemy_fields* e) {
    if (e->step_count > 5) {
        if (e->direction == 1) {
            e->x += 2;
            e->step_count = 0;
            if (e->frame == 0 || e->frame == 1 || e->frame == 3) e->frame = 2;
            else if (e->frame == 2) e->frame = 3;
        } else if (e->direction == 2) {
            e->x -= 2;
            e->step_count = 0;
            if (e->frame == 0) e->frame = 1;
            else if (e->frame == 1 || e->frame == 2 || e->frame == 3) e->frame = 0;
        }
    } else {
        e->step_count += 1;
    }
    if (e->direction == 1 && is_solid(e->x + 16, e->y)) {
        e->direction = 2;
        e->frame = 2;
    }
    if (e->direction == 2 && is_solid(e->x, e->y)) {
        e->direction = 1;
        e->frame = 0;
    }
    /* Tundels never fall: over a ledge they turn, on every frame until the
     * next step takes them back. */
    if (is_passable(e->x + 8, e->y + 24)) e->direction = e->direction == 1 ? 2 : 1;
}

void update_enemy(void) {
    for (int more = _trObjEachFirst(&moving_enemy, &enemy_t); more;
         more = _trObjEachNext(&moving_enemy)) {
        enemy_fields* e = FIELDS(enemy_fields, moving_enemy);
        if (e->alive != 1) continue;
        if (e->kind == 1) step_skreel(e);
        else if (e->kind == 2) step_tundel(e);
        else continue;
        if (e->y > 220) _trObjDelete(moving_enemy); /* fell out of the level */
    }
}

/* ---- Contact -------------------------------------------------------------- */

static int image_of(const enemy_fields* e) { return e->kind == 1 ? enemy_skreel : enemy_tundel; }

static void stomp(player_fields* p, enemy_fields* e) {
    p->jump_state = 1;
    p->jump_length = 16; /* a short bounce */
    e->alive = 0;
    e->frame = e->kind == 1 ? 2 : 4;
    e->stomp_time = MilliSecs();
    score += 200;
    PlaySound(player_stomp);
}

/* A death runs its whole sequence inside the pass; with lives left the pass
 * goes on over the enemies of the reloaded level. */
void check_collision(void) {
    for (int more = _trObjEachFirst(&touched_enemy, &enemy_t); more;
         more = _trObjEachNext(&touched_enemy)) {
        enemy_fields* e = FIELDS(enemy_fields, touched_enemy);
        if (e->kind != 1 && e->kind != 2) continue;
        player_fields* p = the_player();
        int touching = ImagesCollide(player_graphic, p->x, p->y, p->frame, image_of(e), e->x, e->y, e->frame);
        if (e->alive != 1 || !touching) continue;
        if (p->y < e->y) stomp(p, e);
        else player_died_2();
    }
}

/* ---- Per-frame bookkeeping --------------------------------------------------- */

void update_game(void) {
    animate_tiles();
    /* A stomped enemy stays in its stomped cell for just over half a second. */
    for (int more = _trObjEachFirst(&stomped_enemy, &enemy_t); more;
         more = _trObjEachNext(&stomped_enemy)) {
        enemy_fields* e = FIELDS(enemy_fields, stomped_enemy);
        if (e->alive == 0 && (e->kind == 1 || e->kind == 2) && MilliSecs() > e->stomp_time + 500)
            _trObjDelete(stomped_enemy);
    }
    if (coins > 99) {
        coins = 0;
        lives += 1;
        PlaySound(player_1up);
    }
}

void update_timer(void) {
    int now = MilliSecs();
    if (now > timer_counter + 400) {
        timer -= 1;
        timer_counter = now;
    }
}

/* ---- The heads-up display ------------------------------------------------ */

/* A number right-aligned so that its last digit's left edge is at x. */
static void draw_number(int value, int x, int y) {
    trString* text = 0;
    _trStrStore(&text, _trStrFromInt(value));
    int length = Len(_trStrLoad(&text));
    int at = x + 8 - 8 * length;
    for (int i = 1; i <= length; ++i) {
        DrawImage(number_font, at, y, _trStrToInt(Mid(_trStrLoad(&text), i, 1)));
        at += 8;
    }
    _trStrRelease(text);
}

void draw_display(void) {
    DrawImage(display, 0, 8, 0);
    draw_number(score, 64, 16);
    draw_number(timer, 280, 16);
    draw_number(coins, 136, 8);
    /* The level indicator reads 1, separator, level number. */
    DrawImage(number_font, 208, 16, level_number);
    DrawImage(selector, 200, 16, 2);
    DrawImage(number_font, 192, 16, 1);
}

void show_lives(void) {
    Cls();
    draw_display();
    DrawImage(player_graphic, 128, 120, 0);
    DrawImage(selector, 160, 120, 1);
    draw_number(lives, 192, 120);
    Flip(1);
    Delay(2000);
}
