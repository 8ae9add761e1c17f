// picture_check IMAGE.png
//
// Compares a picture of the program's 640 x 480 drawing area, taken by a test
// that is not written in C++ (the web page's, say), with the expected picture
// and tolerance that every other test uses. Prints the differences and exits
// with status 1 when they differ, 0 when they match, 2 when it cannot read the
// picture.

#include "expected_window.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE.png\n", argv[0]);
        return 2;
    }
    try {
        const std::string differences = testkit::picture_differences(testkit::load_png(argv[1]));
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
