// End-to-end tests of the real program: each test starts its own X server,
// runs the program in it with its SDL and GL calls logged, drives its window
// with real input and reads back real pixels.

#include "call_log_reader.h"
#include "expected_window.h"
#include "input_suites.h"
#include "square_run.h"
#include "test_support.h"
#include "xvfb.h"

#include "SDL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using namespace window_kit;
using namespace run_kit;
using namespace testkit;

TEST(Window, HasItsTitleAndItsFixedSize)
{
    SquareRun run;
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << "no window titled " << window_title << evidence(run);
    expect_title_and_fixed_size(run.client(), window);
    // The legacy name, for a window manager that reads only it: whole on the
    // SDL-2-based runtimes. SDL 1.2.15 stores the UTF-8 bytes as Latin-1, its
    // own fault (docs/desktops.md).
    if (runs_on_sdl2(run)) {
        EXPECT_EQ(run.client().text(window, "WM_NAME"), std::optional<std::string>(window_title))
            << "WM_NAME, as a window manager decodes it" << evidence(run);
    }
    expect_clean_close(run);
}

namespace
{

// Mesa's two software renderers, chosen by GALLIUM_DRIVER.
class Renderer : public testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(Renderer, ShowsTheDescribedPicture)
{
    SquareRun run({}, {{"GALLIUM_DRIVER", GetParam()}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const std::string renderer = run.gl_renderer();
    EXPECT_EQ(renderer.rfind(GetParam(), 0), 0u) << "drawn by " << renderer;
    const std::string differences = run.expect_picture(test_name());
    EXPECT_EQ(differences, "") << evidence(run);
    expect_clean_close(run);
}

INSTANTIATE_TEST_SUITE_P(Picture, Renderer, testing::Values("llvmpipe", "softpipe"),
                         [](const auto& param) { return std::string(param.param); });

// The suite runs once on each SDL 1.2 runtime: the program must have loaded
// the one meant, not whichever the system has.
TEST(Runtime, IsTheOneThisRunIsFor)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const std::string dir = sdl_library_dir();
    const auto expected = std::filesystem::canonical(dir.empty() ? std::string(LINKED_SDL_LIBRARY)
                                                                 : dir + "/libSDL-1.2.so.0");
    std::vector<std::string> loaded;
    for (const std::string& file : mapped_files(run.program().pid())) {
        if (file.find("/libSDL-1.2.so") != std::string::npos) {
            loaded.push_back(file);
        }
    }
    EXPECT_EQ(loaded, std::vector<std::string>{expected.string()});
    expect_clean_close(run);
}

TEST(Loop, MakesNoCallWhileNoEventArrives)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const CallLog before = run.settle();
    std::this_thread::sleep_for(1500ms);
    const CallLog after = run.log();
    EXPECT_EQ(after.lines, before.lines)
        << "calls were made while no event arrived" << evidence(run);
    EXPECT_TRUE(run.program().running());
    expect_clean_close(run);
}

TEST(Loop, StartsUpInOrderAndEndsWithTheQuitFrameWhenClosed)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    run.settle();
    expect_clean_close(run);
    const CallLog log = run.log();
    // The exposure the program queues itself (SDL_PushEvent, in the
    // start-up calls) is drawn for, after what SDL had already queued.
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), SDL_VIDEOEXPOSE), log.events.end())
        << evidence(run);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), SDL_QUIT), 1) << evidence(run);
}

namespace
{

bool contains_in_order(const std::vector<unsigned>& events, size_t from,
                       const std::vector<unsigned>& wanted)
{
    size_t found = 0;
    for (size_t i = from; i < events.size() && found < wanted.size(); ++i) {
        if (events[i] == wanted[found]) {
            ++found;
        }
    }
    return found == wanted.size();
}

// Beyond the pixels, the call log: the input reached the program as the
// events it must, each frame is the picture description.json says, and the
// run ends cleanly.
class CallLogChecks : public InputChecks
{
  public:
    void before_input(SquareRun& run) override
    {
        before_ = run.settle().events.size();
    }

    void drew(SquareRun& run, const InputCase& input) override
    {
        run.wait_for([&](const CallLog& current) {
            return contains_in_order(current.events, before_, input.events);
        });
        const CallLog log = run.settle();
        EXPECT_TRUE(contains_in_order(log.events, before_, input.events))
            << "the input did not reach the program as the expected events" << evidence(run);
        EXPECT_EQ(log.problem, "") << evidence(run);
        EXPECT_TRUE(log.after_loop.empty()) << evidence(run);
        EXPECT_EQ(std::count(log.pictures.begin(), log.pictures.end(), first_picture()),
                  static_cast<long>(log.pictures.size()))
            << "a frame of another picture than \"" << first_picture() << "\"" << evidence(run);
    }

