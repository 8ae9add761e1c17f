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
#include <sys/syscall.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// What a runtime whose SDL_WaitEvent blocks does (the waiting 1.2.15 that
// tools/fetch_classic_sdl.sh --waiting builds); these run on that runtime only.
// The polling runtimes wake about 100 times a second.

namespace
{

// The program's context switches while it sits idle for `span`, once its
// first frames are drawn and its log is quiet.
long switches_while_idle(SquareRun& run, std::chrono::milliseconds span)
{
    run.settle();
    const long before = context_switches(run.program().pid());
    std::this_thread::sleep_for(span);
    return context_switches(run.program().pid()) - before;
}

} // namespace

TEST(Waiting, AnIdleWindowNeitherCallsNorWakes)
{
    // With the screensaver let be, SDL has nothing to do at any time.
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const size_t lines = run.settle().lines;
    EXPECT_EQ(switches_while_idle(run, 1s), 0) << "the idle program woke up" << evidence(run);
    EXPECT_EQ(run.log().lines, lines) << "calls were made while idle" << evidence(run);
    expect_clean_close(run);
}

TEST(Waiting, WhileTheScreensaverIsHeldOffTheWaitLastsFiveSecondsAtMost)
{
    // SDL holds the screensaver off by default, resetting it every five
    // seconds from its event pump: the wait must end for that.
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", std::nullopt}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const long switches = switches_while_idle(run, 6s);
    EXPECT_GE(switches, 1) << "the wait did not end in six seconds" << evidence(run);
    EXPECT_LE(switches, 10) << "the program woke more than every five seconds" << evidence(run);
    expect_clean_close(run);
}

namespace
{

// One user event pushed half a second in (by `setting` of the call log)
// while the program waits with nothing else to wake it: the wait must end
// for it; `pusher` says who pushed it.
void expect_a_pushed_event_to_end_the_wait(const char* setting, const std::string& pusher)
{
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"}, {setting, "500"}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const CallLog log = run.wait_for(
        [](const CallLog& current) {
            return std::count(current.events.begin(), current.events.end(), SDL_USEREVENT) == 1;
        },
        5s);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), SDL_USEREVENT), 1)
        << pusher << "'s event did not end the wait" << evidence(run);
    expect_clean_close(run);
}

} // namespace

TEST(Waiting, AnEventPushedFromAnotherThreadEndsTheWait)
{
    // An SDL timer pushes it from its own thread.
    expect_a_pushed_event_to_end_the_wait("CALL_LOG_TIMER_EVENT", "the timer");
}

TEST(Waiting, AnEventPushedFromASignalHandlerEndsTheWait)
{
    // Another thread signals the program's thread, whose handler pushes it:
    // the wait, which the handler interrupted and which then goes on, must
    // end for it.
    expect_a_pushed_event_to_end_the_wait("CALL_LOG_SIGNAL_EVENT", "the signal handler");
}

