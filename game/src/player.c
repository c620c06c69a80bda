/* The player's character: walking and running with the camera and the
 * parallax layers, jumping and bumping blocks, falling and landing, and the
 * checks that end a life or a level. */
#include "game.h"

/* The lowest the camera offset may go: the last screen of the level. */
static int last_screen_offset(void) { return -16 * (level_x - 19); }

/* The parallax layers move on scrolling frames, but not over the last
 * column before the clamp. */
static int layers_may_scroll(void) { return offset_x > -16 * (level_x - 20); }

static int column_is_open(int x, int y) {
    return is_passable(x, y - 15) && is_passable(x, y) && is_passable(x, y + 15);
}

static void walk_left(player_fields* p) {
    if (column_is_open(p->x - 8, p->y)) {
        if (p->x + offset_x < 160) {
            p->x -= p->speed;
            offset_x += p->speed;
            p->step_count += 1;
            if (layers_may_scroll() && offset_x < 0) {
                layer_3_offset += 0.15f;
                layer_2_offset += 0.45f;
            }
        } else {
            p->x -= p->speed;
            p->step_count += 1;
        }
    }
    if (p->facing != 2) {
        p->facing = 2;
        p->step_count = 0;
        if (p->jump_state == 0) p->frame = 6;
    }
    if (p->facing == 2 && p->step_count > 4 && p->jump_state == 0) {
        p->frame -= 1;
        p->step_count = 0;
    }
    if (p->frame < 4 && p->jump_state == 0) p->frame = 6;
}

static void walk_right(player_fields* p) {
    if (column_is_open(p->x + 8, p->y)) {
        if (p->x + offset_x > 160) {
            p->x += p->speed;
            offset_x -= p->speed;
            p->step_count += 1;
            if (layers_may_scroll()) {
                layer_3_offset -= 0.15f;
                layer_2_offset -= 0.45f;
            }
        } else {
            p->x += p->speed;
            p->step_count += 1;
        }
    }
    if (p->facing != 1) {
        p->facing = 1;
        p->step_count = 0;
        if (p->jump_state == 0) p->frame = 0;
    }
    if (p->facing == 1 && p->step_count > 4 && p->jump_state == 0) {
        p->frame += 1;
        p->step_count = 0;
    }
    if (p->frame > 2 && p->jump_state == 0) p->frame = 0;
}

static void stand_facing(player_fields* p) {
    if (p->facing == 1) p->frame = 0;
    if (p->facing == 2) p->frame = 6;
}

void check_keys(void) {
    player_fields* p = the_player();
    if (KeyDown(KEY_LEFT)) walk_left(p);
    if (KeyDown(KEY_RIGHT)) walk_right(p);
    /* Running starts only on the ground but stops in the air. */
    if (KeyDown(KEY_LEFT_SHIFT) && p->jump_state == 0) p->speed = 2;
    if (!KeyDown(KEY_LEFT_SHIFT)) p->speed = 1;
    if (!KeyDown(KEY_LEFT) && !KeyDown(KEY_RIGHT) && p->jump_state == 0) stand_facing(p);
    if (KeyDown(KEY_F1)) SaveBuffer(FrontBuffer(), TREVOK_STR("image01.bmp"));
}

static int is_coin_block(int code) { return code == 5 || code == 24 || code == 25; }

/* The head hit a solid cell: the rise ends, and a coin block pays out once. */
static void bump_head(player_fields* p) {
    tile_fields* above = cell_at(p->x, p->y - 16);
    if (above && above->passable != 0) return;
    p->jump_state = 2;
    if (!above || !is_coin_block(above->code)) return;
    above->code = 35;
    above->passable = 0;
    above->animated = 0;
    coins += 1;
    score += 200;
    PlaySound(player_coin);
}

void check_jumping(void) {
    player_fields* p = the_player();
    if (KeyDown(KEY_SPACE) && p->jump_state == 0 && space == 0) {
        PlaySound(player_jump);
        space = 1;
        if (p->facing == 1) p->frame = 3;
        if (p->facing == 2) p->frame = 7;
        p->jump_state = 1;
        p->jump_count = 0;
        p->rise_speed = 2;
    }
    if (p->jump_state == 1) {
        p->y -= p->rise_speed;
        p->jump_count += 1;
    }
    if (p->jump_state == 1 && p->jump_count > p->jump_length) {
        p->jump_state = 2;
        p->jump_count = 0;
    }
    bump_head(p);
    /* A new jump needs the key released and pressed again. */
    if (!KeyDown(KEY_SPACE)) space = 0;
}

/* Each sequence started here returns with the player reset, so the checks
 * after it see the reset values. */
void update_player(void) {
    player_fields* p = the_player();
    if (p->x < 8) p->x = 8;
    if (p->x > 16 * level_x) level_complete();
    if (offset_x < last_screen_offset()) offset_x = last_screen_offset();
    if (offset_x > 0) offset_x = 0;
    if (p->y > 220) player_died();
    if (p->y < 24) p->y = 24;
    if (timer == 0) player_died_2();
}

void check_gravity(void) {
    player_fields* p = the_player();
    int below = p->y + 16;
    if ((is_passable(p->x - 8, below) || is_passable(p->x + 8, below)) && is_passable(p->x, below) &&
        p->jump_state != 1) {
        p->y += 2;
        p->jump_state = 2;
    }
    below = p->y + 16;
    if ((is_solid(p->x - 8, below) || is_solid(p->x + 8, below)) && is_solid(p->x, below) &&
        p->jump_state == 2) {
        stand_facing(p);
        p->jump_state = 0;
        p->jump_count = 0;
        p->jump_length = 36;
    }
}
