// What a runtime whose SDL_WaitEvent blocks does (the waiting runtimes that
// this port builds); these run on those runtimes only. The polling runtimes
// wake about 100 times a second.

#include "child_process.h"
#include "square_run.h"
#include "test_support.h"

#include "SDL.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using namespace window_kit;
using namespace run_kit;
using namespace testkit;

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
