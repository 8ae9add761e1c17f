// Benchmark of the real program, unchanged, in a private X display: start-up,
// event-to-frame latency, idle cost, a burst of input, memory and close time,
// on each SDL 1.2 runtime, in each place (a bare X server, or a desktop as
// the tests start it), runtimes and places interleaved run by run. It prints
// figures (median with min and max over the runs), a table per place, and
// never passes or fails on them.
//
//   square_benchmark [--runs N] [--classic-sdl DIR] [--waiting-sdl DIR]
//                    [--waiting-compat DIR] [--places PLACE,...] [--json PATH]
//                    [--program NAME=PATH]...
//
// PLACE is "bare" or a desktop of run_kit/desktops.json; the places are
// bare,openbox,mutter unless told otherwise. Each --program adds a build of
// the program to compare, measured side by side with the others in every
// run; without one, the build tree's is used.

#include "child_process.h"
#include "expected_window.h"
#include "square_run.h"

#include "SDL.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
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
constexpr int burst_events = 1000;
constexpr auto poll_interval = 200us;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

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
        if (count_swaps(run.log_text()) > swaps) {
            return Clock::now();
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return std::nullopt;
}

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
    {"start to first frame", "ms"}, {"start to picture on screen", "ms"},
    {"event to frame p50", "ms"},
    {"event to frame p90", "ms"},   {"idle CPU", "ms/s"},
    {"idle wake-ups", "/s"},        {"burst frames", "of 1000"},
    {"burst drain", "ms"},          {"burst events lost", "of 1000"},
    {"peak resident", "MiB"},       {"threads", ""},
    {"close to exit", "ms"},
};

// One run of the program in one configuration: every figure once.
Figures measure(const Environment& environment)
{
    Figures figures;
    SquareRun run({}, environment);
    const pid_t pid = run.program().pid();
    const auto first = wait_for_swap(run, 0);
    if (!first) {
        throw std::runtime_error("the program drew no frame: " + run.program().standard_error());
    }
    figures["start to first frame"] = milliseconds(*first - run.started());
    const WindowId window = run.window();
    if (window == 0) {
        throw std::runtime_error("the window never showed");
    }
    // The first read of the window that shows the whole picture.
    for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline;
         std::this_thread::sleep_for(poll_interval)) {
        const auto image = run.client().capture(window);
        if (image && picture_differences(*image).empty()) {
            figures["start to picture on screen"] = milliseconds(Clock::now() - run.started());
            break;
        }
    }
    run.settle();
    figures["peak resident"] = static_cast<double>(peak_resident_kib(pid)) / 1024.0;
    figures["threads"] =
        static_cast<double>(status_number("/proc/" + std::to_string(pid) + "/status", "Threads"));

    std::vector<double> latencies;
    // A fixed seed, so that every run and configuration meets the same phases.
    std::mt19937 random(12345); // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::uniform_int_distribution<long> jitter(
        0, std::chrono::duration_cast<std::chrono::microseconds>(latency_jitter).count());
    for (int i = 0; i < latency_events; ++i) {
        const size_t swaps = count_swaps(run.log_text());
        const auto sent = Clock::now();
        // Six places inside the window, whatever its size: each move is
        // to another, so each is a motion that the program draws.
        run.client().move_pointer(window, window_width * (1 + (i % 2) * 2) / 4,
                                  window_height * (1 + i % 3) / 4);
        if (const auto drawn = wait_for_swap(run, swaps)) {
            latencies.push_back(milliseconds(*drawn - sent));
        }
        run.settle(30ms);
        std::this_thread::sleep_for(latency_spacing + std::chrono::microseconds(jitter(random)));
    }
    if (!latencies.empty()) {
        figures["event to frame p50"] = percentile(latencies, 0.5);
        figures["event to frame p90"] = percentile(latencies, 0.9);
    }

    run.settle();
    const double cpu_before = cpu_seconds(pid);
    const long switches_before = context_switches(pid);
    std::this_thread::sleep_for(idle_time);
    const double seconds = std::chrono::duration<double>(idle_time).count();
    figures["idle CPU"] = (cpu_seconds(pid) - cpu_before) * 1000.0 / seconds;
    figures["idle wake-ups"] =
        static_cast<double>(context_switches(pid) - switches_before) / seconds;

    const CallLog before = run.settle();
    const size_t swaps_before = count_swaps(run.log_text());
    const auto burst_start = Clock::now();
    // Along rows inside the window, one pixel apart, whatever its size.
    const int across = window_width - 40;
    for (int i = 0; i < burst_events; ++i) {
        run.client().move_pointer(window, 20 + i % across,
                                  20 + (i / across) * 7 % (window_height - 40));
    }
    // Drained once the log has not changed for half a second.
    std::string last = run.log_text();
    auto last_change = Clock::now();
    const auto quiet = std::chrono::milliseconds(500);
    while (Clock::now() - last_change < quiet) {
        std::this_thread::sleep_for(poll_interval);
        std::string now = run.log_text();
        if (now != last) {
            last = std::move(now);
            last_change = Clock::now();
        }
    }
    const CallLog after = parse_call_log(last);
    const auto motions = static_cast<double>(
        std::count(after.events.begin() + static_cast<std::ptrdiff_t>(before.events.size()),
                   after.events.end(), static_cast<unsigned>(SDL_MOUSEMOTION)));
    figures["burst frames"] = static_cast<double>(count_swaps(last) - swaps_before);
    figures["burst drain"] = milliseconds(last_change - burst_start);
    figures["burst events lost"] = burst_events - motions;

    const auto close_start = Clock::now();
    run.client().request_close(window);
    if (run.program().wait(20s)) {
        figures["close to exit"] = milliseconds(Clock::now() - close_start);
    }
    return figures;
}

