// A preload library that records every SDL and OpenGL call the program makes
// (but SDL_GetError, which only reads SDL's error text), one line per call, in
// order, and can make the event wait fail on demand.
//
//   CALL_LOG_FILE=path        append the log to this file
//   CALL_LOG_FAIL_WAIT=N:R    the Nth SDL_WaitEvent (from 1) returns R without
//                             waiting, after setting SDL's error text to
//                             "injected failure" and filling the event record
//                             with a quit event, so that a program that reads
//                             the record of a failed wait gives itself away
//   CALL_LOG_TIMER_EVENT=MS[:N]
//                             once the video mode is set, starts SDL's timer and
//                             has it push an SDL_USEREVENT from its own thread
//                             MS milliseconds later, as a program's timer would,
//                             N times (once by default), MS apart
//   CALL_LOG_SIGNAL_EVENT=MS  once the video mode is set, another thread sends
//                             the program's thread SIGUSR1 MS milliseconds
//                             later (pthread_kill), whose handler pushes one
//                             SDL_USEREVENT, as a program's signal handler would
//   CALL_LOG_KEY_REPEAT=D:I   once the video mode is set, turns SDL's key repeat
//                             on (SDL_EnableKeyRepeat(D, I)), as a program may
//   CALL_LOG_OPEN_FILES=N     before SDL_Init, opens N more files (raising the
//                             limit on open files if it must), as a program
//                             with many files open: SDL's descriptors then have
//                             numbers above N
//   CALL_LOG_CLOSE_WAKE_PIPE=1
//                             once the video mode is set, closes the read end
//                             of each non-blocking pipe that SDL_Init opened
//                             (the waiting runtime's wake pipe), as a program
//                             that closes descriptors it does not own: a wait
//                             on that pipe then fails at once
//   CALL_LOG_ADD_EVENTS=KIND:MS
//                             once the video mode is set, adds SDL_USEREVENTs
//                             with SDL_PeepEvents(SDL_ADDEVENT) for MS
//                             milliseconds, as a program's producer would:
//                             KIND 1 from SDL's timer every 10 ms, 2 from a
//                             thread of its own at random 0-10 ms intervals
//                             (the program draws them as they come, and
//                             waits in between)
//   CALL_LOG_SECOND_WAITER=N  once the video mode is set and the program waits,
//                             N rounds of: a second thread calls SDL_WaitEvent
//                             once, and a third adds 100 events of type
//                             SDL_USEREVENT + 1 at once, for one of which the
//                             second one's wait returns (or, where the program
//                             took them all, for one of SDL_USEREVENT + 2 that
//                             the third pushes every 100 ms until it does);
//                             then the third pushes one SDL_USEREVENT, which
//                             the program must see
//
// Each line is written with one write(2), so the log survives a crash or a kill
// of the program, and another process can follow it while the program runs.
// Calls made from inside a recorded call (SDL calling its own entry points) are
// passed through without a line.

#include "log_format.h"

