// The picture as the program ships it, for the benchmark's peers: small
// programs of other toolkits that draw it on every event, so that the
// program's figures can be read against theirs. Each peer takes the
// window's width and height as its two arguments.
#pragma once

#include <GL/gl.h>

#include <cstdlib>

inline void draw_picture()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor3ub(0, 0, 255);
    glVertex2d(-0.75, -0.75);
    glVertex2d(-0.75, 0.75);
    glColor3ub(255, 0, 0);
    glVertex2d(0.75, 0.75);
    glVertex2d(0.75, -0.75);
    glEnd();
    glFlush();
}

// The window's size from the arguments; 640 x 480 without them.
inline void window_size(int argc, char** argv, int& width, int& height)
{
    width = argc > 2 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 640;
    height = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 480;
}
