// The reference for trevok-run's start-up: a bare SDL2 program that opens a
// window the size the start-up module asks for, shows one cleared picture
// in it (SDL's fastest way: the window's own surface) and ends.
#include <SDL.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("start-up", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240, 0);
    if (!window) return 1;
    SDL_Surface* picture = SDL_GetWindowSurface(window);
    if (!picture || SDL_FillRect(picture, nullptr, 0) != 0 || SDL_UpdateWindowSurface(window) != 0)
        return 1;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
