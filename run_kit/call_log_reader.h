// Reading the call log that the preload library writes (see call_log.cpp) and
// splitting it into start-up, one entry per successful wait with its frame,
// and what came after the loop.
#pragma once

#include <string>
#include <vector>

namespace run_kit
{

// The start-up calls of a run in which everything succeeds.
extern const std::vector<std::string> startup_calls;
// The calls of one complete frame, in order: a clear, the picture's drawing
// (window_kit/expected_window.cpp), a flush and the swap.
const std::vector<std::string>& frame_calls();

struct CallLog {
    // Lines before the first wait.
    std::vector<std::string> startup;
    // The type of each event that a successful wait returned; each one was
    // followed by exactly one complete frame.
    std::vector<unsigned> events;
    // True when the log ends inside a frame (the program is drawing).
    bool mid_frame = false;
    // Lines after the last complete frame: a failed wait, SDL_Quit().
    std::vector<std::string> after_loop;
    // The first line that breaks the expected order, with its number; empty if none.
    std::string problem;

    size_t lines = 0;
};

CallLog parse_call_log(const std::string& text);
CallLog read_call_log(const std::string& path);

// The log as numbered lines, for failure messages.
std::string numbered(const std::string& text);

} // namespace run_kit
