// End-to-end tests of the program speaking Wayland natively
// (SDL_VIDEODRIVER=wayland) on a private, headless sway: a tiling compositor,
// which gives the window the whole output. Only the SDL-2-based runtime has a
// Wayland driver; the classic one must say so and fail.

#include "call_log_reader.h"
#include "expected_window.h"
#include "square_run.h"
#include "test_support.h"

#include "SDL.h"

#include <gtest/gtest.h>

using namespace window_kit;
using namespace run_kit;
using namespace testkit;

namespace
{

// Waits for the program's first frames (sway configures the window, which
// the program gets as events) and returns the settled log.
CallLog first_frames(const SquareRun& run)
{
    run.wait_for([](const CallLog& log) { return !log.events.empty(); });
    return run.settle();
}

} // namespace

// Sway sets no fixed size: it tiles the window to the output, and the
// runtime scales the picture up to fit, centred, keeping 4:3.
TEST(Wayland, ShowsThePictureScaledToTheTiledWindowUnderItsTitle)
{
    SquareRun run;
    const CallLog log = first_frames(run);
    ASSERT_FALSE(log.events.empty()) << "nothing was drawn" << evidence(run);
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_EQ(log.startup, startup_calls) << evidence(run);

    const std::string tree = run.desktop().sway_message({"-t", "get_tree"});
    // The title as a JSON string: its quotation marks escaped.
    std::string name = R"("name": ")";
    for (const char c : window_title) {
        name += c == '"' ? std::string(R"(\")") : std::string(1, c);
    }
    name += '"';
    EXPECT_NE(tree.find(name), std::string::npos)
        << "no window titled " << window_title << " in sway's tree:\n"
        << tree;

    const auto screen = run.desktop().screenshot();
    ASSERT_TRUE(screen.has_value()) << evidence(run);
    // Debian 12's runtime scales the picture up to fit the window; Debian
    // 13's shows it at its own size, centred, black around it.
    const int left = (screen->width - window_width) / 2;
    const int top = (screen->height - window_height) / 2;
    const Image middle_part = screen->crop(left, top, window_width, window_height);
    const std::string centred = picture_differences(middle_part);
    if (!centred.empty()) {
        EXPECT_EQ(scaled_picture_differences(*screen), "")
            << "neither scaled to fit nor centred at its own size (" << centred << ")"
            << evidence(run);
    }
    if (HasFailure()) {
        const std::string path = run.artifact_path(test_name());
        save_png(*screen, path);
        ADD_FAILURE() << "the screen is saved as " << path;
    }
}

TEST(Wayland, KeysFromAVirtualKeyboardGiveOneFrameEach)
{
    SquareRun run;
    const size_t before = first_frames(run).events.size();
    // The keys that description.json says draw and nothing more; pauses let
    // the program take the new keyboard before its keys come.
    const std::vector<std::string> drawing_keys = keys_that("draws");
    if (drawing_keys.empty()) {
        GTEST_SKIP() << "description.json has no key that only draws";
    }
    std::vector<std::string> typed = {"-s", "300"};
    std::vector<unsigned> expected;
    for (const std::string& key : drawing_keys) {
        typed.insert(typed.end(), {"-k", key, "-s", "300"});
        expected.insert(expected.end(), {SDL_KEYDOWN, SDL_KEYUP});
    }
    run.desktop().type(typed);
    const CallLog log = run.settle();
    std::vector<unsigned> keys;
    for (size_t i = before; i < log.events.size(); ++i) {
        if (log.events[i] == SDL_KEYDOWN || log.events[i] == SDL_KEYUP) {
            keys.push_back(log.events[i]);
        }
    }
    EXPECT_EQ(keys, expected) << evidence(run);
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_TRUE(log.after_loop.empty()) << evidence(run);
    EXPECT_TRUE(run.program().running()) << evidence(run);
}

// Sway's own close, as from its keyboard shortcut or a taskbar.
TEST(Wayland, TheCompositorsCloseEndsTheProgramWithTheQuitFrame)
{
    SquareRun run;
    ASSERT_FALSE(first_frames(run).events.empty()) << evidence(run);
    run.desktop().sway_message({"kill"});
    expect_clean_end(run, run.program().wait(20s));
}

TEST(ClassicRuntimeOnWayland, FailsAtStartUpWithOneLine)
{
    SquareRun run;
    const auto status = run.program().wait(20s);
    EXPECT_EQ(status, std::optional<int>(1)) << describe_status(status) << evidence(run);
    EXPECT_EQ(run.program().standard_error(),
              "SDL_Init failed: No available video device (DISPLAY=\"\")\n");
    EXPECT_EQ(run.log().startup, std::vector<std::string>{"SDL_Init(0x20) = -1"}) << evidence(run);
}
