/*
 * Turns environment variables and compile-time macros into the values that a test run is set up
 * from, and keeps no state between calls. Only sdl_library_dir does more than look up one value:
 * it builds on sdl_runtime and searches the build's list of runtimes.
 */
#include "settings.h"

#include "child_process.h"

#include <sstream>
#include <stdexcept>

using namespace window_kit;

namespace run_kit
{

std::string desktop_kind()
{
    return environment_variable("SQUARE_DESKTOP", "bare");
}

int desktop_slow_start_ms()
{
    // std::stoi throws on text that does not begin with a number, and ignores what follows one:
    // "250ms" gives 250.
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

std::string sdl_runtime()
{
    return environment_variable("SQUARE_SDL_RUNTIME", "default-sdl");
}

std::string sdl_library_dir()
{
    // Taken before the runtime's name is looked up, so a folder given here works even with a name
    // that the list lacks.
    if (std::string dir = environment_variable("SQUARE_SDL_LIBRARY_DIR"); !dir.empty()) {
        return dir;
    }
    const std::string runtime = sdl_runtime();
    if (runtime == "default-sdl") {
        return "";
    }
    // NAME=FOLDER, comma-separated, as tests/CMakeLists.txt found them.
    std::istringstream runtimes(SDL_RUNTIME_FOLDERS);
    for (std::string pair; std::getline(runtimes, pair, ',');) {
        // The "=" keeps a name from matching a longer one that begins with it. For classic-sdl,
        // "classic-sdl=/opt/a" loses its first 12 characters and gives "/opt/a".
        if (pair.rfind(runtime + "=", 0) == 0) {
            return pair.substr(runtime.size() + 1);
        }
    }
    // An empty result would mean the runtime the program was built against, so an unknown name
    // throws instead of testing the wrong one.
    throw std::runtime_error("SQUARE_SDL_RUNTIME is \"" + runtime +
                             "\", a runtime this build was not given");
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

std::string windows_exit_code_program()
{
    return environment_variable("SQUARE_WINDOWS_EXIT_CODE", WINDOWS_EXIT_CODE_PROGRAM);
}

std::string wine_prefix()
{
    // The compiler joins the two literals, so RUN_ARTIFACT_DIR must expand to a string literal.
    return RUN_ARTIFACT_DIR "/wineprefix";
}

std::string artifact_dir()
{
    return RUN_ARTIFACT_DIR;
}

} // namespace run_kit
