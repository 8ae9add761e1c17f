// picture_check [--picture NAME] [--scaled | --scale N] [--region LEFT,TOP,WIDTH,HEIGHT] IMAGE.png
//
// Compares a picture of the program's drawing area, taken by a test that is
// not written in C++ (the web page's, say), with a picture of description.json
// (its first, or NAME) and the tolerance that every other test uses. With
// --scaled, the picture may be of any size, showing the drawing area scaled
// to fit (a canvas that a phone shows smaller, at three device pixels to the
// CSS pixel, say), its edges blurred, its outermost pixels (which the
// page may share) not compared. With --scale N, the picture is N times
// the drawing area's size in each direction and must be the expected picture
// drawn at that resolution, pixel for pixel (a page's canvas at N device
// pixels to the CSS pixel). With --region, only that part of the
// image is (the canvas, cut from a screenshot of a browser's whole view).
// Prints the differences and exits with status 1 when they differ, 0 when
// they match, 2 when it cannot read the picture.
//
// picture_check --description prints the description as JSON, with what
// the build makes of it: the window's title and size, the test screens' size,
// the start-up calls, the pictures' frames and the keys; so that tests and
// pages in other languages take it from the same place.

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

// `text` as a JSON string.
std::string json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items) {
        out += (out.size() > 1 ? ", " : "") + json(item);
    }
    return out + "]";
}

std::string description_json()
{
    using namespace window_kit;
    std::string pictures;
    for (const description::Picture& picture : description::pictures) {
        pictures +=
            (pictures.empty() ? "" : ",\n    ") + json(picture.name) + ": " + json(picture.calls);
    }
    std::string keys;
    for (const description::Key& key : description::keys) {
        std::string moves;
        for (const auto& [from, to] : key.moves) {
            moves += (moves.empty() ? "" : ", ") + json(from) + ": " + json(to);
        }
        keys += (keys.empty() ? "" : ",\n    ") + json(key.name) + ": " +
                (key.effect == "changes" ? "{" + moves + "}" : json(key.effect));
    }
    return "{\n  \"title\": " + json(window_title) +
           ",\n  \"width\": " + std::to_string(window_width) +
           ",\n  \"height\": " + std::to_string(window_height) + ",\n  \"screen\": [" +
           std::to_string(screen_width) + ", " + std::to_string(screen_height) +
           "],\n  \"startup\": " + json(description::startup) + ",\n  \"pictures\": {\n    " +
           pictures + "\n  },\n  \"keys\": {" + (keys.empty() ? "" : "\n    " + keys + "\n  ") +
           "}\n}";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"--description"}) {
        std::printf("%s\n", description_json().c_str());
        return 0;
    }
    bool scaled = false;
    int scale = 1;
    std::string region;
    std::string picture = window_kit::first_picture();
    while (arguments.size() > 1 && (arguments[0] == "--scaled" || arguments[0] == "--scale" ||
                                    arguments[0] == "--region" || arguments[0] == "--picture")) {
        if (arguments[0] == "--picture" && arguments.size() > 2) {
            picture = arguments[1];
            arguments.erase(arguments.begin(), arguments.begin() + 2);
        } else if (arguments[0] == "--scaled") {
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
                     "usage: %s [--picture NAME] [--scaled | --scale N] [--region "
                     "LEFT,TOP,WIDTH,HEIGHT] IMAGE.png\n"
                     "       %s --description\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        window_kit::Image image = window_kit::load_png(arguments[0]);
        if (!region.empty()) {
            image = region_of(image, region);
        }
        // Scaled to a size of its own, the canvas may end inside a device
        // pixel: the screenshot's outermost pixels may hold the page as well.
        const std::string differences =
            scaled ? window_kit::scaled_picture_differences(image, 2, picture, 1)
                   : window_kit::picture_differences(image, 10, scale, picture);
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