    void ended_by_key(SquareRun& run) override
    {
        const CallLog log = run.log();
        EXPECT_EQ(log.problem, "") << evidence(run);
        ASSERT_FALSE(log.events.empty()) << evidence(run);
        EXPECT_TRUE(log.events.back() == SDL_KEYDOWN || log.events.back() == SDL_KEYUP)
            << "the last frame is not the key's" << evidence(run);
        EXPECT_EQ(log.after_loop, std::vector<std::string>{"SDL_Quit()"}) << evidence(run);
    }

    // The press's own frame is the new picture.
    void pressed(SquareRun& run, const std::string& key, const std::string& from,
                 const std::string& to) override
    {
        const auto press = [&](const CallLog& log) {
            return std::find(log.events.begin() + static_cast<long>(before_), log.events.end(),
                             SDL_KEYDOWN);
        };
        const CallLog log = run.wait_for(
            [&](const CallLog& current) { return press(current) != current.events.end(); });
        ASSERT_NE(press(log), log.events.end())
            << "the press did not reach the program" << evidence(run);
        EXPECT_EQ(log.pictures[static_cast<size_t>(press(log) - log.events.begin())], to)
            << "the press of " << key << ": its own frame is not \"" << to
            << "\", which description.json says it makes of \"" << from << "\"" << evidence(run);
    }

    void released(SquareRun& run, const std::string& key, const std::string& to) override
    {
        const CallLog log = run.settle();
        EXPECT_EQ(log.problem, "") << evidence(run);
        EXPECT_EQ(log.pictures.back(), to) << "after the release of " << key << evidence(run);
    }

    void close(SquareRun& run) override
    {
        expect_clean_close(run);
    }

  private:
    size_t before_ = 0;
};

} // namespace

std::unique_ptr<InputChecks> testkit::input_checks()
{
    return std::make_unique<CallLogChecks>();
}

namespace
{

class Signal : public testing::TestWithParam<int>
{
};

} // namespace

TEST_P(Signal, EndsTheProgramLikeAClose)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    run.settle();
    run.program().signal(GetParam());
    expect_clean_end(run, run.program().wait(20s));
}

