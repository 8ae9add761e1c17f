// Benchmark of the real program, unchanged, in a private X display: start-up,
// event-to-frame latency, idle cost, a burst of input, memory and close time,
// on each SDL 1.2 runtime, in each place (a bare X server, or a desktop as
// the tests start it), runtimes and places interleaved run by run. It prints
// figures (median with min and max over the runs), a table per place, and
// never passes or fails on them.
//
//   square_benchmark [--runs N] [--classic-sdl DIR] [--runtime NAME=DIR]...
//                    [--places PLACE,...] [--json PATH]
//                    [--program NAME=PATH]...
//
// PLACE is "bare" or a desktop of harness/desktops/desktops.json; the places are
// bare,openbox,mutter unless told otherwise. Each --runtime adds an SDL 1.2
// runtime whose libSDL-1.2.so.0 is in DIR, under NAME. Each --program adds a build of
// the program to compare, measured side by side with the others in every
// run; without one, the build tree's is used.

#include "child_process.h"
#include "expected_window.h"
#include "square_run.h"

#include "SDL.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace window_kit;
using namespace run_kit;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr int latency_events = 100;
// Events are sent well apart, at a random phase: SDL's wait may poll at a
// fixed period, and a fixed spacing would always meet that period at the
// same point.
constexpr auto latency_spacing = 20ms;
constexpr auto latency_jitter = 10ms;
constexpr auto idle_time = 5s;
// The table's units say "of 1000" for the burst figures, so this number and figure_names must
// change together.
constexpr int burst_events = 1000;
// Limits how finely times are seen: a change in the log is noticed up to one pause late, plus the
// time it takes to read the log.
constexpr auto poll_interval = 200us;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Counts the name wherever it stands in the text. The call log writes one such line per swap,
// after the real call has returned, so the count tells of frames already handed over.
size_t count_swaps(const std::string& log)
{
    size_t swaps = 0;
    for (size_t at = log.find("SDL_GL_SwapBuffers"); at != std::string::npos;
         at = log.find("SDL_GL_SwapBuffers", at + 1)) {
        ++swaps;
    }
    return swaps;
}

// Polls the call log until it holds more than `swaps` buffer swaps; returns
// when that was seen.
std::optional<Clock::time_point> wait_for_swap(const SquareRun& run, size_t swaps,
                                               Clock::duration timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // The whole log is read and counted afresh at each look, so `swaps` must be a count of
        // this same log, taken before the event whose frame is awaited.
        if (count_swaps(run.log_text()) > swaps) {
            return Clock::now();
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return std::nullopt;
}

// Nearest rank, without interpolation; a copy is sorted, so the caller's order stays. With 9
// values 0.5 gives index 4; with 100 values 0.9 gives 89.1, so index 89. The values must not be
// empty, since size() - 1 would wrap round.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)));
    return values[index];
}

using Figures = std::map<std::string, double>;

// The figures' names, in the order they are printed, with their units.
const std::vector<std::pair<std::string, std::string>> figure_names = {
    {"start to first frame", "ms"},
    {"start to picture on screen", "ms"},
    {"event to frame p50", "ms"},
    {"event to frame p90", "ms"},
    {"idle CPU", "ms/s"},
    {"idle wake-ups", "/s"},
    {"burst frames", "of 1000"},
    {"burst drain", "ms"},
    {"burst events lost", "of 1000"},
    {"peak resident", "MiB"},
    {"threads", ""},
    {"close to exit", "ms"},
};

// What the X server reports drawn into a window (a DamageNotify for each
// area drawn), read on a connection of its own: the frames of any program,
// whatever draws them, counted alike. Reports read together make one frame.
class FrameWatch
{
  public:
    FrameWatch(const std::string& display, WindowId window)
        : display_(XOpenDisplay(display.c_str()))
    {
        int error_base = 0;
        if (display_ == nullptr || !XDamageQueryExtension(display_, &event_base_, &error_base)) {
            throw std::runtime_error("no X connection with the DAMAGE extension to " + display);
        }
        damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
        XSync(display_, False);
    }
    ~FrameWatch()
    {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Forgets the frames drawn so far.
    void skip()
    {
        static_cast<void>(read_reports());
    }
    // Waits up to `timeout` for a frame; returns when it came.
    std::optional<Clock::time_point> next(Clock::duration timeout = 10s)
    {
        const auto deadline = Clock::now() + timeout;
        while (!read_reports()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left.count()) + 1);
        }
        return Clock::now();
    }
    // Counts the frames until none comes for `quiet`; returns how many, and
    // when the last came (`since` if none did).
    std::pair<size_t, Clock::time_point> drain(Clock::time_point since, Clock::duration quiet)
    {
        size_t frames = 0;
        Clock::time_point last = since;
        while (const auto frame = next(quiet)) {
            ++frames;
            last = *frame;
        }
        return {frames, last};
    }

  private:
    // Reads what has come; whether a report of drawing was among it.
    bool read_reports()
    {
        bool drawn = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            drawn = drawn || event.type == event_base_ + XDamageNotify;
        }
        return drawn;
    }

    Display* display_;
    int event_base_ = 0;
    Damage damage_ = 0;
};

