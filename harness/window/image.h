// An RGB picture read back from a window, and saving it as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace window_kit
{

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

std::string to_string(const Rgb& colour);

struct Image {
    int width = 0;
    int height = 0;
    // Rows from the top, three bytes (red, green, blue) a pixel.
    std::vector<std::uint8_t> bytes;

    Rgb at(int x, int y) const;
    // The part of the image from (x, y), `width` x `height`, which must lie inside it.
    Image crop(int x, int y, int width, int height) const;
};

// Writes `image` to `path` as an 8-bit RGB PNG; throws std::runtime_error on failure.
void save_png(const Image& image, const std::string& path);
// Reads a PNG of any colour type as 8-bit RGB (alpha dropped, as on a black
// page); throws std::runtime_error on failure.
Image load_png(const std::string& path);

} // namespace window_kit