std::string renderer()
{
    SquareRun run;
    return run.gl_renderer();
}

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
    std::string waiting_dir;
    std::string waiting_compat_dir;
    std::string json_path = "square-benchmark.json";
    std::vector<std::string> places = {"bare", "openbox", "mutter"};
    std::vector<std::pair<std::string, std::string>> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, static_cast<int>(std::strtol(argv[++i], nullptr, 10)));
        } else if (argument == "--classic-sdl" && i + 1 < argc) {
            classic_dir = argv[++i];
        } else if (argument == "--waiting-sdl" && i + 1 < argc) {
            waiting_dir = argv[++i];
        } else if (argument == "--waiting-compat" && i + 1 < argc) {
            waiting_compat_dir = argv[++i];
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
                << "usage: square_benchmark [--runs N] [--classic-sdl DIR] [--waiting-sdl DIR]"
                   " [--waiting-compat DIR] [--places PLACE,...] [--json PATH]"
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
    if (!waiting_dir.empty()) {
        runtimes.push_back({"1.2.15 waiting", {{"LD_LIBRARY_PATH", waiting_dir}}});
    }
    if (!waiting_compat_dir.empty()) {
        runtimes.push_back({"sdl12-compat waiting", {{"LD_LIBRARY_PATH", waiting_compat_dir}}});
    }
    if (programs.empty()) {
        programs.emplace_back("", program_path());
    }
    // Every runtime with every program; the program is passed on as
    // SQUARE_EXECUTABLE, which the test kit starts.
    std::vector<std::pair<std::string, Environment>> configurations;
    for (const auto& [program, path] : programs) {
        for (const auto& [runtime, environment] : runtimes) {
            Environment with_program = environment;
            with_program["SQUARE_EXECUTABLE"] = path;
            configurations.emplace_back(
                program.empty() ? runtime : std::string(runtime).append(", ").append(program),
                with_program);
        }
    }

    // By place, configuration and figure.
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<double>>>>
        results;
    try {
        for (int run = 0; run < runs; ++run) {
            for (const std::string& place : places) {
                setenv("SQUARE_DESKTOP", place.c_str(), 1);
                for (const auto& [name, environment] : configurations) {
                    setenv("SQUARE_EXECUTABLE", environment.at("SQUARE_EXECUTABLE")->c_str(), 1);
                    for (const auto& [figure, value] : measure(environment)) {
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

    const std::string gl = renderer();
    std::cout << "square benchmark: " << runs << " run(s) per configuration, "
              << std::thread::hardware_concurrency() << " cores, GL renderer " << gl << "\n"
              << "each cell: median [min-max] over the runs\n";
    for (const std::string& place : places) {
        std::printf("\n%s\n%-28s", place == "bare" ? "on a bare X server" : ("under " + place).c_str(),
                    "figure");
        for (const auto& configuration : configurations) {
            std::printf(" | %-26s", configuration.first.c_str());
        }
        std::printf("\n");
        for (const auto& [figure, unit] : figure_names) {
            const std::string label =
                unit.empty() ? figure : std::string(figure).append(" (").append(unit).append(")");
            std::printf("%-28s", label.c_str());
            for (const auto& configuration : configurations) {
                std::printf(" | %-26s",
                            summary(results[place][configuration.first][figure]).c_str());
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