#include "SDL.h"
#include "SDL_opengl.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace
{

int log_fd()
{
    static const int fd = [] {
        const char* path = std::getenv("CALL_LOG_FILE");
        if (path == nullptr || *path == '\0') {
            return -1;
        }
        return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return fd;
}

// printf-style, so that every hooked call can log in one line; the format
// attribute has the compiler check each use.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 1, 2))) void record(const char* format, ...)
{
    const int fd = log_fd();
    if (fd < 0) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is just above
    const int length = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    size_t size = std::strlen(line);
    line[size++] = '\n';
    // One write per line keeps lines whole; a short write only loses this line.
    static_cast<void>(write(fd, line, size));
}

// Nesting depth of recorded calls on this thread: only the outermost is logged.
thread_local int depth = 0;

struct Recorded {
    const bool outermost = depth == 0;
    Recorded()
    {
        ++depth;
    }
    ~Recorded()
    {
        --depth;
    }
    Recorded(const Recorded&) = delete;
    Recorded& operator=(const Recorded&) = delete;
};

template <typename Function> Function next(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "call log: %s not found: %s\n", name, dlerror());
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

#define NEXT(name) next<decltype(&(name))>(#name)

using call_log::quoted;

// Two numbers "A:B" from the setting `name`; nullopt where it is not set.
std::optional<std::pair<long, long>> pair_setting(const char* name)
{
    const char* setting = std::getenv(name);
    if (setting == nullptr) {
        return std::nullopt;
    }
    char* end = nullptr;
    std::pair<long, long> parsed{std::strtol(setting, &end, 10), 0};
    if (*end == ':') {
        parsed.second = std::strtol(end + 1, nullptr, 10);
    }
    return parsed;
}

int wait_calls = 0;

// The wait call (from 1) that CALL_LOG_FAIL_WAIT names, and its result.
struct WaitFailure {
    long call = 0;
    int result = 0;
};

WaitFailure wait_failure()
{
    static const WaitFailure failure = [] {
        const auto setting = pair_setting("CALL_LOG_FAIL_WAIT");
        return setting ? WaitFailure{setting->first, static_cast<int>(setting->second)}
                       : WaitFailure{};
    }();
    return failure;
}

// SDL's own SDL_PushEvent, for the pushes that the program does not make.
auto real_push()
{
    static const auto push = NEXT(SDL_PushEvent);
    return push;
}

// Pushes an SDL_USEREVENT through SDL's own call.
void push_user_event()
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    real_push()(&event);
}

// The timer callback of CALL_LOG_TIMER_EVENT, on SDL's timer thread: the
// pushes still to make are at `left`.
Uint32 push_from_timer(Uint32 interval, void* left)
{
    push_user_event();
    return --*static_cast<long*>(left) > 0 ? interval : 0;
}

// The SIGUSR1 handler of CALL_LOG_SIGNAL_EVENT, on the program's thread.
void push_from_signal(int /*number*/)
{
    push_user_event();
}

// What CALL_LOG_SIGNAL_EVENT asks for: the handler, and the thread that
// signals the program's thread (this one, which set the video mode).
void start_signalling(long milliseconds)
{
    // Looked up now: the handler must not be the first to.
    real_push();
    struct sigaction action = {};
    action.sa_handler = push_from_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    const pthread_t program = pthread_self();
    std::thread([program, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        pthread_kill(program, SIGUSR1);
    }).detach();
}

// Starts SDL's timer with `callback` every `interval` ms, through SDL's own
// calls; a run that asked for a timer and has none is of no use.
void start_timer(Uint32 interval, SDL_NewTimerCallback callback, void* parameter)
{
    static const auto init = NEXT(SDL_InitSubSystem);
    static const auto add_timer = NEXT(SDL_AddTimer);
    if (init(SDL_INIT_TIMER) < 0 || add_timer(interval, callback, parameter) == nullptr) {
        std::fprintf(stderr, "call log: no SDL timer\n");
        std::abort();
    }
}

// What CALL_LOG_ADD_EVENTS asks for. Its threads make SDL calls that the
// program does not: each holds a Recorded for its whole run, so that SDL's
// calls to its own entry points are not logged either.
void add_user_event()
{
    static const auto peep = NEXT(SDL_PeepEvents);
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    peep(&event, 1, SDL_ADDEVENT, 0);
}

Uint32 add_from_timer(Uint32 interval, void* until)
{
    const Recorded quiet;
    add_user_event();
    return std::chrono::steady_clock::now() <
                   *static_cast<std::chrono::steady_clock::time_point*>(until)
               ? interval
               : 0;
}

void start_adding_events(long kind, long milliseconds)
{
    static std::chrono::steady_clock::time_point until;
    until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (kind == 1) {
        start_timer(10, add_from_timer, &until);
        return;
    }
    std::thread([] {
        const Recorded quiet;
        std::minstd_rand random(std::random_device{}());
        std::uniform_int_distribution<int> pause(0, 10000);
        while (std::chrono::steady_clock::now() < until) {
            add_user_event();
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        }
    }).detach();
}

// What CALL_LOG_SECOND_WAITER asks for.
void start_second_waiter(long rounds)
{
    std::thread([rounds] {
        using namespace std::chrono_literals;
        const Recorded quiet;
        static const auto wait = NEXT(SDL_WaitEvent);
        static const auto peep = NEXT(SDL_PeepEvents);
        static const auto push = NEXT(SDL_PushEvent);
        // The program is in its wait by then, its first frames drawn.
        std::this_thread::sleep_for(500ms);
        for (long round = 0; round < rounds; ++round) {
            std::atomic<bool> returned{false};
            std::thread second([&returned] {
                const Recorded quiet_too;
                SDL_Event event{};
                wait(&event);
                returned = true;
            });
            std::this_thread::sleep_for(100ms);
            // More than the program draws while the second thread looks
            // again, so that one of them is the second thread's as a rule.
            SDL_Event burst[100] = {};
            for (SDL_Event& event : burst) {
                event.type = SDL_USEREVENT + 1;
            }
            peep(burst, 100, SDL_ADDEVENT, 0);
            // Where the program, woken first, took the whole burst (the
            // second thread was not run in time: its wait looks only every
            // 10 ms), one more event every 100 ms until the second thread
            // has one.
            for (int look = 1; !returned; ++look) {
                std::this_thread::sleep_for(10ms);
                if (look % 10 == 0 && !returned) {
                    SDL_Event more{};
                    more.type = SDL_USEREVENT + 2;
                    push(&more);
                }
            }
            second.join();
            // The program has drawn the burst, or still draws it; either
            // way it must see this one.
            std::this_thread::sleep_for(300ms);
            SDL_Event last{};
            last.type = SDL_USEREVENT;
            push(&last);
            // The next burst goes to an empty queue, which holds it whole,
            // however slowly the program draws.
            static SDL_Event queued[128];
            for (int look = 0; look < 500 && peep(queued, 128, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
                 ++look) {
                std::this_thread::sleep_for(20ms);
            }
            std::this_thread::sleep_for(200ms);
        }
    }).detach();
}

// The process's open descriptors.
std::set<int> open_descriptors()
{
    std::set<int> descriptors;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') {
                descriptors.insert(static_cast<int>(std::strtol(entry->d_name, nullptr, 10)));
            }
        }
        closedir(folder);
    }
    return descriptors;
}

