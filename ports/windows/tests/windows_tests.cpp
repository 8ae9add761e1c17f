// End-to-end tests of the Windows build, square.exe with SDL.dll beside it,
// run under Wine in a private X server: Wine's opengl32 draws through Mesa.
// Each run gets its own copy of the folder, since SDL writes stdout.txt and
// stderr.txt beside the program. There is no call log under Wine, so the
// frame-per-event and idle checks run on Linux only.

#include "expected_window.h"
#include "input_suites.h"
#include "square_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace window_kit;
using namespace run_kit;
using namespace testkit;

namespace
{

// The files in the run's folder.
std::set<std::string> folder_files(const SquareRun& run)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run.windows_folder())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Closes the window as a window manager does: status 0, and SDL removed the
// empty stdout.txt and stderr.txt it had made.
void expect_closed_and_tidy(SquareRun& run, const std::set<std::string>& before)
{
    const auto status = run.close();
    EXPECT_EQ(status, std::optional<int>(0)) << describe_status(status) << evidence(run);
    EXPECT_EQ(folder_files(run), before) << "files left beside square.exe";
}

// What the PE header says: the subsystem, the DLLs imported and the
// hardening marks (the DllCharacteristics that Windows acts on), from the
// cross toolchain's objdump.
struct PortableExecutable {
    std::string subsystem;
    std::set<std::string> imports;
    std::set<std::string> characteristics;
};

PortableExecutable inspect(const std::string& path)
{
    const TemporaryDirectory directory;
    ChildProcess objdump("/usr/bin/x86_64-w64-mingw32-objdump", {"-p", path}, {}, directory.path(),
                         "objdump");
    objdump.wait(30s);
    PortableExecutable result;
    std::istringstream lines(objdump.standard_output());
    bool in_characteristics = false;
    for (std::string line; std::getline(lines, line);) {
        // objdump lists the marks one a line, indented, under their number.
        if (in_characteristics && line.rfind('\t', 0) == 0) {
            result.characteristics.insert(line.substr(line.find_first_not_of('\t')));
            continue;
        }
        in_characteristics = line.rfind("DllCharacteristics", 0) == 0;
        if (line.rfind("Subsystem", 0) == 0) {
            const auto name = line.find('(');
            result.subsystem = name == std::string::npos ? line : line.substr(name);
        } else if (const auto at = line.find("DLL Name: "); at != std::string::npos) {
            result.imports.insert(line.substr(at + 10));
        }
    }
    return result;
}

} // namespace

TEST(Executable, IsAGuiProgramThatNeedsOnlySdlAndSystemDlls)
{
    const PortableExecutable exe = inspect(windows_dir() + "/" PROGRAM_NAME ".exe");
    EXPECT_EQ(exe.subsystem, "(Windows GUI)") << "a console window would open beside it";
    // ADVAPI32 for the stack guard's random start (see below).
    EXPECT_EQ(exe.imports, (std::set<std::string>{"SDL.dll", "OPENGL32.dll", "KERNEL32.dll",
                                                  "ADVAPI32.dll", "msvcrt.dll"}));
    EXPECT_TRUE(std::filesystem::exists(windows_dir() + "/SDL.dll"));
}

// Address space layout randomisation (at 64-bit addresses) and data that
// cannot be run, for the program and SDL alike.
TEST(Executable, AndSdlAreMarkedForRandomAddressesAndDataThatDoesNotRun)
{
    const std::set<std::string> marks = {"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"};
    for (const char* file : {PROGRAM_NAME ".exe", "SDL.dll"}) {
        const PortableExecutable binary = inspect(windows_dir() + "/" + file);
        for (const auto& mark : marks) {
            EXPECT_EQ(binary.characteristics.count(mark), 1u) << file << " is not marked " << mark;
        }
    }
}