// A program whose window is up, under measurement.
struct Subject {
    std::string display;
    XClient& client;
    WindowId window;
    ChildProcess& process;
    Clock::time_point started;
    // The pointer motions that the program has had events for, from its
    // call log; empty for a program without one.
    std::function<size_t()> motions_seen;
};

// Every figure of one run but the first frame's, which only the call log
// gives.
void measure(const Subject& subject, Figures& figures)
{
    const pid_t pid = subject.process.pid();
    const WindowId window = subject.window;
    XClient& client = subject.client;
    FrameWatch frames(subject.display, window);
    // The first read of the window that shows the whole picture.
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;
         std::this_thread::sleep_for(poll_interval)) {
        const auto image = client.capture(window);
        if (image && picture_differences(*image).empty()) {
            figures["start to picture on screen"] = milliseconds(Clock::now() - subject.started);
            break;
        }
    }
    frames.drain(Clock::now(), 300ms);
    figures["peak resident"] = static_cast<double>(peak_resident_kib(pid)) / 1024.0;
    figures["threads"] =
        static_cast<double>(status_number("/proc/" + std::to_string(pid) + "/status", "Threads"));

    std::vector<double> latencies;
    // A fixed seed, so that every run and configuration meets the same phases.
    std::mt19937 random(12345); // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::uniform_int_distribution<long> jitter(
        0, std::chrono::duration_cast<std::chrono::microseconds>(latency_jitter).count());
    for (int i = 0; i < latency_events; ++i) {
        frames.skip();
        const auto sent = Clock::now();
        // Six places inside the window, whatever its size: each move is
        // to another, so each is a motion that the program draws.
        client.move_pointer(window, window_width * (1 + (i % 2) * 2) / 4,
                            window_height * (1 + i % 3) / 4);
        if (const auto drawn = frames.next()) {
            latencies.push_back(milliseconds(*drawn - sent));
        }
        frames.drain(Clock::now(), 30ms);
        std::this_thread::sleep_for(latency_spacing + std::chrono::microseconds(jitter(random)));
    }
    if (!latencies.empty()) {
        figures["event to frame p50"] = percentile(latencies, 0.5);
        figures["event to frame p90"] = percentile(latencies, 0.9);
    }

    frames.drain(Clock::now(), 300ms);
    const double cpu_before = cpu_seconds(pid);
    const long switches_before = context_switches(pid);
    std::this_thread::sleep_for(idle_time);
    const double seconds = std::chrono::duration<double>(idle_time).count();
    figures["idle CPU"] = (cpu_seconds(pid) - cpu_before) * 1000.0 / seconds;
    figures["idle wake-ups"] =
        static_cast<double>(context_switches(pid) - switches_before) / seconds;

    frames.drain(Clock::now(), 300ms);
    const size_t motions_before = subject.motions_seen ? subject.motions_seen() : 0;
    const auto burst_start = Clock::now();
    // Along rows inside the window, one pixel apart, whatever its size.
    const int across = window_width - 40;
    for (int i = 0; i < burst_events; ++i) {
        client.move_pointer(window, 20 + i % across, 20 + (i / across) * 7 % (window_height - 40));
    }
    // Drained once nothing has been drawn for half a second.
    const auto [burst_frames, last_frame] = frames.drain(burst_start, 500ms);
    figures["burst frames"] = static_cast<double>(burst_frames);
    figures["burst drain"] = milliseconds(last_frame - burst_start);
    if (subject.motions_seen) {
        figures["burst events lost"] =
            burst_events - static_cast<double>(subject.motions_seen() - motions_before);
    }

    const auto close_start = Clock::now();
    client.request_close(window);
    if (subject.process.wait(20s)) {
        figures["close to exit"] = milliseconds(Clock::now() - close_start);
    }
}

// One run of the program in one configuration: every figure once.
Figures measure_program(const Environment& environment)
{
    Figures figures;
    SquareRun run({}, environment);
    const auto first = wait_for_swap(run, 0);
    if (!first) {
        throw std::runtime_error("the program drew no frame: " + run.program().standard_error());
    }
    figures["start to first frame"] = milliseconds(*first - run.started());
    const WindowId window = run.window();
    if (window == 0) {
        throw std::runtime_error("the window never showed");
    }
    const auto motions_seen = [&run] {
        const CallLog log = run.settle();
        return static_cast<size_t>(std::count(log.events.begin(), log.events.end(),
                                              static_cast<unsigned>(SDL_MOUSEMOTION)));
    };
    measure(
        {run.desktop().display(), run.client(), window, run.program(), run.started(), motions_seen},
        figures);
    return figures;
}

