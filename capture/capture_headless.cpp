// capture_headless OUTPUT.png PROGRAM [ARGUMENT...]
//
// Runs PROGRAM in a private virtual X display, saves what its window shows as
// OUTPUT.png once the window shows the expected picture (or, failing that,
// whatever it shows after a while), closes the window as a window manager
// does, and exits with the program's exit status. The program's own output is
// passed on once it has ended.
//
// Exit status: the program's; 3 when its window did not show the expected
// picture (what it showed is still saved), and 4 when no window with the
// program's title showed at all (the program ended first, or it had not shown
// one after 30 s and was stopped), whatever the program returned.

#include "child_process.h"
#include "expected_window.h"
#include "x_client.h"
#include "xvfb.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace
{

constexpr int wrong_picture_status = 3;
constexpr int no_window_status = 4;

} // namespace

int main(int argc, char** argv)
{
    using namespace window_kit;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::vector<std::string> arguments(argv + 3, argv + argc);
    try {
        const Xvfb server;
        const TemporaryDirectory directory;
        XClient client(server.display());
        // The private display only: no Wayland compositor, and a runtime
        // folder without one's socket (SDL 3, under the SDL 1.2 runtime of
        // later Debian releases, tries Wayland first and finds it there).
        const Environment environment = {{"DISPLAY", server.display()},
                                         {"WAYLAND_DISPLAY", std::nullopt},
                                         {"XDG_RUNTIME_DIR", directory.path()}};
        ChildProcess program(argv[2], arguments, environment, directory.path(), "program");
        const auto finish = [&](std::optional<int> status) {
            std::cout << program.standard_output() << std::flush;
            std::cerr << program.standard_error() << std::flush;
            return status.value_or(1);
        };

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Observed observed;
        WindowId window = 0;
        bool nudged = false;
        while (!(observed.frame && observed.differences.empty())) {
            if (!program.running() || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            window = client.find_window(window_title, 1s);
            if (window == 0) {
                continue;
            }
            observed = watch_for_picture(client, window, 2s);
            // Nothing is drawn before the first event: if none came, moving
            // the pointer within the window makes some. It is moved twice, to
            // two places, since a move to where it already is makes none.
            if (!observed.differences.empty() && !nudged) {
                client.move_pointer(window, window_width / 4, window_height / 4);
                client.move_pointer(window, window_width / 2, window_height / 2);
                nudged = true;
            }
        }
        if (!observed.frame) {
            const bool stopped = program.running();
            if (stopped) {
                program.stop();
            }
            const std::optional<int> status = program.wait(0ms);
            finish(status);
            const std::string why = stopped ? "none showed within 30 s, and the program was stopped"
                                            : "the program ended first, with status " +
                                                  std::to_string(status.value_or(1));
            std::fprintf(stderr, "capture_headless: no window titled \"%s\" showed: %s\n",
                         window_title.c_str(), why.c_str());
            return no_window_status;
        }
        save_png(*observed.frame, output);
        client.request_close(window);
        auto status = program.wait(20s);
        if (!status) {
            std::fprintf(stderr, "capture_headless: the program did not end when its window "
                                 "was closed\n");
            program.stop();
        }
        const int exit_status = finish(status);
        if (!observed.differences.empty()) {
            std::fprintf(stderr,
                         "capture_headless: the window did not show the expected picture "
                         "(saved as %s): %s\n",
                         output.c_str(), observed.differences.c_str());
            return wrong_picture_status;
        }
        return exit_status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "capture_headless: %s\n", error.what());
        return 1;
    }
}
