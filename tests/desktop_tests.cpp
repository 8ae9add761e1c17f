// End-to-end tests of what only a desktop shows: the program's window under a
// real window manager ($SQUARE_DESKTOP names the desktop; see desktop.h),
// framed, closed from the window manager, asked to grow, covered, moved and
// focused. What each desktop does with each request is its row of
// harness/desktops/desktops.json. Each gives its events one complete frame each and
// leaves the exact picture.

#include "call_log_reader.h"
#include "expected_window.h"
#include "square_run.h"
#include "test_support.h"

#include "SDL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace window_kit;
using namespace run_kit;
using namespace testkit;

namespace
{

// A window the desktop has mapped and drawn: found, and showing the picture.
WindowId shown_window(SquareRun& run)
{
    const WindowId window = run.window();
    if (window != 0) {
        // Some desktops send no event at all when the window maps; a pointer
        // motion into it gives the first frame.
        run.client().move_pointer(window, window_width / 2, window_height / 2);
        run.settle();
    }
    return window;
}

size_t count(const CallLog& log, size_t from, unsigned type)
{
    return static_cast<size_t>(
        std::count(log.events.begin() + static_cast<long>(from), log.events.end(), type));
}

// Every event since the log had `from` events got its frame, the program is
// still running, and the window still shows the picture at its own size.
void expect_redrawn_and_intact(SquareRun& run, WindowId window, const std::string& name)
{
    const CallLog log = run.settle();
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_TRUE(log.after_loop.empty()) << evidence(run);
    EXPECT_TRUE(run.program().running()) << evidence(run);
    EXPECT_EQ(run.client().size(window), std::make_pair(window_width, window_height))
        << evidence(run);
    EXPECT_EQ(run.expect_picture(name), "") << evidence(run);
}

} // namespace

TEST(Desktop, FramesTheWindowAndKeepsItsTitleSizeAndPicture)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    if (run.desktop().managed()) {
        EXPECT_NE(run.client().parent(window), run.client().root())
            << "the window manager did not frame the window" << evidence(run);
    }
    expect_title_and_fixed_size(run.client(), window);
    // A window manager that shows another title than the window's own says
    // so in _NET_WM_VISIBLE_NAME.
    if (const auto shown = run.client().property(window, "_NET_WM_VISIBLE_NAME")) {
        EXPECT_EQ(shown->first, window_title) << "the title the desktop shows";
    }
    expect_redrawn_and_intact(run, window, test_name());
    expect_clean_close(run);
}

// A taskbar's or title bar's close: the window manager asks the window to
// close, and the program ends as for any close. A desktop that takes no
// close from other clients leaves it running.
TEST(Desktop, TheWindowManagersCloseEndsTheProgramWithTheQuitFrame)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    run.client().request_wm_close(window);
    if (!run.desktop().traits().close) {
        EXPECT_FALSE(run.program().wait(1s).has_value())
            << "harness/desktops/desktops.json says " << run.desktop().kind()
            << " takes no close request, and the program ended" << evidence(run);
        expect_redrawn_and_intact(run, window, test_name());
        expect_clean_close(run);
        return;
    }
    expect_clean_end(run, run.program().wait(20s));
}

namespace
{

struct GrowCase {
    const char* name;
    // cppcheck-suppress unusedStructMember ; called through GetParam()
    void (*request)(SquareRun&, WindowId);
    // What the desktop's row says it does with the request.
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    std::string DesktopTraits::*answer;
};

void PrintTo(const GrowCase& grow, std::ostream* out)
{
    *out << grow.name;
}

const GrowCase grow_cases[] = {
    {"Maximise", [](SquareRun& run, WindowId window) { run.client().request_maximize(window); },
     &DesktopTraits::maximise},
    {"Fullscreen", [](SquareRun& run, WindowId window) { run.client().request_fullscreen(window); },
     &DesktopTraits::fullscreen},
    {"Resize",
     [](SquareRun& run, WindowId window) {
         run.client().request_resize(window, window_width * 5 / 4, window_height * 5 / 4);
     },
     &DesktopTraits::resize},
    // i3 floats a window of a fixed size; its users tile it with a key.
    {"Tile",
     [](SquareRun& run, WindowId window) {
         ASSERT_TRUE(
             run.desktop().i3_command("[id=" + std::to_string(window) + "] floating disable"))
             << evidence(run);
     },
     &DesktopTraits::tile},
};

class Grow : public testing::TestWithParam<GrowCase>
{
};

} // namespace

// The window has fixed-size hints (minimum = maximum = its size), which
// window managers are to keep to when asked to make it larger; some grant
// the request all the same (harness/desktops/desktops.json says which). Then the
// SDL-2-based runtime scales the picture up to fit, and the classic runtime
// draws it at its size in the top left corner, black around it.
TEST_P(Grow, KeepsTheWindowOrShowsThePictureScaled)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    GetParam().request(run, window);
    if (HasFatalFailure()) {
        return;
    }
    const DesktopTraits& traits = run.desktop().traits();
    const bool grants = traits.*GetParam().answer == "grants";
    // Give the window manager time to act on it, or not.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(grants ? 5000 : 500);
    while (std::chrono::steady_clock::now() < deadline &&
           (run.client().size(window) == std::make_pair(window_width, window_height)) == grants) {
        std::this_thread::sleep_for(50ms);
    }
    const auto [width, height] = run.client().size(window);
    if (!grants) {
        expect_redrawn_and_intact(run, window, test_name());
        expect_clean_close(run);
        return;
    }
    ASSERT_NE(std::make_pair(width, height), std::make_pair(window_width, window_height))
        << "harness/desktops/desktops.json says " << run.desktop().kind() << " grants the request"
        << evidence(run);

    const CallLog log = run.settle();
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_TRUE(run.program().running()) << evidence(run);
    // Whatever the window shows once it has been drawn at its new size.
    run.client().move_pointer(window, width / 2, height / 2);
    run.settle();
    const auto frame = run.client().capture(window);
    ASSERT_TRUE(frame.has_value()) << evidence(run);
    // The SDL-2-based runtimes scale; the classic one does not.
    if (!runs_on_sdl2(run)) {
        EXPECT_EQ(cornered_picture_differences(*frame), "")
            << "the classic runtime's picture at its size in the top left corner of " << width
            << " x " << height << evidence(run);
    } else {
        EXPECT_EQ(scaled_picture_differences(*frame), "")
            << "the picture scaled to fit " << width << " x " << height << evidence(run);
    }
    expect_clean_close(run);
}

