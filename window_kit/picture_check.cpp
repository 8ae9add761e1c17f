// picture_check [--scaled | --scale N] [--region LEFT,TOP,WIDTH,HEIGHT] IMAGE.png
//
// Compares a picture of the program's 640 x 480 drawing area, taken by a test
// that is not written in C++ (the web page's, say), with the expected picture
// and tolerance that every other test uses. With --scaled, the picture may be
// of any size, showing the drawing area scaled to fit (a canvas that a phone
// shows smaller, at three device pixels to the CSS pixel, say), and only where
// the quadrilateral lies is compared. With --scale N, the picture is N times
// the drawing area's size in each direction and must be the expected picture
// drawn at that resolution, pixel for pixel (a page's canvas at N device
// pixels to the CSS pixel). With --region, only that part of the
// image is (the canvas, cut from a screenshot of a browser's whole view).
// Prints the differences and exits with status 1 when they differ, 0 when
// they match, 2 when it cannot read the picture.
//
// picture_check --title prints the window's expected title,
// picture_check --keys-that-end the keys that end the program, and
// picture_check --drawing-calls the GL calls that draw the picture, one a
// line, so that tests and pages in other languages take them from the same
// place.

#include "expected_window.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// "LEFT,TOP,WIDTH,HEIGHT" into the part of `image` it names, which must lie
// inside it.
window_kit::Image region_of(const window_kit::Image& image, const std::string& region)
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    char commas[3] = {};
    std::istringstream in(region);
    in >> left >> commas[0] >> top >> commas[1] >> width >> commas[2] >> height;
    const bool read =
        in && (in >> std::ws).eof() && commas[0] == ',' && commas[1] == ',' && commas[2] == ',';
    if (!read || left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > image.width ||
        top + height > image.height) {
        throw std::runtime_error("the region " + region + " is not inside the " +
                                 std::to_string(image.width) + " x " +
                                 std::to_string(image.height) + " image");
    }
    return image.crop(left, top, width, height);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"--title"}) {
        std::printf("%s\n", window_kit::window_title.c_str());
        return 0;
    }
    if (arguments == std::vector<std::string>{"--keys-that-end"}) {
        for (const std::string& key : window_kit::keys_that_end_the_program) {
            std::printf("%s\n", key.c_str());
        }
        return 0;
    }
    if (arguments == std::vector<std::string>{"--drawing-calls"}) {
        for (const std::string& call : window_kit::expected_drawing_calls()) {
            std::printf("%s\n", call.c_str());
        }
        return 0;
    }
    bool scaled = false;
    int scale = 1;
    std::string region;
    while (arguments.size() > 1 && (arguments[0] == "--scaled" || arguments[0] == "--scale" ||
                                    arguments[0] == "--region")) {
        if (arguments[0] == "--scaled") {
            scaled = true;
            arguments.erase(arguments.begin());
        } else if (arguments.size() > 2 && arguments[0] == "--scale") {
            char* end = nullptr;
            const long value = std::strtol(arguments[1].c_str(), &end, 10);
            scale = *end == '\0' && value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
            arguments.erase(arguments.begin(), arguments.begin() + 2);
        } else if (arguments.size() > 2) {
            region = arguments[1];
            arguments.erase(arguments.begin(), arguments.begin() + 2);
        } else {
            break;
        }
    }
    if (arguments.size() != 1 || scale < 1) {
        std::fprintf(stderr,
                     "usage: %s [--scaled | --scale N] [--region LEFT,TOP,WIDTH,HEIGHT] IMAGE.png\n"
                     "       %s --title | --keys-that-end | --drawing-calls\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        window_kit::Image image = window_kit::load_png(arguments[0]);
        if (!region.empty()) {
            image = region_of(image, region);
        }
        const std::string differences = scaled ? window_kit::scaled_picture_differences(image)
                                               : window_kit::picture_differences(image, 10, scale);
        if (differences.empty()) {
            return 0;
        }
        std::printf("%s\n", differences.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "picture_check: %s\n", error.what());
        return 2;
    }
}
