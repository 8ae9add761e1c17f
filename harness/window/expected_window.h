// What the program's window must be and show, as description.json says (see
// description.h, which reads it), for the tests and for the
// headless capture: its pictures drawn from their calls, the pixels compared,
// and what each key does.
#pragma once

#include "description.h"
#include "image.h"
#include "x_client.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace window_kit
{

// The size of the test screens: room for the window, its frame and a move,
// and never below 1024 x 768, the smallest screen a desktop is made for
// (mutter offers scale 2 only where the screen holds at least 800 x 480
// logical pixels at that scale).
inline const int screen_width = std::max(window_width * 8 / 5, 1024);
inline const int screen_height = std::max(window_height * 8 / 5, 768);

// Allowed difference per channel between an observed and an expected pixel.
constexpr int colour_tolerance = 3;

// Whether two colours differ by no more than the tolerance in any channel.
bool close_enough(const Rgb& a, const Rgb& b);

// The picture shown from the start: the description's first.
const std::string& first_picture();
// A picture's frame calls; throws, naming the description, for a picture it
// does not hold.
const std::vector<std::string>& picture_calls(const std::string& picture);

// The description's keys of an effect ("draws", "ends", "changes"), by their X names.
std::vector<std::string> keys_that(const std::string& effect);
// The picture that `picture` becomes at a press of `key`: itself for a key
// that does not change it.
std::string picture_after_press(const std::string& key, const std::string& picture);

// `picture` drawn at `width` x `height` pixels as GL draws its calls, after
// the start-up's: each pixel's colour where its centre lies, the vertices'
// colours blended across each triangle. A pixel whose centre lies exactly on
// a triangle's edge may be drawn or not, as the GL implementation's rule for
// such ties has it: `image` has them drawn, `untied` as they were before the
// triangle. Throws, naming the description and what it lacks, for a call the
// drawing does not know, or a picture whose pixels would depend on the frame
// before.
struct ExpectedImage {
    Image image;
    Image untied;
};
const ExpectedImage& expected_image(const std::string& picture, int width, int height);

// Compares a whole window image (`scale` times the window's size, a web
// page's drawing buffer at two device pixels to the CSS pixel, say) with
// `picture`. Empty when every pixel is within the tolerance; otherwise the
// number of wrong pixels and the first of them as
// "at (x,y) expected (r,g,b) observed (r,g,b)".
std::string picture_differences(const Image& image, int reported = 10, int scale = 1,
                                const std::string& picture = first_picture());

// Compares an image of any size with `picture` scaled up or down to fit it,
// centred, its proportions kept and black around it, as the SDL-2-based
// runtime shows it in a window larger than it asked for. Within `slack`
// pixels of where the picture changes, a pixel may be any blend of the
// colours there; the outermost `edge` pixels, where a compositor's scaling
// blends the picture with what is around it, are not compared. Empty when it
// matches; otherwise what differs.
std::string scaled_picture_differences(const Image& image, int slack = 2,
                                       const std::string& picture = first_picture(), int edge = 0);

// Compares an image at least the window's size with `picture` at the
// window's size in its top left corner, black around it, as the classic
// runtime shows it in a window larger than it asked for. Empty when it
// matches; otherwise what differs.
std::string cornered_picture_differences(const Image& image,
                                         const std::string& picture = first_picture());

// What a window showed while it was watched for a picture: the last frame
// read, and its differences from the picture (empty once it matched).
struct Observed {
    std::optional<Image> frame;
    std::string differences;
};
Observed watch_for_picture(XClient& client, WindowId window, std::chrono::milliseconds timeout,
                           const std::string& picture = first_picture());

} // namespace window_kit
