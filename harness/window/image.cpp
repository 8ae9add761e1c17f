/*
 * Holds pixels as tightly packed RGB bytes, rows from the top, and moves them to and from PNG
 * files through libpng. Reading a pixel, cropping and both PNG functions rely on `bytes` holding
 * exactly width x height x 3 values. Writing uses libpng's row-by-row interface, reading its
 * simplified one.
 */
#include "image.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace window_kit
{

std::string to_string(const Rgb& colour)
{
    return "(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue) + ")";
}

// The caller must keep x and y inside the image; nothing is checked here. In an image 4 wide,
// pixel (1,2) starts at byte (2 * 4 + 1) * 3 = 27.
Rgb Image::at(int x, int y) const
{
    const auto offset =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {bytes[offset], bytes[offset + 1], bytes[offset + 2]};
}

Image Image::crop(int x, int y, int crop_width, int crop_height) const
{
    Image part{crop_width, crop_height, {}};
    part.bytes.reserve(static_cast<size_t>(crop_width) * static_cast<size_t>(crop_height) * 3);
    for (int row = y; row < y + crop_height; ++row) {
        // Steps by the full image's width, while only the crop's width is copied from each row.
        const auto start = bytes.begin() + (static_cast<long>(row) * width + x) * 3;
        part.bytes.insert(part.bytes.end(), start, start + static_cast<long>(crop_width) * 3);
    }
    return part;
}

void save_png(const Image& image, const std::string& path)
{
    // The unique_ptr closes the file on every way out, the throws included.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // `info` is null if either creation failed, so one test covers both and keeps setjmp away from
    // a null `png`.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by longjmp to here; no C++ object lives in between.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) { // NOLINT(cert-err52-cpp)
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path + " as PNG");
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.bytes.data() +
                               static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

Image load_png(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path + " as PNG: " + png.message);
    }
    // Set before PNG_IMAGE_SIZE, which works from the format; libpng converts other colour types
    // to it.
    png.format = PNG_FORMAT_RGB;
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    // The new bytes are zero, and with no background given libpng blends transparent pixels onto
    // what the buffer holds, hence onto black.
    image.bytes.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.bytes.data(), 0, nullptr) == 0) {
        // Copied before the image is freed, so that the message can still be used in the
        // exception.
        const std::string why = png.message;
        png_image_free(&png);
        throw std::runtime_error("cannot decode " + path + ": " + why);
    }
    return image;
}

} // namespace window_kit
