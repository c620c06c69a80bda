/* A window with a sprite moving across it, bouncing off the edges.
   Escape ends it. */
#include "trevok/module.h"

enum { WIDTH = 320, HEIGHT = 240, SIZE = 24 };

/* A ball drawn once into an image of its own; black is its mask colour,
   so only the ball shows where it is drawn. */
static int make_ball(void) {
    int ball = CreateImage(SIZE, SIZE, 1);
    SetBuffer(ImageBuffer(ball, 0));
    Color(255, 200, 40);
    Oval(0, 0, SIZE, SIZE, 1);
    Color(255, 255, 255);
    Oval(5, 4, 7, 6, 1);
    SetBuffer(BackBuffer());
    return ball;
}

TREVOK_MAIN {
    Graphics(WIDTH, HEIGHT, 0, 2); /* mode 2: a window */
    AppTitle(TREVOK_STR("Moving sprite"), TREVOK_STR(""));
    int ball = make_ball();
    int x = 10, y = 30, dx = 2, dy = 1;
    SetBuffer(BackBuffer());
    ClsColor(20, 30, 60);
    while (!KeyHit(TREVOK_KEY_ESCAPE)) {
        Cls();
        DrawImage(ball, x, y, 0);
        x += dx;
        y += dy;
        if (x <= 0 || x >= WIDTH - SIZE) dx = -dx;
        if (y <= 0 || y >= HEIGHT - SIZE) dy = -dy;
        Flip(1); /* shows the frame and waits for the display's next refresh */
    }
    FreeImage(ball);
}
