/*
 * Builds the expected picture by arithmetic and compares captured images with it in two ways. The
 * strict path checks the image size, then each pixel against expected_pixel(); the scaled path
 * finds the lit box and compares its four edges with a computed rectangle, leaving shading
 * unchecked. Both return an empty string for a match and a readable description otherwise.
 * watch_for_picture() repeats the strict comparison on fresh captures until one matches or time
 * runs out.
 */
#include "expected_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace window_kit
{

namespace
{

// The quadrilateral spans -0.75..0.75 in normalised device coordinates, that
// is the middle three quarters of the window along each axis.
constexpr int quad_left = window_width / 8;
// Right and bottom are exclusive: 640 - 80 = 560 and 480 - 60 = 420, so the quadrilateral is 480
// pixels wide and 360 high.
constexpr int quad_right = window_width - window_width / 8;
constexpr int quad_top = window_height / 8;
constexpr int quad_bottom = window_height - window_height / 8;

} // namespace

bool close_enough(const Rgb& a, const Rgb& b)
{
    return std::abs(a.red - b.red) <= colour_tolerance &&
           std::abs(a.green - b.green) <= colour_tolerance &&
           std::abs(a.blue - b.blue) <= colour_tolerance;
}

Rgb expected_pixel(int x, int y, int scale)
{
    if (x < quad_left * scale || x >= quad_right * scale || y < quad_top * scale ||
        y >= quad_bottom * scale) {
        return {0, 0, 0};
    }
    // Colours are interpolated at pixel centres.
    const double share = (x + 0.5 - quad_left * scale) / ((quad_right - quad_left) * scale);
    // At scale 1, x = 80 gives 255 * 0.5 / 480, which rounds to red 0; x = 320 gives 128, and x =
    // 559 gives 255. Blue is the remainder, so red and blue always add up to 255 and no pixel
    // inside can pass for black in lit_area().
    const int red = static_cast<int>(std::lround(255 * share));
    return {red, 0, 255 - red};
}

std::vector<std::string> expected_drawing_calls()
{
    // GL_QUADS; the colour of each edge before its two vertices.
    return {
        "glBegin(0x7)",
        "glColor3ub(0, 0, 255)",
        "glVertex2d(-0.75, -0.75)",
        "glVertex2d(-0.75, 0.75)",
        "glColor3ub(255, 0, 0)",
        "glVertex2d(0.75, 0.75)",
        "glVertex2d(0.75, -0.75)",
        "glEnd()",
    };
}

Box lit_area(const Image& image)
{
    // Starts inside out, so the first lit pixel sets all four edges through min and max.
    Box box{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (close_enough(image.at(x, y), {0, 0, 0})) {
                continue;
            }
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    // A lit pixel makes right at least 1, so 0 means none was found and the inside-out start value
    // must not escape.
    return box.right == 0 ? Box{} : box;
}

Box scaled_quadrilateral(int width, int height)
{
    // The tighter axis decides. For 1280 x 720 the scale is min(2, 1.5) = 1.5, the side margins
    // are 160 and 0, and the box is x 280..1000, y 90..630, ends exclusive.
    const double scale = std::min(static_cast<double>(width) / window_width,
                                  static_cast<double>(height) / window_height);
    const double x = (width - window_width * scale) / 2;
    const double y = (height - window_height * scale) / 2;
    const auto at = [scale](double origin, int offset) {
        return static_cast<int>(std::lround(origin + offset * scale));
    };
    return {at(x, quad_left), at(y, quad_top), at(x, quad_right), at(y, quad_bottom)};
}

std::string scaled_picture_differences(const Image& image, int slack)
{
    const Box expected = scaled_quadrilateral(image.width, image.height);
    const Box lit = lit_area(image);
    const auto near = [slack](int observed, int wanted) {
        return std::abs(observed - wanted) <= slack;
    };
    if (near(lit.left, expected.left) && near(lit.top, expected.top) &&
        near(lit.right, expected.right) && near(lit.bottom, expected.bottom)) {
        return "";
    }
    // Prints inclusive ends, so an all-black image reads "x 0..-1, y 0..-1".
    const auto describe = [](const Box& box) {
        return "x " + std::to_string(box.left) + ".." + std::to_string(box.right - 1) + ", y " +
               std::to_string(box.top) + ".." + std::to_string(box.bottom - 1);
    };
    return "in a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " window the lit area is " + describe(lit) + ", expected " + describe(expected) +
           " within " + std::to_string(slack) + " pixels";
}

std::string picture_differences(const Image& image, int reported, int scale)
{
    if (image.width != window_width * scale || image.height != window_height * scale) {
        return "the image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", expected " + std::to_string(window_width * scale) +
               " x " + std::to_string(window_height * scale);
    }
    std::string first;
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb expected = expected_pixel(x, y, scale);
            const Rgb observed = image.at(x, y);
            if (close_enough(expected, observed)) {
                continue;
            }
            // Counting goes on past the reporting limit, so the total stays exact while the
            // message stays short.
            if (++wrong <= reported) {
                first += "\n  at (" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                         to_string(expected) + " observed " + to_string(observed);
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    return std::to_string(wrong) + " of " + std::to_string(image.width * image.height) +
           " pixels differ by more than " + std::to_string(colour_tolerance) +
           "/255 in a channel; the first:" + first;
}

Observed watch_for_picture(XClient& client, WindowId window, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // This text survives only if no capture succeeds; a later failed capture keeps the previous
    // frame and its differences.
    Observed observed{std::nullopt, "the window could not be read"};
    for (;;) {
        if (auto image = client.capture(window)) {
            observed.frame = std::move(image);
            observed.differences = picture_differences(*observed.frame);
            if (observed.differences.empty()) {
                return observed;
            }
        }
        // Checked after the capture, so even a zero timeout gets one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            return observed;
        }
        std::this_thread::sleep_for(50ms);
    }
}

} // namespace window_kit
