// picture_check [--scaled] IMAGE.png
//
// Compares a picture of the program's 640 x 480 drawing area, taken by a test
// that is not written in C++ (the web page's, say), with the expected picture
// and tolerance that every other test uses. With --scaled, the picture may be
// of any size, showing the drawing area scaled to fit (a canvas that a phone
// shows smaller, at three device pixels to the CSS pixel, say), and only where
// the quadrilateral lies is compared. Prints the differences and exits with
// status 1 when they differ, 0 when they match, 2 when it cannot read the
// picture.

#include "expected_window.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    const bool scaled = argc == 3 && std::string(argv[1]) == "--scaled";
    if (argc != 2 && !scaled) {
        std::fprintf(stderr, "usage: %s [--scaled] IMAGE.png\n", argv[0]);
        return 2;
    }
    try {
        const testkit::Image image = testkit::load_png(argv[argc - 1]);
        const std::string differences = scaled ? testkit::scaled_picture_differences(image)
                                               : testkit::picture_differences(image);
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
