// End-to-end tests of the real program: each test starts its own X server,
// runs the program in it with its SDL and GL calls logged, drives its window
// with real input and reads back real pixels.

#include "call_log_reader.h"
#include "expected_window.h"
#include "square_run.h"

#include "SDL.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using namespace testkit;

namespace {

// The log and the program's output, for the message of a failed assertion.
std::string evidence(const SquareRun& run)
{
    return "\ncall log:\n" + numbered(run.log_text()) + "stderr:\n" +
           const_cast<SquareRun&>(run).program().standard_error();
}

std::string test_name()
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

// Closes the window and checks the end of a good run: the quit event's own
// frame, SDL_Quit, exit status 0, and nothing printed.
void expect_clean_close(SquareRun& run)
{
    const auto status = run.close();
    EXPECT_EQ(status, std::optional<int>(0)) << describe_status(status) << evidence(run);
    const CallLog log = run.log();
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_EQ(log.startup, startup_calls) << evidence(run);
    ASSERT_FALSE(log.events.empty()) << evidence(run);
    EXPECT_EQ(log.events.back(), SDL_QUIT) << "the last frame follows the quit event"
                                           << evidence(run);
    EXPECT_EQ(log.after_loop, std::vector<std::string>{"SDL_Quit()"}) << evidence(run);
    EXPECT_EQ(run.program().standard_output(), "");
    EXPECT_EQ(run.program().standard_error(), "");
}

} // namespace

TEST(Window, HasItsTitleAndAFixedSizeOf640By480)
{
    SquareRun run;
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << "no window titled " << window_title << evidence(run);

    const auto name = run.client().property(window, "_NET_WM_NAME");
    ASSERT_TRUE(name.has_value()) << "the window has no _NET_WM_NAME";
    EXPECT_EQ(name->second, "UTF8_STRING");
    EXPECT_EQ(name->first, window_title);

    EXPECT_EQ(run.client().size(window), std::make_pair(window_width, window_height));
    const SizeHints hints = run.client().size_hints(window);
    const auto size = std::make_optional(std::make_pair(window_width, window_height));
    EXPECT_EQ(hints.minimum, size) << "the window can be made smaller";
    EXPECT_EQ(hints.maximum, size) << "the window can be made larger";

    expect_clean_close(run);
}

TEST(Picture, ShowsTheShadedQuadrilateralOnBlack)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const std::string differences = run.expect_picture(test_name());
    EXPECT_EQ(differences, "") << evidence(run);
    expect_clean_close(run);
}

TEST(Loop, MakesNoCallWhileNoEventArrives)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const CallLog before = run.settle();
    std::this_thread::sleep_for(1500ms);
    const CallLog after = run.log();
    EXPECT_EQ(after.lines, before.lines) << "calls were made while no event arrived"
                                         << evidence(run);
    EXPECT_TRUE(run.program().running());
    expect_clean_close(run);
}