// Those open before SDL_Init, for CALL_LOG_CLOSE_WAKE_PIPE.
std::set<int> before_init;

// What CALL_LOG_OPEN_FILES asks for.
void open_files_before_init()
{
    const auto files = pair_setting("CALL_LOG_OPEN_FILES");
    if (!files) {
        return;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const auto wanted = static_cast<rlim_t>(files->first) + 64;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (long i = 0; i < files->first; ++i) {
        if (open("/dev/null", O_RDONLY | O_CLOEXEC) < 0) {
            std::fprintf(stderr, "call log: could not open %ld files\n", files->first);
            std::abort();
        }
    }
}

// What CALL_LOG_CLOSE_WAKE_PIPE asks for: the read ends of the pipes that
// SDL_Init opened, non-blocking, are closed.
void close_wake_pipe()
{
    for (const int descriptor : open_descriptors()) {
        struct stat status = {};
        const int flags = fcntl(descriptor, F_GETFL);
        if (before_init.count(descriptor) == 0 && fstat(descriptor, &status) == 0 &&
            S_ISFIFO(status.st_mode) && flags >= 0 && (flags & O_ACCMODE) == O_RDONLY &&
            (flags & O_NONBLOCK) != 0) {
            close(descriptor);
        }
    }
}

// What CALL_LOG_TIMER_EVENT, CALL_LOG_SIGNAL_EVENT, CALL_LOG_KEY_REPEAT and
// CALL_LOG_CLOSE_WAKE_PIPE ask for, done with SDL's own calls (not logged:
// the program does not make them).
void set_up_after_video_mode()
{
    if (std::getenv("CALL_LOG_CLOSE_WAKE_PIPE") != nullptr) {
        close_wake_pipe();
    }
    if (const auto timer = pair_setting("CALL_LOG_TIMER_EVENT")) {
        static long left = 0;
        left = std::max(timer->second, 1L);
        start_timer(static_cast<Uint32>(timer->first), push_from_timer, &left);
    }
    if (const auto signalling = pair_setting("CALL_LOG_SIGNAL_EVENT")) {
        start_signalling(signalling->first);
    }
    if (const auto adding = pair_setting("CALL_LOG_ADD_EVENTS")) {
        start_adding_events(adding->first, adding->second);
    }
    if (const auto rounds = pair_setting("CALL_LOG_SECOND_WAITER")) {
        start_second_waiter(rounds->first);
    }
    if (const auto repeat = pair_setting("CALL_LOG_KEY_REPEAT")) {
        static const auto enable = NEXT(SDL_EnableKeyRepeat);
        enable(static_cast<int>(repeat->first), static_cast<int>(repeat->second));
    }
}

} // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    static const auto real = NEXT(SDL_Init);
    const Recorded call;
    if (call.outermost) {
        open_files_before_init();
        before_init = open_descriptors();
    }
    const int result = real(flags);
    if (call.outermost) {
        record("SDL_Init(0x%x) = %d", static_cast<unsigned>(flags), result);
    }
    return result;
}

