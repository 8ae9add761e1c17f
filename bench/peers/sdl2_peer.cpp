// The picture in an SDL 2 window, drawn for every event, as the program
// does with SDL 1.2.
#include "picture.h"

#include <SDL.h>

int main(int argc, char** argv)
{
    int width = 0;
    int height = 0;
    window_size(argc, argv, width, height);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        return 1;
    }
    constexpr auto anywhere = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    // measure_peer finds the window by this exact title, "square peer: " and then the peer's name
    // in SQUARE_PEERS.
    SDL_Window* window = SDL_CreateWindow("square peer: SDL 2", anywhere, anywhere, width, height,
                                          SDL_WINDOW_OPENGL);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) {
        SDL_Quit();
        return 1;
    }
    // No wait for the vertical retrace in a swap, which would add to the measured latency.
    SDL_GL_SetSwapInterval(0);
    // The loop draws only after an event, so the first frame cannot be left to it.
    draw_picture();
    SDL_GL_SwapWindow(window);
    SDL_Event event;
    // A failed wait returns 0 and ends the loop just as a quit event does, without another frame.
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
        draw_picture();
        SDL_GL_SwapWindow(window);
    }
    SDL_Quit();
    return 0;
}
