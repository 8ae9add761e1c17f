// The test kit's settings: every variable of the environment that the kit
// reads is read here, each with what it is for and its default. The tests'
// CMakeLists.txt sets them for each group of tests; docs/testing.md lists
// them too.
#pragma once

#include <string>

namespace run_kit
{

// The desktop the tests of this run use: $SQUARE_DESKTOP, or "bare".
std::string desktop_kind();
// A desktop whose window manager and compositing manager start slowly: they
// sleep this many milliseconds ($SQUARE_DESKTOP_SLOW_START_MS, 0 for none)
// once they hold the root window and before they manage windows, as on a
// machine busy or cold at log-in. The sleep is the slow start library's,
// preloaded into them.
int desktop_slow_start_ms();
std::string slow_start_library();
// The program under test: $SQUARE_EXECUTABLE if set (an installed copy, say),
// otherwise the one from this build tree.
std::string program_path();
// The SDL 1.2 runtime the program is to run on, by the name its tests carry
// ($SQUARE_SDL_RUNTIME): default-sdl, the one it was built against, or one of
// the others this build was given (classic-sdl, and those of SQUARE_SDL_RUNTIMES).
std::string sdl_runtime();
// The directory that holds that runtime's libSDL-1.2.so.0: the build's own
// folder for it, or $SQUARE_SDL_LIBRARY_DIR where set (a runtime of another
// architecture); empty for the one the program was built against.
std::string sdl_library_dir();
// The emulator that runs a program built for another architecture
// ($SQUARE_EMULATOR: qemu-aarch64 or qemu-arm for an ARM build), with that
// architecture's libraries under $SQUARE_EMULATOR_ROOT; empty for a native one.
std::string emulator();
std::string emulator_root();
// The call log to preload: $SQUARE_CALL_LOG_LIBRARY (one built for the
// emulated architecture), otherwise this build tree's.
std::string call_log_library();
// The Windows build to run under Wine instead: a folder that holds
// square.exe with SDL.dll beside it, such as the Windows build tree or the
// unpacked zip ($SQUARE_WINDOWS_DIR); empty for the Linux program.
std::string windows_dir();
// The Windows launcher that runs the Windows build under Wine and reports
// its exit code as Windows has it ($SQUARE_WINDOWS_EXIT_CODE, by default the
// one the tests build); empty where there is none, and the program then runs
// directly, its status Wine's Unix one.
std::string windows_exit_code_program();
// The Wine prefix the Windows build runs in: the one in this build tree that
// the windows:prefix test makes (a test may name another in WINEPREFIX).
std::string wine_prefix();
// Where tests leave evidence for a person to look at, such as PNGs of wrong frames.
std::string artifact_dir();

} // namespace run_kit