TEST(Waiting, BetweenATimersEventsTheProgramSleeps)
{
    // An SDL timer pushes a user event every 100 ms. Between them the
    // program's thread must block in its wait, also once a window manager
    // has given the window the focus (on a desktop, as the tests run it
    // there), and never sleep in SDL_Delay to look again, as a wait that
    // polls does. Its thread's system call is read every millisecond.
    constexpr long pushes = 30;
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"},
                       {"CALL_LOG_TIMER_EVENT", "100:" + std::to_string(pushes)}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const auto user_events = [](const CallLog& log) {
        return std::count(log.events.begin(), log.events.end(), SDL_USEREVENT);
    };
    const pid_t program = run.program().pid();
    const std::string call_file =
        "/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/syscall";
    run.wait_for([&](const CallLog& log) { return user_events(log) >= 1; });
    long samples = 0;
    long sleeping = 0;
    while (user_events(run.log()) < pushes && samples < 10000) {
        std::ifstream call(call_file);
        long number = -1;
        if (call >> number) {
            ++samples;
            sleeping += (number == SYS_nanosleep || number == SYS_clock_nanosleep) ? 1 : 0;
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(samples, 100) << "the program's thread could not be read" << evidence(run);
    EXPECT_EQ(sleeping, 0) << "of " << samples << " looks at the program's thread, " << sleeping
                           << " found it sleeping to poll, not waiting" << evidence(run);
    expect_clean_close(run);
}

namespace
{

// Events added from another thread for 10 s (CALL_LOG_ADD_EVENTS KIND), while
// the pointer moves over the window: X input and added events come to the
// wait together. The program must draw for both all along and end when
// closed, not hang with the two threads holding one lock each.
void expect_added_events_under_input_not_to_hang(int kind)
{
    SquareRun run({}, {{"CALL_LOG_ADD_EVENTS", std::to_string(kind) + ":10000"}});
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << evidence(run);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
        run.client().move_pointer(window, 20 + step % 600, 20 + step % 440);
        std::this_thread::sleep_for(5ms);
    }
    // Both were drawn; and the close comes once the queue is drained, since
    // one that came while it was full would be lost.
    const CallLog log = run.settle();
    EXPECT_GT(std::count(log.events.begin(), log.events.end(), SDL_USEREVENT), 100)
        << "few added events were drawn" << evidence(run);
    EXPECT_GT(std::count(log.events.begin(), log.events.end(), SDL_MOUSEMOTION), 100)
        << "little pointer motion was drawn" << evidence(run);
    expect_clean_close(run);
}

} // namespace

TEST(Waiting, EventsAddedFromATimerUnderInputDoNotHangIt)
{
    expect_added_events_under_input_not_to_hang(1);
}

TEST(Waiting, EventsAddedFromAThreadUnderInputDoNotHangIt)
{
    expect_added_events_under_input_not_to_hang(2);
}

// While the program waits, another thread's SDL_WaitEvent returns with one
// of a burst of events, five times (CALL_LOG_SECOND_WAITER): the program's
// wait must still be woken by each burst, and by a push after it. A wake-up
// that one round loses leaves the program's wait blocked for good, with no
// screensaver reset to end it.
TEST(Waiting, AnotherThreadsWaitLeavesTheProgramsWaitToBeWoken)
{
    constexpr long rounds = 5;
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"},
                       {"CALL_LOG_SECOND_WAITER", std::to_string(rounds)}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    const CallLog log = run.wait_for(
        [](const CallLog& current) {
            return std::count(current.events.begin(), current.events.end(), SDL_USEREVENT) ==
                   rounds;
        },
        20s);
    // Each burst whole, but for the event that the other thread's wait took
    // of it, where it did: that thread may be run too late for any.
    const long drawn = std::count(log.events.begin(), log.events.end(), SDL_USEREVENT + 1);
    EXPECT_GE(drawn, rounds * 99) << "the bursts were not all drawn" << evidence(run);
    EXPECT_LE(drawn, rounds * 100) << "more was drawn than the bursts held" << evidence(run);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), SDL_USEREVENT), rounds)
        << "a push after the other thread's wait did not wake the program" << evidence(run);
    expect_clean_close(run);
}

