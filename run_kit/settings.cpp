/*
 * Answers where the tests' tools and outputs lie and how the desktop is set up, from SQUARE_
 * environment variables, values fixed at build time, or the first with the second as fallback.
 * Nothing is kept here between calls.
 */
#include "settings.h"

#include "child_process.h"

using namespace window_kit;

namespace run_kit
{

std::string desktop_kind()
{
    return environment_variable("SQUARE_DESKTOP", "bare");
}

int desktop_slow_start_ms()
{
    // std::stoi ignores trailing text, so "250ms" gives 250; text with no leading number throws
    // std::invalid_argument.
    return std::stoi(environment_variable("SQUARE_DESKTOP_SLOW_START_MS", "0"));
}

std::string slow_start_library()
{
    return SLOW_START_LIBRARY;
}

std::string program_path()
{
    return environment_variable("SQUARE_EXECUTABLE", SQUARE_PROGRAM);
}

std::string sdl_library_dir()
{
    return environment_variable("SQUARE_SDL_LIBRARY_DIR");
}

std::string emulator()
{
    return environment_variable("SQUARE_EMULATOR");
}

std::string emulator_root()
{
    return environment_variable("SQUARE_EMULATOR_ROOT");
}

std::string call_log_library()
{
    return environment_variable("SQUARE_CALL_LOG_LIBRARY", CALL_LOG_LIBRARY);
}

std::string windows_dir()
{
    return environment_variable("SQUARE_WINDOWS_DIR");
}

std::string wine_prefix()
{
    // Joined at compile time, so RUN_ARTIFACT_DIR must be a string literal.
    return RUN_ARTIFACT_DIR "/wineprefix";
}

std::string artifact_dir()
{
    return RUN_ARTIFACT_DIR;
}

} // namespace run_kit
