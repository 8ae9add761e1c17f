/*
 * Turns the text of a call log into a CallLog by moving one index over its lines in three stages:
 * the calls before the first wait, then one successful wait and its frame at a time, then the
 * rest. Start-up lines are compared with startup_calls, and frames with the calls of the
 * description's pictures. The first mismatch goes into the problem field and stops the later
 * stages, so the other fields are complete only while that field is empty.
 */
#include "call_log_reader.h"

#include "child_process.h"
#include "expected_window.h"
#include "log_format.h"

#include <algorithm>
#include <sstream>

using namespace window_kit;

namespace run_kit
{

// The description's start-up, with its title in place of TITLE.
const std::vector<std::string> startup_calls = [] {
    std::vector<std::string> calls = description::startup;
    for (std::string& call : calls) {
        const size_t title = call.find("(TITLE,");
        if (title != std::string::npos) {
            // Replaces only the five letters of TITLE; the parenthesis and comma that were matched
            // with it stay.
            call.replace(title + 1, 5, call_log::quoted(window_title.c_str()));
        }
    }
    return calls;
}();

std::vector<std::string> failed_video_mode_calls()
{
    std::vector<std::string> calls;
    for (const std::string& call : startup_calls) {
        if (call.rfind("SDL_SetVideoMode(", 0) == 0) {
            // Cuts at the last " = ", so "f(1) = 2" becomes "f(1) = NULL".
            calls.push_back(call.substr(0, call.rfind(" = ")) + " = NULL");
            calls.emplace_back("SDL_Quit()");
            break;
        }
        calls.push_back(call);
    }
    return calls;
}

namespace
{

const std::string event_prefix = "SDL_WaitEvent() = 1 type=";

bool is_drawing(const std::string& line)
{
    return line.rfind("gl", 0) == 0 || line.rfind("SDL_GL_", 0) == 0;
}

// How many of the lines from `at` match the frame of `picture`.
size_t matching(const std::vector<std::string>& lines, size_t at, const std::string& picture)
{
    const std::vector<std::string>& frame = picture_calls(picture);
    size_t k = 0;
    // The log may end inside the frame, or right at the wait, which gives 0.
    while (k < frame.size() && at + k < lines.size() && lines[at + k] == frame[k]) {
        ++k;
    }
    return k;
}

} // namespace

CallLog parse_call_log(const std::string& text)
{
    // Only whole lines: a reader may see a line that is being written in
    // part, where the write spans two pages of the file, and that part is
    // no call of its own.
    std::vector<std::string> lines;
    // Without any newline rfind gives npos, and npos + 1 is 0, so nothing is parsed; "a\nb" keeps
    // "a\n".
    std::istringstream stream(text.substr(0, text.rfind('\n') + 1));
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    CallLog log;
    log.lines = lines.size();
    size_t i = 0;
    const auto complain = [&](size_t at, const std::string& why) {
        if (log.problem.empty()) {
            log.problem = "line " + std::to_string(at + 1) + " \"" +
                          (at < lines.size() ? lines[at] : std::string("(end)")) + "\": " + why;
        }
    };
    for (; i < lines.size() && lines[i].rfind("SDL_WaitEvent", 0) != 0; ++i) {
        log.startup.push_back(lines[i]);
    }
    // A run that got as far as waiting made the description's start-up calls.
    if (i < lines.size()) {
        // Runs to the longer of the two lists, so a missing call counts as well as an extra one.
        // If the log's start-up is too short, the line quoted is the wait itself.
        for (size_t k = 0; k < std::max(log.startup.size(), startup_calls.size()); ++k) {
            if (k >= log.startup.size() || k >= startup_calls.size() ||
                log.startup[k] != startup_calls[k]) {
                complain(k, k < startup_calls.size()
                                ? R"(expected ")" + startup_calls[k] +
                                      R"(" of the "startup" of description.json)"
                                : R"(a call the "startup" of description.json does not make)");
                break;
            }
        }
    }
    while (log.problem.empty() && i < lines.size() && lines[i].rfind(event_prefix, 0) == 0) {
        const auto type = std::stoul(lines[i].substr(event_prefix.size()));
        // The picture whose frame matches, or else the one that matches longest.
        const std::string* best = nullptr;
        size_t best_length = 0;
        for (const description::Picture& picture : description::pictures) {
            const size_t length = matching(lines, i + 1, picture.name);
            // On a tie the earlier picture stays. The null test picks the first picture even when
            // nothing matches, so the complaint below has a frame to quote.
            if (best == nullptr || length > best_length) {
                best = &picture.name;
                best_length = length;
            }
        }
        const std::vector<std::string>& frame = picture_calls(*best);
        // A differing line is an error, but running out of lines is not. With i = 10 and 3 of 5
        // calls matched, index 14 is the culprit in a log of 20 lines; a log of 14 lines just ends
        // mid-frame.
        if (best_length < frame.size() && i + 1 + best_length < lines.size()) {
            complain(i + 1 + best_length, "expected \"" + frame[best_length] + "\" of picture \"" +
                                              *best + "\" of description.json");
            break;
        }
        if (best_length < frame.size()) {
            log.mid_frame = true;
            // The unfinished frame's event is not recorded, and its lines stay out of after_loop.
            i = lines.size();
            break;
        }
        log.events.push_back(static_cast<unsigned>(type));
        log.pictures.push_back(*best);
        i += 1 + frame.size();
    }
    for (; log.problem.empty() && i < lines.size(); ++i) {
        if (is_drawing(lines[i])) {
            // The drawing line is still stored below, then the loop ends because a problem is set.
            complain(i, "drawing outside a frame (after the event's frame of description.json)");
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
    // Counts from 1, as the problem text does, but also shows an unfinished last line, which
    // parse_call_log drops.
    std::istringstream stream(text);
    std::string out;
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        out += std::to_string(++number) + ": " + line + "\n";
    }
    return out;
}

} // namespace run_kit