// A runtime may wake its own wait with a message to the window over a second
// display connection (SDL2 does so when it reads an X event while it waits,
// the close's among them). The X server handles the two connections in an
// order of its own, and under load it handled that message after the
// window was destroyed: SDL_Quit then ended the program on a BadWindow
// error. gdb, attached to the program, holds each such message (a
// ClientMessage of format 8) back in its connection until the connection
// closes, the latest the server may see it.
TEST(Waiting, AWakeUpMessageTheServerHandlesLateLeavesTheCloseClean)
{
#if defined(__x86_64__)
    const std::string display = "$rdi";
    const std::string event = "$r8";
#elif defined(__aarch64__)
    const std::string display = "$x0";
    const std::string event = "$x4";
#else
    const std::string display, event;
    GTEST_SKIP() << "the breakpoints read x86-64 and arm64 registers only";
#endif
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"}});
    ASSERT_NE(run.window(), 0u) << evidence(run);
    run.settle();
    TemporaryDirectory directory;
    const std::string script = directory.path() + "/hold-back.gdb";
    std::ofstream(script) << "set pagination off\n"
                             "set confirm off\n"
                             "set $held = 0\n"
                             // XClientMessageEvent: type at 0, format at 48.
                             "break XSendEvent if *(int *) "
                          << event << " == 33 && *(int *) ((char *) " << event
                          << " + 48) == 8\n"
                             "commands\nsilent\nset $held = "
                          << display
                          << "\ncontinue\nend\n"
                             "break XFlush if $held != 0 && "
                          << display
                          << " == $held\n"
                             "commands\nsilent\nreturn\ncontinue\nend\n"
                             "echo holding back\\n\n"
                             "continue\n";
    ChildProcess gdb("/usr/bin/gdb",
                     {"-q", "-batch", "-x", script, "-p", std::to_string(run.program().pid())}, {},
                     directory.path(), "gdb");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gdb.standard_output().find("holding back") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && gdb.running()) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(gdb.standard_output().find("holding back"), std::string::npos)
        << "gdb did not attach:\n"
        << gdb.standard_output() << gdb.standard_error();
    expect_clean_close(run);
}

TEST(Waiting, AHeldKeyRepeatsWithKeyRepeatOn)
{
    // A 100 ms delay, then a repeat every 20 ms: a key held for 600 ms
    // repeats a score of times.
    SquareRun run({}, {{"CALL_LOG_KEY_REPEAT", "100:20"}});
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << evidence(run);
    run.client().move_pointer(window, window_width / 2, window_height / 2);
    run.client().give_focus(window);
    const size_t before = run.settle().events.size();
    run.client().key("a", true);
    std::this_thread::sleep_for(600ms);
    run.client().key("a", false);
    const CallLog log = run.settle();
    const auto presses =
        std::count(log.events.begin() + static_cast<long>(before), log.events.end(), SDL_KEYDOWN);
    EXPECT_GE(presses, 5) << "the held key did not repeat" << evidence(run);
    expect_clean_close(run);
}

// Descriptors above 1023 do not fit in select()'s fd_set: the runtime must
// still look for events on its display connection and its wake pipe there.
TEST(Waiting, WithMoreThan1024FilesOpenEventsArriveAndTheIdleWindowSleeps)
{
    // Pointer motion, which (unlike a change of focus) leaves SDL nothing
    // to do later.
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"}, {"CALL_LOG_OPEN_FILES", "1100"}});
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << evidence(run);
    const size_t before = run.settle().events.size();
    const int moves = 20;
    for (int i = 1; i <= moves; ++i) {
        run.client().move_pointer(window, 10 * i, 10 * i);
    }
    const CallLog log = run.settle();
    EXPECT_EQ(std::count(log.events.begin() + static_cast<long>(before), log.events.end(),
                         SDL_MOUSEMOTION),
              moves)
        << evidence(run);
    EXPECT_EQ(switches_while_idle(run, 1s), 0) << "the idle program woke up" << evidence(run);
    expect_clean_close(run);
}

// A wait that fails at once (its wake pipe closed behind its back) must not
// be called again and again: the runtime falls back to looking every 10 ms.
TEST(Waiting, AWaitThatFailsPollsInsteadOfSpinning)
{
    SquareRun run({}, {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"}, {"CALL_LOG_CLOSE_WAKE_PIPE", "1"}});
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << evidence(run);
    run.settle();
    const double before = cpu_seconds(run.program().pid());
    std::this_thread::sleep_for(1s);
    const double used = cpu_seconds(run.program().pid()) - before;
    EXPECT_LT(used, 0.1) << "the idle program used " << used * 1000
                         << " ms of processor time in a second" << evidence(run);
    run.client().move_pointer(window, 10, 10);
    EXPECT_EQ(run.settle().problem, "") << evidence(run);
    expect_clean_close(run);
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

    // The program's own message, or, where SDL cannot start at all (the
    // waiting 1.2.15 has no driver to fall back on), SDL_Init's; each names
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