// One run of a peer, PATH, whose window is titled TITLE, on the desktop
// the tests would use.
Figures measure_peer(const std::string& path, const std::string& title)
{
    Figures figures;
    TemporaryDirectory directory;
    Desktop desktop(desktop_kind());
    XClient client(desktop.display());
    const auto started = Clock::now();
    ChildProcess peer(path, {std::to_string(window_width), std::to_string(window_height)},
                      desktop.program_environment(), directory.path(), "peer");
    const WindowId window = client.find_window(title, 20s);
    if (window == 0) {
        throw std::runtime_error("the window of " + path +
                                 " never showed: " + peer.standard_error());
    }
    measure({desktop.display(), client, window, peer, started, {}}, figures);
    return figures;
}

std::string renderer()
{
    SquareRun run;
    return run.gl_renderer();
}

// The values 3, 1, 2 give "2.0 [1.0-3.0]". A figure that no run produced gives "-", as percentile
// cannot take an empty list.
std::string summary(std::vector<double> values)
{
    if (values.empty()) {
        return "-";
    }
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.1f [%.1f-%.1f]", percentile(values, 0.5), values.front(),
                  values.back());
    return text;
}

// Numbers get the stream's default six significant digits: 1234.5678 becomes 1234.57. No values
// give "[]".
std::string json_number_list(const std::vector<double>& values)
{
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : ", ") << values[i];
    }
    out << "]";
    return out.str();
}

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    std::string classic_dir;
    std::vector<std::pair<std::string, std::string>> given_runtimes;
    std::string json_path = "square-benchmark.json";
    std::vector<std::string> places = {"bare", "openbox", "mutter"};
    std::vector<std::pair<std::string, std::string>> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, static_cast<int>(std::strtol(argv[++i], nullptr, 10)));
        } else if (argument == "--classic-sdl" && i + 1 < argc) {
            classic_dir = argv[++i];
        } else if (argument == "--runtime" && i + 1 < argc &&
                   std::string(argv[i + 1]).find('=') != std::string::npos) {
            const std::string runtime = argv[++i];
            const auto equals = runtime.find('=');
            given_runtimes.emplace_back(runtime.substr(0, equals), runtime.substr(equals + 1));
        } else if (argument == "--places" && i + 1 < argc) {
            places.clear();
            std::istringstream list(argv[++i]);
            for (std::string place; std::getline(list, place, ',');) {
                places.push_back(place);
            }
        } else if (argument == "--json" && i + 1 < argc) {
            json_path = argv[++i];
        } else if (argument == "--program" && i + 1 < argc &&
                   std::string(argv[i + 1]).find('=') != std::string::npos) {
            const std::string program = argv[++i];
            const auto equals = program.find('=');
            programs.emplace_back(program.substr(0, equals), program.substr(equals + 1));
        } else {
            std::cerr
                << "usage: square_benchmark [--runs N] [--classic-sdl DIR] [--runtime NAME=DIR]..."
                   " [--places PLACE,...] [--json PATH]"
                   " [--program NAME=PATH]...\n";
            return 2;
        }
    }

    std::vector<std::pair<std::string, Environment>> runtimes = {
        {"default runtime", {}},
        {"default, GL scaling off", {{"SDL12COMPAT_OPENGL_SCALING", "0"}}},
    };
    if (!classic_dir.empty()) {
        runtimes.push_back({"classic 1.2.15", {{"LD_LIBRARY_PATH", classic_dir}}});
    }
    for (const auto& [name, dir] : given_runtimes) {
        runtimes.push_back({name, {{"LD_LIBRARY_PATH", dir}}});
    }
    if (programs.empty()) {
        programs.emplace_back("", program_path());
    }
    // Every runtime with every program, then the peers; the program is
    // named by SQUARE_EXECUTABLE in this process's environment, which the
    // test kit reads to start it.
    std::vector<std::pair<std::string, std::function<Figures()>>> configurations;
    for (const auto& [program, path] : programs) {
        for (const auto& [runtime, environment] : runtimes) {
            configurations.emplace_back(
                program.empty() ? runtime : std::string(runtime).append(", ").append(program),
                // Copies under names of their own: a structured binding is
                // not captured in C++17, and a capture of the same name
                // shadows it (-Wshadow in Clang 19).
                [settings = environment, executable = path] {
                    setenv("SQUARE_EXECUTABLE", executable.c_str(), 1);
                    return measure_program(settings);
                });
        }
    }
    std::vector<std::string> peers;
    std::istringstream peer_list(SQUARE_PEERS);
    for (std::string peer; std::getline(peer_list, peer, ',');) {
        const std::string name = peer.substr(0, peer.find('='));
        const std::string path = peer.substr(peer.find('=') + 1);
        peers.push_back(name);
        configurations.emplace_back(
            name, [path, name] { return measure_peer(path, "square peer: " + name); });
    }

    // By place, configuration and figure.
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<double>>>>
        results;
    try {
        for (int run = 0; run < runs; ++run) {
            for (const std::string& place : places) {
                setenv("SQUARE_DESKTOP", place.c_str(), 1);
                for (const auto& [name, measure_one] : configurations) {
                    for (const auto& [figure, value] : measure_one()) {
                        results[place][name][figure].push_back(value);
                    }
                }
            }
            std::cerr << "run " << run + 1 << " of " << runs << " done\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "square_benchmark: " << error.what() << "\n";
        return 1;
    }
    setenv("SQUARE_DESKTOP", "bare", 1);
    setenv("SQUARE_EXECUTABLE", programs.front().second.c_str(), 1);

    // A figure's median over its median for the best peer, in one place:
    // for the figures that the goals are set on.
    const std::set<std::string> goal_figures = {"start to picture on screen", "event to frame p50",
                                                "event to frame p90"};
    const auto ratio = [&](const std::string& place, const std::string& name,
                           const std::string& figure) -> std::optional<double> {
        const auto& values = results[place][name][figure];
        std::optional<double> best;
        for (const std::string& peer : peers) {
            const auto& peer_values = results[place][peer][figure];
            if (!peer_values.empty()) {
                const double median = percentile(peer_values, 0.5);
                best = best ? std::min(*best, median) : median;
            }
        }
        if (!goal_figures.count(figure) || values.empty() || !best || *best <= 0) {
            return std::nullopt;
        }
        return percentile(values, 0.5) / *best;
    };

    const std::string gl = renderer();
    std::cout << "square benchmark: " << runs << " run(s) per configuration, "
              << std::thread::hardware_concurrency() << " cores, GL renderer " << gl << "\n"
              << "each cell: median [min-max] over the runs, and for the first frame and\n"
                 "the latency, its ratio to the best peer's median\n";
    for (const std::string& place : places) {
        std::printf("\n%s\n%-32s",
                    place == "bare" ? "on a bare X server" : ("under " + place).c_str(), "figure");
        for (const auto& configuration : configurations) {
            std::printf(" | %-28s", configuration.first.c_str());
        }
        std::printf("\n");
        for (const auto& [figure, unit] : figure_names) {
            const std::string label =
                unit.empty() ? figure : std::string(figure).append(" (").append(unit).append(")");
            std::printf("%-32s", label.c_str());
            for (const auto& configuration : configurations) {
                std::string cell = summary(results[place][configuration.first][figure]);
                if (const auto times = ratio(place, configuration.first, figure)) {
                    char text[16];
                    std::snprintf(text, sizeof text, " x%.2f", *times);
                    cell += text;
                }
                std::printf(" | %-28s", cell.c_str());
            }
            std::printf("\n");
        }
    }

    std::ofstream json(json_path);
    json << "{\n  \"runs\": " << runs << ",\n  \"cores\": " << std::thread::hardware_concurrency()
         << ",\n  \"renderer\": " << json_string(gl) << ",\n  \"places\": {";
    for (size_t p = 0; p < places.size(); ++p) {
        json << (p == 0 ? "" : ",") << "\n    " << json_string(places[p]) << ": {";
        for (size_t c = 0; c < configurations.size(); ++c) {
            const std::string& name = configurations[c].first;
            json << (c == 0 ? "" : ",") << "\n      " << json_string(name) << ": {";
            for (size_t f = 0; f < figure_names.size(); ++f) {
                const auto& [figure, unit] = figure_names[f];
                const auto& values = results[places[p]][name][figure];
                json << (f == 0 ? "" : ",") << "\n        " << json_string(figure)
                     << ": {\"unit\": " << json_string(unit)
                     << ", \"values\": " << json_number_list(values);
                if (!values.empty()) {
                    json << ", \"median\": " << percentile(values, 0.5);
                }
                if (const auto times = ratio(places[p], name, figure)) {
                    json << ", \"to best peer\": " << *times;
                }
                json << "}";
            }
            json << "\n      }";
        }
        json << "\n    }";
    }
    json << "\n  }\n}\n";
    json.close();
    std::cout << "\n" << std::filesystem::absolute(json_path).string() << "\n";
    return 0;
}