INSTANTIATE_TEST_SUITE_P(Desktop, Grow, testing::ValuesIn(grow_cases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Desktop, CoveringAndUncoveringRedrawsThePicture)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    const size_t before = run.settle().events.size();

    const WindowId cover = run.client().cover(window);
    run.settle();
    run.client().destroy(cover);
    if (!run.desktop().traits().composited) {
        // Without compositing the uncovered window must draw itself again,
        // and the window system tells it so.
        const CallLog log = run.wait_for(
            [&](const CallLog& current) { return count(current, before, SDL_VIDEOEXPOSE) > 0; });
        EXPECT_GT(count(log, before, SDL_VIDEOEXPOSE), 0u)
            << "no exposure reached the program" << evidence(run);
    }
    expect_redrawn_and_intact(run, window, test_name());
    expect_clean_close(run);
}

TEST(Desktop, MovingTheWindowKeepsThePicture)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    const bool moves = run.desktop().traits().move;
    const auto [x, y] = run.client().position(window);
    // A step towards the middle of the screen, a quarter of the room there is
    // around a window of any size, so that it stays wholly on the screen.
    const auto step = [](int at, int size, int screen, int most) {
        const int length = std::clamp((screen - size) / 4, 1, most);
        return at + size / 2 < screen / 2 ? length : -length;
    };
    run.client().request_move(window, x + step(x, window_width, screen_width, 100),
                              y + step(y, window_height, screen_height, 50));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(moves ? 5000 : 500);
    while (run.client().position(window) == std::make_pair(x, y) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    if (moves) {
        EXPECT_NE(run.client().position(window), std::make_pair(x, y))
            << "the window manager did not move the window" << evidence(run);
    } else {
        EXPECT_EQ(run.client().position(window), std::make_pair(x, y))
            << "harness/desktops/desktops.json says " << run.desktop().kind()
            << " takes no move request, and it moved the window" << evidence(run);
    }
    expect_redrawn_and_intact(run, window, test_name());
    expect_clean_close(run);
}

// Where the desktop's screen can be read back, it shows the window's
// picture as the table says: pixel for pixel, at the output's scale with its
// edges blurred, or at its own size with its edges blended, while the
// window's own pixels stay exact.
TEST(Desktop, TheScreenShowsThePictureAsTheTableSays)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    const DesktopTraits& traits = run.desktop().traits();
    if (traits.screen == "unread") {
        GTEST_SKIP() << "harness/desktops/desktops.json reads no screen of " << traits.name;
    }
    EXPECT_EQ(run.expect_picture(test_name() + ".window"), "") << evidence(run);
    // Weston fades its output in over its first half second.
    std::string differences = "no screenshot";
    std::optional<Image> screen;
    const auto [x, y] = run.client().position(window);
    const int scale = traits.scale;
    // Where the screen upscales the window, each of the X server's pixels is
    // `scale` of the screen's; elsewhere they are the screen's.
    const int zoom = traits.screen == "upscaled" ? scale : 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!differences.empty() && std::chrono::steady_clock::now() < deadline) {
        screen = run.desktop().screenshot();
        if (screen && (x + window_width) * zoom <= screen->width &&
            (y + window_height) * zoom <= screen->height) {
            const Image shown =
                screen->crop(x * zoom, y * zoom, window_width * zoom, window_height * zoom);
            differences = traits.screen == "exact"
                              ? picture_differences(shown)
                              : scaled_picture_differences(shown, 2, first_picture(), scale);
        }
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(differences, "") << "the screen at the window, at scale " << scale << ", is not \""
                               << traits.screen << "\" as harness/desktops/desktops.json says"
                               << evidence(run);
    if (HasFailure() && screen) {
        const std::string path = run.artifact_path(test_name() + ".screen");
        save_png(*screen, path);
        ADD_FAILURE() << "the screen is saved as " << path;
    }
    expect_clean_close(run);
}

TEST(Desktop, LosingAndRegainingTheFocusRedraws)
{
    SquareRun run;
    const WindowId window = shown_window(run);
    ASSERT_NE(window, 0u) << evidence(run);
    run.client().give_focus(window);
    const size_t before = run.settle().events.size();

    const WindowId other = run.client().cover(window);
    run.client().give_focus(other);
    run.settle();
    run.client().destroy(other);
    run.client().give_focus(window);
    const CallLog log = run.wait_for(
        [&](const CallLog& current) { return count(current, before, SDL_ACTIVEEVENT) >= 2; });
    EXPECT_GE(count(log, before, SDL_ACTIVEEVENT), 2u)
        << "the focus changes did not reach the program" << evidence(run);
    expect_redrawn_and_intact(run, window, test_name());
    expect_clean_close(run);
}
