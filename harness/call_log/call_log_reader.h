// Reading the call log that the preload library writes (see call_log.cpp) and
// splitting it into start-up, one entry per successful wait with its frame,
// and what came after the loop, held to description.json.
#pragma once

#include <string>
#include <vector>

namespace run_kit
{

// The start-up calls of a run in which everything succeeds: description.json's
// "startup", the program's title in place of TITLE.
extern const std::vector<std::string> startup_calls;
// Those of a run whose video mode could not be set: the calls up to it, its
// failure, and SDL_Quit().
std::vector<std::string> failed_video_mode_calls();

struct CallLog {
    // Lines before the first wait.
    std::vector<std::string> startup;
    // The type of each event that a successful wait returned; each one was
    // followed by exactly one complete frame of a picture of the description,
    // which `pictures` names.
    std::vector<unsigned> events;
    std::vector<std::string> pictures;
    // True when the log ends inside a frame (the program is drawing).
    bool mid_frame = false;
    // Lines after the last complete frame: a failed wait, SDL_Quit().
    std::vector<std::string> after_loop;
    // The first line that breaks the description, with its number; empty if none.
    std::string problem;

    size_t lines = 0;
};

CallLog parse_call_log(const std::string& text);
CallLog read_call_log(const std::string& path);

// The log as numbered lines, for failure messages.
std::string numbered(const std::string& text);

} // namespace run_kit