// Stack protection and fortified functions, for the program and SDL alike,
// with their runtime linked in: its messages are in each file, and no file
// imports libssp-0.dll.
TEST(Executable, AndSdlCarryTheStackProtectorAndFortifiedFunctionsWithoutADll)
{
    for (const char* file : {PROGRAM_NAME ".exe", "SDL.dll"}) {
        const std::string path = windows_dir() + "/" + file;
        for (const auto& import : inspect(path).imports) {
            EXPECT_EQ(import.find("ssp"), std::string::npos) << file << " imports " << import;
        }
        std::ifstream binary(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(binary)),
                                std::istreambuf_iterator<char>());
        for (const char* check :
             {"*** stack smashing detected ***", "*** buffer overflow detected ***"}) {
            EXPECT_NE(bytes.find(check), std::string::npos)
                << file << " has no \"" << check << "\"";
        }
    }
}

TEST(Window, HasItsTitleAndItsFixedSize)
{
    SquareRun run;
    const auto files = folder_files(run);
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << "no window titled " << window_title << evidence(run);

    expect_title_and_fixed_size(run.client(), window);
    // Wine keeps the title whole in the legacy name too, in the encoding X
    // gives it: Latin-1 (STRING) where the title fits, compound text where
    // it does not.
    EXPECT_EQ(run.client().text(window, "WM_NAME"), std::optional<std::string>(window_title))
        << "the legacy WM_NAME, as a window manager decodes it";
    expect_closed_and_tidy(run, files);
}

namespace
{

// A Windows code page, as Wine takes it from the Unix locale it starts in.
struct LocaleCase {
    std::string name;
    std::string locale;
};

// The title tests' locales: the table in tests/CMakeLists.txt, which also
// makes a Wine prefix for each, as NAME=LOCALE entries between commas.
std::vector<LocaleCase> locale_cases()
{
    std::vector<LocaleCase> cases;
    std::istringstream table(TITLE_LOCALES);
    for (std::string entry; std::getline(table, entry, ',');) {
        const auto equals = entry.find('=');
        cases.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    return cases;
}

// The prefix made for the locale by the windows:prefix fixtures, and the
// locale itself, compiled into the test's own folder.
Environment locale_environment(const std::string& locale)
{
    if (locale == "C.UTF-8") {
        return {};
    }
    return {{"LANG", locale},
            {"LOCPATH", artifact_dir() + "/locales"},
            {"WINEPREFIX", artifact_dir() + "/wineprefix-" + locale}};
}

// The title as the window itself holds it, read inside Wine.
std::string window_text(const SquareRun& run)
{
    const TemporaryDirectory directory;
    ChildProcess reader("/usr/bin/wine", {WINDOW_TEXT_PROGRAM}, run.environment(), directory.path(),
                        "windows_window_text");
    const auto status = reader.wait(30s);
    if (status != std::optional<int>(0)) {
        return "(windows_window_text: " + describe_status(status) + ")";
    }
    return reader.standard_output();
}

class Locale : public testing::TestWithParam<LocaleCase>
{
};

void PrintTo(const LocaleCase& locale, std::ostream* out)
{
    *out << locale.name << " (" << locale.locale << ")";
}

} // namespace

TEST_P(Locale, KeepsTheTitleWhole)
{
    SquareRun run({}, locale_environment(GetParam().locale));
    const auto files = folder_files(run);
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << "no window titled " << window_title << " in " << GetParam().locale
                          << evidence(run);
    const auto name = run.client().property(window, "_NET_WM_NAME");
    ASSERT_TRUE(name.has_value()) << "the window has no _NET_WM_NAME";
    EXPECT_EQ(name->first, window_title);
    // The code page changes nothing in the picture either.
    EXPECT_EQ(run.expect_picture(test_name()), "") << evidence(run);
    EXPECT_EQ(window_text(run), window_title) << "GetWindowTextW";
    expect_closed_and_tidy(run, files);
}

INSTANTIATE_TEST_SUITE_P(Title, Locale, testing::ValuesIn(locale_cases()),
                         [](const auto& param) { return param.param.name; });

TEST(Picture, ShowsTheDescribedPicture)
{
    SquareRun run;
    const auto files = folder_files(run);
    ASSERT_NE(run.window(), 0u) << evidence(run);
    EXPECT_EQ(run.expect_picture(test_name()), "") << evidence(run);
    expect_closed_and_tidy(run, files);
}

// Our SDL.dll's wait blocks on the thread's message queue: an idle program's
// threads hardly run (Wine's own wake now and then). With SDL's 10 ms
// polling they switched some 1,600 times in those three seconds.
TEST(Idle, TheProgramHardlyWakes)
{
    SquareRun run;
    const auto files = folder_files(run);
    const WindowId window = run.window();
    ASSERT_NE(window, 0u) << evidence(run);
    ASSERT_EQ(run.expect_picture(test_name()), "") << evidence(run);
    // The program's own process, which Wine names on its window (the one
    // started is the launcher that reports its exit code).
    const auto named = run.client().property(window, "_NET_WM_PID");
    ASSERT_TRUE(named && named->first.size() >= sizeof(long)) << "no _NET_WM_PID" << evidence(run);
    long number = 0;
    std::memcpy(&number, named->first.data(), sizeof number);
    const auto program = static_cast<pid_t>(number);
    std::this_thread::sleep_for(500ms);
    const long before = context_switches(program);
    std::this_thread::sleep_for(3s);
    const long switches = context_switches(program) - before;
    std::cout << "context switches in 3 s idle: " << switches << "\n";
    EXPECT_LE(switches, 20) << "the idle program woke up" << evidence(run);
    expect_closed_and_tidy(run, files);
}

namespace
{

// The input suites, as on Linux (harness/gtest/input_suites.h), with what Wine
// shows beyond the pixels (not which events the input becomes): the program is still running a
// second after the input, and at the close SDL has removed the stdout.txt and stderr.txt it made
// beside square.exe.
class WineChecks : public InputChecks
{
  public:
    void started(SquareRun& run) override
    {
        files_ = folder_files(run);
    }
    void drew(SquareRun& run, const InputCase& /*input*/) override
    {
        EXPECT_FALSE(run.program().wait(1s).has_value())
            << "the input ended the program; description.json says it draws one frame of the "
               "same picture";
    }
    void close(SquareRun& run) override
    {
        expect_closed_and_tidy(run, files_);
    }

