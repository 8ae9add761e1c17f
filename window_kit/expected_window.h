// What the program's window must be and show, written out independently of
// the program (but its title, program_title.h, which is the program's own),
// for the tests and for the headless capture.
#pragma once

#include "image.h"
#include "program_title.h"
#include "x_client.h"

#include <chrono>
#include <optional>
#include <vector>

#include <string>

namespace window_kit
{

constexpr int window_width = 640;
constexpr int window_height = 480;

// The keys that end the program, as X names their key symbols ("Escape",
// "q"): none. Only closing the window (or SIGINT, SIGTERM) ends it, and every
// other input is one frame, nothing more. A program that a key ends names the
// key here: the tests then expect that key to end it, with status 0, and no
// longer send it as an input that must not.
inline const std::vector<std::string> keys_that_end_the_program = {};

// Allowed difference per channel between an observed and an expected pixel.
constexpr int colour_tolerance = 3;

// Whether two colours differ by no more than the tolerance in any channel.
bool close_enough(const Rgb& a, const Rgb& b);

// The expected colour of pixel (x, y), counted from the window's top left:
// black outside the quadrilateral x 80..559, y 60..419; inside it, blue at the
// left edge turning evenly into red at the right, the same down every column.
// At `scale` pixels to the window's pixel (a web page's drawing buffer at two
// device pixels to the CSS pixel, say), the same picture at that resolution:
// its edges as sharp, its shading as even.
Rgb expected_pixel(int x, int y, int scale = 1);

// The GL calls that draw the picture, in order, as the call log writes them:
// a frame is glClear(GL_COLOR_BUFFER_BIT), these, glFlush() and the swap.
std::vector<std::string> expected_drawing_calls();

// Compares a whole window image (`scale` times the window's size) with the
// expected picture. Empty when every pixel is within the tolerance; otherwise
// the number of wrong pixels and the first of them as
// "at (x,y) expected (r,g,b) observed (r,g,b)".
std::string picture_differences(const Image& image, int reported = 10, int scale = 1);

// The smallest box around every pixel that is not black (within the
// tolerance), right and bottom exclusive; all zero when the image is black.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
Box lit_area(const Image& image);

// Where the quadrilateral should be when a window of `width` x `height`
// shows the picture scaled up to fit, centred, with its 4:3 proportions kept,
// as the SDL-2-based runtime shows it in a window larger than it asked for.
Box scaled_quadrilateral(int width, int height);
// Compares a whole window image with that scaled picture's extent: empty when
// the lit area lies within `slack` pixels of scaled_quadrilateral() on every
// side; otherwise where it is and where it should be.
std::string scaled_picture_differences(const Image& image, int slack = 2);

// What a window showed while it was watched for the expected picture: the last
// frame read, and its differences from the picture (empty once it matched).
struct Observed {
    std::optional<Image> frame;
    std::string differences;
};
Observed watch_for_picture(XClient& client, WindowId window, std::chrono::milliseconds timeout);

} // namespace window_kit
