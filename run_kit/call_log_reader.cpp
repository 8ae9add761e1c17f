/*
 * Turns the text of a call log into a CallLog and checks the order of its calls on the way. One
 * index moves forward through the lines in three stages: start-up, waits that returned an event
 * with the frame after each, and the rest. A line out of order doesn't stop the parse: the first
 * such line is described in the log's problem, and the lines after it are still sorted into the
 * result.
 */
#include "call_log_reader.h"

#include "child_process.h"
#include "expected_window.h"
#include "log_format.h"

#include <sstream>

using namespace window_kit;

namespace run_kit
{

// window_title is defined, by the include above, before this: it is
// initialised first.
const std::vector<std::string> startup_calls = {
    "SDL_Init(0x20) = 0",
    "SDL_WM_SetCaption(" + call_log::quoted(window_title.c_str()) + ", NULL)",
    "SDL_SetVideoMode(640, 480, 32, 0x2) = surface",
    "SDL_PushEvent(type=17) = 0",
};

// Built on the first call and kept, so the reference stays valid for later callers.
const std::vector<std::string>& frame_calls()
{
    // What any frame must be, around the picture's own drawing.
    static const std::vector<std::string> calls = [] {
        std::vector<std::string> frame = {"glClear(0x4000)"};
        const std::vector<std::string> drawing = expected_drawing_calls();
        frame.insert(frame.end(), drawing.begin(), drawing.end());
        frame.emplace_back("glFlush()");
        frame.emplace_back("SDL_GL_SwapBuffers()");
        return frame;
    }();
    return calls;
}

namespace
{

const std::string event_prefix = "SDL_WaitEvent() = 1 type=";

bool is_drawing(const std::string& line)
{
    return line.rfind("gl", 0) == 0 || line.rfind("SDL_GL_", 0) == 0;
}

} // namespace

CallLog parse_call_log(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    CallLog log;
    log.lines = lines.size();
    size_t i = 0;
    // Keeps only the first complaint, since later ones may just follow from it. Lines count from 1
    // here, as in numbered().
    const auto complain = [&](size_t at, const std::string& why) {
        if (log.problem.empty()) {
            log.problem = "line " + std::to_string(at + 1) + " \"" + lines[at] + "\": " + why;
        }
    };
    // Stops at any wait, even a failed one; that one lacks the event prefix, so it skips the next
    // loop and lands in after_loop.
    for (; i < lines.size() && lines[i].rfind("SDL_WaitEvent", 0) != 0; ++i) {
        if (is_drawing(lines[i])) {
            complain(i, "drawing before the first event");
        }
        log.startup.push_back(lines[i]);
    }
    while (i < lines.size() && lines[i].rfind(event_prefix, 0) == 0) {
        const auto type = std::stoul(lines[i].substr(event_prefix.size()));
        const std::vector<std::string>& frame = frame_calls();
        size_t k = 0;
        for (; k < frame.size() && i + 1 + k < lines.size(); ++k) {
            if (lines[i + 1 + k] != frame[k]) {
                // Past the clear and before the flush, the calls are the
                // picture's: say where they are written down.
                const bool drawing = k > 0 && k + 2 < frame.size();
                complain(i + 1 + k, "expected \"" + frame[k] + "\" in the frame" +
                                        (drawing ? " (the picture's drawing calls, as "
                                                   "window_kit/expected_window.cpp lists them)"
                                                 : ""));
                break;
            }
        }
        // The index still points at the event's line, so that line and the broken frame go to
        // after_loop and the event isn't counted.
        if (!log.problem.empty()) {
            break;
        }
        // The lines ran out with no mismatch, even if right after the event. Moving the index to
        // the end keeps the partial frame from being reported as drawing outside a frame.
        if (k < frame.size()) {
            log.mid_frame = true;
            i = lines.size();
            break;
        }
        log.events.push_back(static_cast<unsigned>(type));
        i += 1 + frame.size();
    }
    for (; i < lines.size(); ++i) {
        if (is_drawing(lines[i])) {
            complain(i, "drawing outside a frame");
        }
        log.after_loop.push_back(lines[i]);
    }
    return log;
}

CallLog read_call_log(const std::string& path)
{
    return parse_call_log(read_file(path));
}

std::string numbered(const std::string& text)
{
    std::istringstream stream(text);
    std::string out;
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        out += std::to_string(++number) + ": " + line + "\n";
    }
    return out;
}

} // namespace run_kit
