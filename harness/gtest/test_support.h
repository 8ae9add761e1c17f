// Small helpers that the GoogleTest suites share.
#pragma once

#include "call_log_reader.h"
#include "expected_window.h"
#include "square_run.h"
#include "x_client.h"

#include "SDL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testkit
{

using namespace std::chrono_literals;

// The running test's name, fit for a file name: "Suite.Name", '/' as '_'.
inline std::string test_name()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

inline void press_key(window_kit::XClient& client, const char* key)
{
    client.key(key, true);
    client.key(key, false);
}

inline void click(window_kit::XClient& client, unsigned int button)
{
    client.button(button, true);
    client.button(button, false);
}

// Real input through XTest, and the event types it must reach the program as,
// in order (other events, such as focus changes, may come in between).
struct InputCase {
    std::string name;
    std::function<void(window_kit::XClient&, window_kit::WindowId)> send;
    std::vector<unsigned> events;
};

// Names the case in test listings instead of its bytes.
inline void PrintTo(const InputCase& input, std::ostream* out)
{
    *out << input.name;
}

// Pointer motion and buttons (the wheel too), and the keys that
// description.json says draw a frame and nothing more, each pressed and
// released.
inline const std::vector<InputCase>& input_cases()
{
    static const std::vector<InputCase> cases = [] {
        std::vector<InputCase> all = {
            {"PointerMotion",
             [](window_kit::XClient& client, window_kit::WindowId window) {
                 client.move_pointer(window, window_kit::window_width / 6,
                                     window_kit::window_height / 5);
                 client.move_pointer(window, window_kit::window_width * 4 / 5,
                                     window_kit::window_height * 5 / 6);
             },
             {SDL_MOUSEMOTION, SDL_MOUSEMOTION}},
            {"LeftButton",
             [](window_kit::XClient& client, window_kit::WindowId) { click(client, 1); },
             {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}},
            {"RightButton",
             [](window_kit::XClient& client, window_kit::WindowId) { click(client, 3); },
             {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}},
            {"WheelUp",
             [](window_kit::XClient& client, window_kit::WindowId) { click(client, 4); },
             {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}},
        };
        for (const std::string& key : window_kit::keys_that("draws")) {
            all.push_back({"Key_" + key,
                           [key](window_kit::XClient& client, window_kit::WindowId) {
                               press_key(client, key.c_str());
                           },
                           {SDL_KEYDOWN, SDL_KEYUP}});
        }
        return all;
    }();
    return cases;
}

// Whether the program runs on one of the SDL-2-based runtimes (the default
// one, and sdl12-compat built with our patches), not on SDL 1.2.15.
inline bool runs_on_sdl2(run_kit::SquareRun& run)
{
    const auto mapped = window_kit::mapped_files(run.program().pid());
    return std::any_of(mapped.begin(), mapped.end(), [](const std::string& file) {
        return file.find("libSDL2") != std::string::npos;
    });
}

// The window's title in _NET_WM_NAME, as UTF-8, and its fixed size, the
// description's, with minimum and maximum size hints that keep it so.
inline void expect_title_and_fixed_size(window_kit::XClient& client, window_kit::WindowId window)
{
    const auto name = client.property(window, "_NET_WM_NAME");
    ASSERT_TRUE(name.has_value()) << "the window has no _NET_WM_NAME";
    EXPECT_EQ(name->second, "UTF8_STRING");
    EXPECT_EQ(name->first, window_kit::window_title);

    EXPECT_EQ(client.size(window),
              std::make_pair(window_kit::window_width, window_kit::window_height));
    const window_kit::SizeHints hints = client.size_hints(window);
    const auto size =
        std::make_optional(std::make_pair(window_kit::window_width, window_kit::window_height));
    EXPECT_EQ(hints.minimum, size) << "the window can be made smaller";
    EXPECT_EQ(hints.maximum, size) << "the window can be made larger";
}

// Where the run was and what it logged and printed, for the message of a
// failed assertion.
// A long log (a flood of events) is cut to its last lines.
inline std::string evidence(const run_kit::SquareRun& run)
{
    std::string log = run_kit::numbered(run.log_text());
    constexpr long kept = 200;
    if (const long lines = std::count(log.begin(), log.end(), '\n'); lines > kept) {
        size_t start = 0;
        for (long skipped = 0; skipped < lines - kept; ++skipped) {
            start = log.find('\n', start) + 1;
        }
        log = "(the last " + std::to_string(kept) + " of " + std::to_string(lines) + " lines)\n" +
              log.substr(start);
    }
    return "\nrun " + run.description() + "\ncall log:\n" + log + "stderr:\n" +
           const_cast<run_kit::SquareRun&>(run).program().standard_error();
}

// Checks the end of a good run, however it was asked to end: the quit event's
// own frame, SDL_Quit, exit status 0, and nothing printed.
inline void expect_clean_end(run_kit::SquareRun& run, std::optional<int> status)
{
    EXPECT_EQ(status, std::optional<int>(0))
        << window_kit::describe_status(status) << evidence(run);
    const run_kit::CallLog log = run.log();
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_EQ(log.startup, run_kit::startup_calls) << evidence(run);
    ASSERT_FALSE(log.events.empty()) << evidence(run);
    EXPECT_EQ(log.events.back(), SDL_QUIT)
        << "the last frame follows the quit event" << evidence(run);
    EXPECT_EQ(log.after_loop, std::vector<std::string>{"SDL_Quit()"}) << evidence(run);
    EXPECT_EQ(run.program().standard_output(), "");
    EXPECT_EQ(run.program().standard_error(), "");
}

// Closes the window as a window manager does and checks the end of the run.
inline void expect_clean_close(run_kit::SquareRun& run)
{
    expect_clean_end(run, run.close());
}

} // namespace testkit
