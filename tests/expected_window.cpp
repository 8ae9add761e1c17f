/*
 * Works out by arithmetic the colour each window pixel should have, black around a quadrilateral
 * that runs from blue at its left to red at its right, and compares an image with it. An empty
 * result means a match; otherwise the text tells of a wrong size or counts the differing pixels.
 */
#include "expected_window.h"

#include <cmath>
#include <cstdlib>

namespace testkit
{

namespace
{

// The quadrilateral spans -0.75..0.75 in normalised device coordinates, that
// is the middle three quarters of the window along each axis.
constexpr int quad_left = window_width / 8;
// Right and bottom are exclusive: at 640 x 480, columns 80 to 559 and rows 60 to 419 are inside.
constexpr int quad_right = window_width - window_width / 8;
constexpr int quad_top = window_height / 8;
constexpr int quad_bottom = window_height - window_height / 8;

bool close_enough(const Rgb& a, const Rgb& b)
{
    return std::abs(a.red - b.red) <= colour_tolerance &&
           std::abs(a.green - b.green) <= colour_tolerance &&
           std::abs(a.blue - b.blue) <= colour_tolerance;
}

} // namespace

Rgb expected_pixel(int x, int y)
{
    if (x < quad_left || x >= quad_right || y < quad_top || y >= quad_bottom) {
        return {0, 0, 0};
    }
    // Colours are interpolated at pixel centres.
    const double share = (x + 0.5 - quad_left) / (quad_right - quad_left);
    // At width 640, column 80 has share 0.5 / 480, which rounds to red 0, blue 255; column 559
    // gives red 255, blue 0.
    const int red = static_cast<int>(std::lround(255 * share));
    return {red, 0, 255 - red};
}

std::string picture_differences(const Image& image, int reported)
{
    if (image.width != window_width || image.height != window_height) {
        return "the image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", expected " + std::to_string(window_width) + " x " +
               std::to_string(window_height);
    }
    std::string first;
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb expected = expected_pixel(x, y);
            const Rgb observed = image.at(x, y);
            if (close_enough(expected, observed)) {
                continue;
            }
            // Every mismatch is counted, but only the first `reported`, row by row, are described.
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

} // namespace testkit