// The name differs from one runtime and display to another, so only whether
// there was one is written.
char* SDL_VideoDriverName(char* namebuf, int maxlen)
{
    static const auto real = NEXT(SDL_VideoDriverName);
    const Recorded call;
    char* const name = real(namebuf, maxlen);
    if (call.outermost) {
        record("SDL_VideoDriverName(buffer, %d) = %s", maxlen, name != nullptr ? "buffer" : "NULL");
    }
    return name;
}

void SDL_WM_SetCaption(const char* title, const char* icon)
{
    static const auto real = NEXT(SDL_WM_SetCaption);
    const Recorded call;
    real(title, icon);
    if (call.outermost) {
        record("SDL_WM_SetCaption(%s, %s)", quoted(title).c_str(), quoted(icon).c_str());
    }
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static const auto real = NEXT(SDL_SetVideoMode);
    const Recorded call;
    SDL_Surface* const surface = real(width, height, bpp, flags);
    if (call.outermost) {
        record("SDL_SetVideoMode(%d, %d, %d, 0x%x) = %s", width, height, bpp,
               static_cast<unsigned>(flags), surface != nullptr ? "surface" : "NULL");
        if (surface != nullptr) {
            set_up_after_video_mode();
        }
    }
    return surface;
}

int SDL_PushEvent(SDL_Event* event)
{
    static const auto real = NEXT(SDL_PushEvent);
    const Recorded call;
    const unsigned type = event != nullptr ? event->type : 0U;
    const int result = real(event);
    if (call.outermost) {
        record("SDL_PushEvent(type=%u) = %d", type, result);
    }
    return result;
}

int SDL_WaitEvent(SDL_Event* event)
{
    static const auto real = NEXT(SDL_WaitEvent);
    const Recorded call;
    if (call.outermost && ++wait_calls == wait_failure().call) {
        if (event != nullptr) {
            std::memset(event, 0, sizeof *event);
            event->type = SDL_QUIT;
        }
        static const auto set_error = NEXT(SDL_SetError);
        set_error("injected failure");
        record("SDL_WaitEvent() = %d injected", wait_failure().result);
        return wait_failure().result;
    }
    const int result = real(event);
    if (call.outermost) {
        if (result == 1 && event != nullptr) {
            record("SDL_WaitEvent() = 1 type=%u", static_cast<unsigned>(event->type));
        } else {
            record("SDL_WaitEvent() = %d", result);
        }
    }
    return result;
}

void SDL_GL_SwapBuffers(void)
{
    static const auto real = NEXT(SDL_GL_SwapBuffers);
    const Recorded call;
    real();
    if (call.outermost) {
        record("SDL_GL_SwapBuffers()");
    }
}

void SDL_Quit(void)
{
    static const auto real = NEXT(SDL_Quit);
    const Recorded call;
    real();
    if (call.outermost) {
        record("SDL_Quit()");
    }
}

// The GL calls are logged before they are passed on: none of them returns
// anything, and a call that crashes is then still in the log.

void glClear(GLbitfield mask)
{
    static const auto real = NEXT(glClear);
    const Recorded call;
    if (call.outermost) {
        record("glClear(0x%x)", mask);
    }
    real(mask);
}

// GL state a program sets once, before its first frame.
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    static const auto real = NEXT(glClearColor);
    const Recorded call;
    if (call.outermost) {
        record("glClearColor(%g, %g, %g, %g)", static_cast<double>(red), static_cast<double>(green),
               static_cast<double>(blue), static_cast<double>(alpha));
    }
    real(red, green, blue, alpha);
}

void glBegin(GLenum mode)
{
    static const auto real = NEXT(glBegin);
    const Recorded call;
    if (call.outermost) {
        record("glBegin(0x%x)", mode);
    }
    real(mode);
}

void glColor3ub(GLubyte red, GLubyte green, GLubyte blue)
{
    static const auto real = NEXT(glColor3ub);
    const Recorded call;
    if (call.outermost) {
        record("glColor3ub(%u, %u, %u)", red, green, blue);
    }
    real(red, green, blue);
}

void glVertex2d(GLdouble x, GLdouble y)
{
    static const auto real = NEXT(glVertex2d);
    const Recorded call;
    if (call.outermost) {
        record("glVertex2d(%s, %s)", call_log::shortest(x).c_str(), call_log::shortest(y).c_str());
    }
    real(x, y);
}

void glEnd(void)
{
    static const auto real = NEXT(glEnd);
    const Recorded call;
    if (call.outermost) {
        record("glEnd()");
    }
    real();
}

void glFlush(void)
{
    static const auto real = NEXT(glFlush);
    const Recorded call;
    if (call.outermost) {
        record("glFlush()");
    }
    real();
}

} // extern "C"