INSTANTIATE_TEST_SUITE_P(Loop, Signal, testing::Values(SIGTERM, SIGINT),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

TEST(Faults, LosingTheXServerEndsTheProgramWithAFailingStatus)
{
    SquareRun run;
    ASSERT_NE(run.window(), 0u) << evidence(run);
    run.settle();
    run.desktop().kill_now();
    const auto status = run.program().wait(5s);
    ASSERT_TRUE(status.has_value()) << "still running 5 s after its X server died" << evidence(run);
    EXPECT_NE(*status, 0) << describe_status(status) << evidence(run);
    EXPECT_EQ(run.log().problem, "") << evidence(run);
}

// SDL 1.2 keeps a bounded event queue, so some of a burst may never reach the
// program; what does reach it must each give one frame, and must not make it
// grow.
TEST(Faults, ABurstOf10000EventsGivesOneFrameEachWithoutGrowth)
{
    constexpr int burst = 10000;
    SquareRun run;
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << evidence(run);
    run.client().move_pointer(window, 10, 10);
    const size_t before = run.settle().events.size();
    const long peak_before = peak_resident_kib(run.program().pid());
    ASSERT_GT(peak_before, 0);

    for (int i = 0; i < burst; ++i) {
        run.client().move_pointer(window, 20 + i % (window_width - 40),
                                  20 + (i / (window_width - 40)) % (window_height - 40));
    }
    const CallLog log = run.settle(500ms, 100s);
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_FALSE(log.mid_frame) << evidence(run);
    EXPECT_TRUE(log.after_loop.empty()) << evidence(run);
    const size_t received = log.events.size() - before;
    EXPECT_GT(received, 0u);
    EXPECT_LE(received, static_cast<size_t>(burst) + 10) << "more events than were sent";
    std::printf("%zu of %d pointer motions reached the program\n", received, burst);
    RecordProperty("events_received", std::to_string(received));

#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed memory back for a while to catch late
    // uses, so a sanitized program's peak says nothing about growth.
    const long peak_after = peak_resident_kib(run.program().pid());
    EXPECT_LE(peak_after, peak_before + peak_before / 10)
        << "peak resident memory grew from " << peak_before << " KiB to " << peak_after
        << " KiB over the burst";
#endif
    EXPECT_EQ(run.expect_picture(test_name()), "");
    expect_clean_close(run);
}

TEST(Arguments, ManyAndOddChangeNothing)
{
    std::vector<std::string> arguments = {
        "--help",    "-h",
        "--version", "",
        " ",         "-fullscreen",
        "--width=1", "--",
        "-",         "%s%n%x",
        "\xff\xfe",  "\xC3\xA9t\xC3\xA9",
        "a\nb",      std::string(100000, 'x'),
    };
    for (int i = 0; i < 1000; ++i) {
        arguments.push_back("argument-" + std::to_string(i));
    }
    SquareRun run(arguments);
    ASSERT_NE(run.window(), 0u) << evidence(run);
    EXPECT_EQ(run.log().startup, startup_calls) << evidence(run);
    EXPECT_EQ(run.expect_picture(test_name()), "");
    expect_clean_close(run);
}

namespace
{

// A run in which a library call fails: the message the program must print
// (one line, starting so), and the calls it must make.
struct FailureCase {
    const char* name = nullptr;
    Environment environment;
    // The whole of stderr, as a regular expression: the program's message
    // with only SDL's reason and the display left open.
    std::string message;
    std::vector<std::string> startup;
    size_t frames = 0;
    std::vector<std::string> after_loop;
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

// A function, not a table of static storage: it is made of other
// translation units' constants, which exist only once main has started.
std::vector<FailureCase> failure_cases()
{
    return {
        {"UnknownVideoDriver",
         {{"SDL_VIDEODRIVER", "no-such-driver"}},
         R"(SDL_Init failed: .+ \(DISPLAY=":[0-9]+"\)\n)",
         {"SDL_Init(0x20) = -1"},
         0,
         {}},
        {"VideoDriverWithoutOpenGL",
         {{"SDL_VIDEODRIVER", "dummy"}},
         "SDL_SetVideoMode failed: .+\n",
         failed_video_mode_calls(),
         0,
         {}},
        {"FirstWaitReturnsZero",
         {{"CALL_LOG_FAIL_WAIT", "1:0"}},
         "SDL_WaitEvent failed: injected failure\n",
         startup_calls,
         0,
         {"SDL_WaitEvent() = 0 injected", "SDL_Quit()"}},
        {"FirstWaitReturnsMinusOne",
         {{"CALL_LOG_FAIL_WAIT", "1:-1"}},
         "SDL_WaitEvent failed: injected failure\n",
         startup_calls,
         0,
         {"SDL_WaitEvent() = -1 injected", "SDL_Quit()"}},
        {"WaitFailsAfterTwoFrames",
         {{"CALL_LOG_FAIL_WAIT", "3:0"}},
         "SDL_WaitEvent failed: injected failure\n",
         startup_calls,
         2,
         {"SDL_WaitEvent() = 0 injected", "SDL_Quit()"}},
    };
}

class Failure : public testing::TestWithParam<FailureCase>
{
};

} // namespace

// The failed wait's event record holds a quit event (see call_log.cpp): a
// program that read it would draw one more frame and exit with status 0.
TEST_P(Failure, PrintsOneLineAndExitsWithStatus1)
{
    const FailureCase& failure = GetParam();
    SquareRun run({}, failure.environment);
    // Pointer motion gives the program events until it ends, wherever it fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<int> status;
    for (int step = 0; !(status = run.program().wait(100ms)); ++step) {
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        if (const WindowId window = run.client().find_window(window_title, 0ms)) {
            run.client().move_pointer(window, 100 + step % 400, 100);
        }
    }
    EXPECT_EQ(status, std::optional<int>(1)) << describe_status(status) << evidence(run);

    const std::string message = run.program().standard_error();
    EXPECT_TRUE(std::regex_match(message, std::regex(failure.message)))
        << "stderr is not one line " << failure.message << ": " << message;
    EXPECT_EQ(run.program().standard_output(), "");

    const CallLog log = run.log();
    EXPECT_EQ(log.problem, "") << evidence(run);
    EXPECT_EQ(log.startup, failure.startup) << evidence(run);
    EXPECT_EQ(log.events.size(), failure.frames) << evidence(run);
    EXPECT_EQ(log.after_loop, failure.after_loop) << evidence(run);
}

INSTANTIATE_TEST_SUITE_P(Startup, Failure, testing::ValuesIn(failure_cases()),
                         [](const auto& param) { return std::string(param.param.name); });

namespace
{

// A display the program cannot open, as a user meets it over ssh, in a
// stale terminal multiplexer or in a CI step: none at all, or one whose
// server is gone.
struct MissingDisplayCase {
    const char* name = nullptr;
    std::optional<std::string> display;
};

void PrintTo(const MissingDisplayCase& missing, std::ostream* out)
{
    *out << missing.name;
}

class MissingDisplay : public testing::TestWithParam<MissingDisplayCase>
{
};

} // namespace

// SDL falls back on a driver that shows nothing (or, 1.2.15 built without
// one, fails to start): either way the program ends at once, naming the
// display, before it opens a window or makes a GL call, and writes nothing
// to the terminal.
TEST_P(MissingDisplay, IsNamedAndEndsTheProgramWithStatus1)
{
    const MissingDisplayCase& missing = GetParam();
    SquareRun run({}, {{"DISPLAY", missing.display}});
    const std::optional<int> status = run.program().wait(10s);
    EXPECT_EQ(status, std::optional<int>(1)) << describe_status(status) << evidence(run);

    // The program's own message, or, where SDL cannot start at all (a 1.2.15
    // built with no driver to fall back on), SDL_Init's; each names
    // the display, and is all of stderr.
    const std::string message = run.program().standard_error();
    const std::string named = "DISPLAY=\"" + missing.display.value_or("") + "\"";
    const std::regex expected("No display: cannot open " + named +
                              "; SDL fell back on its \"[a-z0-9]+\" video driver, which shows "
                              "nothing\n|SDL_Init failed: .+ \\(" +
                              named + "\\)\n");
    EXPECT_TRUE(std::regex_match(message, expected))
        << "not the message naming " << named << ": " << message;
    EXPECT_EQ(run.program().standard_output(), "");

    const std::vector<std::string> failed_start{"SDL_Init(0x20) = -1"};
    const std::vector<std::string> refused_driver{startup_calls.at(0), startup_calls.at(1),
                                                  "SDL_Quit()"};
    const CallLog log = run.log();
    EXPECT_TRUE(log.startup == failed_start || log.startup == refused_driver) << evidence(run);
    EXPECT_TRUE(log.events.empty()) << evidence(run);
}

INSTANTIATE_TEST_SUITE_P(Startup, MissingDisplay,
                         testing::Values(MissingDisplayCase{"Unset", std::nullopt},
                                         MissingDisplayCase{"WithoutAServer", ":19999"}),
                         [](const auto& param) { return std::string(param.param.name); });

// A display without GLX (a remote one, or a server started without it): the
// video mode fails, and SDL's reason names GLX.
TEST(Startup, ADisplayWithoutGlxFailsNamingIt)
{
    const Xvfb without_glx(30s, {"-extension", "GLX"});
    SquareRun run({}, {{"DISPLAY", without_glx.display()}});
    const std::optional<int> status = run.program().wait(10s);
    EXPECT_EQ(status, std::optional<int>(1)) << describe_status(status) << evidence(run);
    const std::string message = run.program().standard_error();
    EXPECT_TRUE(std::regex_match(message, std::regex("SDL_SetVideoMode failed: .*GLX.*\n")))
        << message;
}

// A driver the user names is theirs, even one that shows nothing: the
// program goes on to open its window with it, as it always did, or SDL
// fails to start where the runtime has no such driver.
TEST(Startup, KeepsTheVideoDriverTheUserNamesWithoutADisplay)
{
    SquareRun run({}, {{"DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "offscreen"}});
    const auto opened = [](const CallLog& log) {
        return std::any_of(log.startup.begin(), log.startup.end(), [](const auto& call) {
            return call.rfind("SDL_SetVideoMode(", 0) == 0;
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!run.program().wait(100ms) && !opened(run.log()) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    const CallLog log = run.log();
    EXPECT_TRUE(opened(log) || log.startup == std::vector<std::string>{"SDL_Init(0x20) = -1"})
        << evidence(run);
    EXPECT_EQ(run.program().standard_error().find("No display"), std::string::npos)
        << run.program().standard_error();
}
