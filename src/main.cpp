// The program: opens an OpenGL window with SDL 1.2 and draws its picture in
// it, once for every event SDL delivers; closing the window ends it with exit
// status 0. What its window must be and show is written down apart from it,
// for the tests, in description.json.

#include "SDL.h"
#include "SDL_opengl.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// UTF-8: the e-acute is the two bytes 0xC3 0xA9.
constexpr char window_title[] = "Un joli \"carr\xC3\xA9\"";
constexpr int window_width = 640;
constexpr int window_height = 480;
constexpr int window_bits_per_pixel = 32;

constexpr GLubyte left_colour[] = {0, 0, 255};
constexpr GLubyte right_colour[] = {255, 0, 0};
constexpr GLdouble half_size = 0.75;

// The video drivers SDL falls back on when no display answers, which show no
// window: SDL 2's and SDL 1.2's stand-ins (sdl12-compat runs on SDL 2), and
// SDL 1.2's text-mode ones, which cannot show OpenGL anyway.
constexpr const char* unseen_drivers[] = {"offscreen", "dummy", "evdev", "aalib", "caca"};

} // namespace

int main(int argc, char** argv)
{
    // The program takes no options.
    static_cast<void>(argc);
    static_cast<void>(argv);

    // Without a display, SDL starts on a driver that shows nothing, and the
    // program would wait unseen for events that never come. Unless the user
    // asked for that driver, it names the display it could not open and
    // stops; a driver named in SDL_VIDEODRIVER is the user's to keep.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        display = "";
    }
    const char* const asked_driver = std::getenv("SDL_VIDEODRIVER");
    const bool driver_asked = asked_driver != nullptr && *asked_driver != '\0';
#ifndef _WIN32
    // SDL 1.2's libcaca driver (on Unix) takes the terminal over as SDL
    // starts, before the program can see which driver it is: told to draw
    // nowhere, it stays quiet. A CACA_DRIVER of the user's own is kept.
    if (!driver_asked) {
        setenv("CACA_DRIVER", "null", 0);
    }
#endif
    // Xlib converts the UTF-8 title for the window manager in the process's
    // character type, and the C locale's holds only Latin-1: any other title
    // would get no _NET_WM_NAME. A fixed UTF-8 one reads no environment
    // variable; where the system lacks it, the title is as before.
    static_cast<void>(std::setlocale(LC_CTYPE, "C.UTF-8"));
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init failed: %s (DISPLAY=\"%s\")\n", SDL_GetError(), display);
        return 1;
    }
    // Left empty where SDL names none.
    char driver[32] = "";
    static_cast<void>(SDL_VideoDriverName(driver, sizeof driver));
    for (const char* unseen : unseen_drivers) {
        if (!driver_asked && std::strcmp(driver, unseen) == 0) {
            std::fprintf(stderr,
                         "No display: cannot open DISPLAY=\"%s\"; SDL fell back on its \"%s\" "
                         "video driver, which shows nothing\n",
                         display, driver);
            SDL_Quit();
            return 1;
        }
    }
    SDL_WM_SetCaption(window_title, nullptr);
    // No GL attributes are requested: SDL's defaults give a double-buffered
    // context. Without SDL_RESIZABLE the window keeps its size.
    if (SDL_SetVideoMode(window_width, window_height, window_bits_per_pixel, SDL_OPENGL) ==
        nullptr) {
        std::fprintf(stderr, "SDL_SetVideoMode failed: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    // Some runtimes send no event when the window first shows, and a loop
    // that draws only for events would leave it black until the user moves
    // the pointer: the program queues itself one exposure, which draws the
    // first frame. Where the runtime sends its own, one more frame is drawn.
    // The push fails only when SDL's queue is full, and then events are
    // waiting to be drawn for anyway.
    SDL_Event event{};
    event.type = SDL_VIDEOEXPOSE;
    static_cast<void>(SDL_PushEvent(&event));

    bool running = true;
    while (running) {
        // SDL 1.2 runtimes report a failed wait as 0 or as -1. Either way the
        // event record was not filled in and must not be read.
        if (SDL_WaitEvent(&event) != 1) {
            std::fprintf(stderr, "SDL_WaitEvent failed: %s\n", SDL_GetError());
            SDL_Quit();
            return 1;
        }
        // The frame is still drawn on the quit event; the loop ends after it.
        if (event.type == SDL_QUIT) {
            running = false;
        }

        // No GL state is set but what start-up sets: a new context's defaults
        // give identity matrices (so the coordinates below are in normalised
        // device coordinates), smooth shading, no lighting, no face culling
        // and, unless start-up sets another, a black clear colour.
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glColor3ub(left_colour[0], left_colour[1], left_colour[2]);
        glVertex2d(-half_size, -half_size);
        glVertex2d(-half_size, half_size);
        glColor3ub(right_colour[0], right_colour[1], right_colour[2]);
        glVertex2d(half_size, half_size);
        glVertex2d(half_size, -half_size);
        glEnd();
        glFlush();
        SDL_GL_SwapBuffers();
    }

    SDL_Quit();
    return 0;
}