  private:
    std::set<std::string> files_;
};

} // namespace

std::unique_ptr<InputChecks> testkit::input_checks()
{
    return std::make_unique<WineChecks>();
}

// Wine turns the arguments into a Windows command line, and SDL's main shim
// splits it again: quotes, backslashes, spaces, UTF-8 and empty ones must all
// survive that without changing anything.
TEST(Arguments, OddOnesThroughTheWindowsCommandLineChangeNothing)
{
    SquareRun run({"--help", "", " ", "a b", "\"quoted\"", "back\\slash\\", "\\\"", "%PATH%",
                   "\xC3\xA9t\xC3\xA9", "-", "--", "/?"});
    const auto files = folder_files(run);
    ASSERT_NE(run.window(), 0u) << evidence(run);
    EXPECT_EQ(run.expect_picture(test_name()), "") << evidence(run);
    expect_closed_and_tidy(run, files);
}

// SDL 1.2 sends a Windows GUI program's stdout and stderr to files beside it.
TEST(Startup, AFailureExitsWithStatus1AndOneLineInStderrTxt)
{
    SquareRun run({}, {{"SDL_VIDEODRIVER", "no-such-driver"}});
    const auto status = run.wait(30s);
    EXPECT_EQ(status, std::optional<int>(1)) << describe_status(status) << evidence(run);
    const std::string folder = run.windows_folder();
    // The program's message, all of the file, with only SDL's reason and
    // the display (Wine's, from the Unix environment) left open.
    const std::string message = read_file(folder + "/stderr.txt");
    EXPECT_TRUE(
        std::regex_match(message, std::regex(R"(SDL_Init failed: .+ \(DISPLAY=".*"\)\r?\n)")))
        << message;
    EXPECT_FALSE(std::filesystem::exists(folder + "/stdout.txt")) << "stdout.txt is left behind";
}
