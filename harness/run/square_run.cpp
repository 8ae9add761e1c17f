#include "square_run.h"

#include "expected_window.h"

#include <filesystem>
#include <thread>

using namespace window_kit;

namespace run_kit
{

namespace
{

// How long the first frame may take to be swapped: many times the 10 s that
// armhf under qemu on a loaded machine has taken more than, and within the
// 120 s that each test may take.
constexpr std::chrono::milliseconds first_frame_timeout = 90s;

} // namespace

SquareRun::SquareRun(const std::vector<std::string>& arguments, const Environment& environment)
    : desktop_(std::make_unique<Desktop>(desktop_kind())),
      log_path_(directory_.path() + "/calls.log")
{
    // The program runs on this test's desktop only, whatever the session
    // around the test has.
    environment_ = desktop_->program_environment();
    std::string path = program_path();
    std::vector<std::string> argv = arguments;
    if (const std::string windows = windows_dir(); !windows.empty()) {
        // The program and its DLLs, which is all a Windows user has.
        windows_folder_ = directory_.path() + "/windows";
        std::filesystem::create_directory(windows_folder_);
        for (const auto& entry : std::filesystem::directory_iterator(windows)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".exe" || extension == ".dll")) {
                std::filesystem::copy(entry.path(), windows_folder_);
            }
        }
        // Wine's legacy WM_NAME is in the locale's encoding, so a UTF-8 one
        // keeps the title whole.
        environment_["WINEPREFIX"] = wine_prefix();
        environment_["WINEDEBUG"] = "-all";
        environment_["LANG"] = "C.UTF-8";
        environment_["LC_ALL"] = std::nullopt;
        path = "/usr/bin/wine";
        argv.insert(argv.begin(), windows_folder_ + "/" PROGRAM_NAME ".exe");
        // Through the launcher that reports its exit code, where the build
        // has one: Wine's server may kill the rest of a process that has
        // ended before its Unix exit, and its status then says SIGKILL.
        if (const std::string launcher = windows_exit_code_program(); !launcher.empty()) {
            argv.insert(argv.begin(), launcher);
        }
    } else {
        // The loader splits LD_PRELOAD at spaces as well as colons, so the
        // call log is preloaded through a link in this run's folder, whose
        // path has neither, wherever the build tree is.
        const std::string call_log = directory_.path() + "/libcall_log.so";
        std::filesystem::create_symlink(call_log_library(), call_log);
        environment_["LD_PRELOAD"] = call_log;
        environment_["CALL_LOG_FILE"] = log_path_;
#ifdef SANITIZER_RUNTIME
        // A sanitizer's runtime must come first among preloaded libraries.
        environment_["LD_PRELOAD"] = std::string(SANITIZER_RUNTIME) + ":" + call_log;
        // The program allocates nothing itself. What the leak checker finds at
        // its exit was allocated by modules that SDL and Mesa have unloaded by
        // then, so it cannot even be told apart; memory errors and undefined
        // behaviour are still checked.
        environment_["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
        if (const std::string dir = sdl_library_dir(); !dir.empty()) {
            environment_["LD_LIBRARY_PATH"] = dir;
        }
        if (const std::string qemu = emulator(); !qemu.empty()) {
            // What the program's own loader must see goes to the emulated
            // program alone, not to qemu, which is a program of this machine.
            std::string guest = "LD_PRELOAD=" + *environment_["LD_PRELOAD"];
            if (const auto dir = environment_["LD_LIBRARY_PATH"]) {
                guest += ",LD_LIBRARY_PATH=" + *dir;
            }
            environment_["QEMU_SET_ENV"] = guest;
            environment_["QEMU_LD_PREFIX"] = emulator_root();
            environment_["LD_PRELOAD"] = std::nullopt;
            environment_["LD_LIBRARY_PATH"] = std::nullopt;
            argv.insert(argv.begin(), path);
            path = qemu;
        }
    }
    for (const auto& [key, value] : environment) {
        environment_[key] = value;
    }
    if (!desktop_->display().empty()) {
        client_ = std::make_unique<XClient>(desktop_->display());
    }
    started_ = std::chrono::steady_clock::now();
    program_ =
        std::make_unique<ChildProcess>(path, argv, environment_, directory_.path(), "square");
}

SquareRun::~SquareRun()
{
    program_.reset();
    if (!windows_folder_.empty()) {
        ChildProcess wineserver(WINESERVER_PROGRAM, {"-k"}, environment_, directory_.path(),
                                "wineserver");
        wineserver.wait(10s);
    }
}

std::string SquareRun::gl_renderer()
{
    Environment without_log = environment_;
    without_log["LD_PRELOAD"] = std::nullopt;
    ChildProcess glxinfo("/usr/bin/glxinfo", {"-B"}, without_log, directory_.path(), "glxinfo");
    glxinfo.wait(20s);
    const std::string output = glxinfo.standard_output();
    const std::string label = "OpenGL renderer string: ";
    const auto start = output.find(label);
    if (start == std::string::npos) {
        return "unknown (glxinfo -B said: " + glxinfo.standard_error() + ")";
    }
    const auto end = output.find('\n', start);
    return output.substr(start + label.size(), end - start - label.size());
}

std::string SquareRun::description() const
{
    std::string where = "on the " + desktop_->kind() + " desktop, ";
    if (!windows_folder_.empty()) {
        return where + "as the Windows build under Wine";
    }
    if (!emulator().empty()) {
        where += "under " + emulator() + ", ";
    }
    const std::string dir = sdl_library_dir();
    return where + (dir.empty() ? "on the SDL 1.2 runtime it was built against"
                                : "on the SDL 1.2 runtime in " + dir);
}

std::string SquareRun::log_text() const
{
    return read_file(log_path_);
}

CallLog SquareRun::log() const
{
    return read_call_log(log_path_);
}

CallLog SquareRun::wait_for(const std::function<bool(const CallLog&)>& condition,
                            std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        CallLog current = log();
        // A log that strays from the description stays so: nothing to wait for.
        if (!current.problem.empty() || condition(current) ||
            std::chrono::steady_clock::now() >= deadline) {
            return current;
        }
        std::this_thread::sleep_for(10ms);
    }
}

CallLog SquareRun::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last = log_text();
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(10ms);
        const std::string now = log_text();
        const auto time = std::chrono::steady_clock::now();
        if (now != last) {
            last = now;
            since = time;
        } else if (time - since >= quiet && !parse_call_log(now).mid_frame) {
            break;
        }
        if (time >= deadline) {
            break;
        }
    }
    return parse_call_log(last);
}

WindowId SquareRun::window()
{
    if (window_ == 0 && client_) {
        if (windows_folder_.empty()) {
            wait_for([](const CallLog& log) {
                return log.startup.size() >= startup_calls.size() || !log.events.empty();
            });
            window_ = client_->find_window(window_title, std::chrono::seconds(20));
        } else {
            // Under Wine no call log tells how far the start is, and Wine's
            // server and services start again for each run: on a loaded
            // machine a window once had not shown within 20 s.
            window_ = client_->find_window(window_title, first_frame_timeout);
        }
    }
    return window_;
}

std::string SquareRun::expect_picture(const std::string& name, const std::string& picture,
                                      std::chrono::milliseconds timeout)
{
    const WindowId shown = window();
    if (shown == 0) {
        return "the window never showed";
    }
    if (windows_folder_.empty()) {
        // The window is read from the first frame's swap on, not from a
        // time that a slow first frame may outlast.
        const auto swapped = [](const CallLog& log) {
            return log.events.size() > (log.mid_frame ? 1U : 0U);
        };
        const CallLog first = wait_for(swapped, first_frame_timeout);
        if (!first.problem.empty()) {
            return "the call log is not the description's: " + first.problem;
        }
        if (!swapped(first)) {
            return "no frame was drawn and swapped in " +
                   std::to_string(first_frame_timeout.count() / 1000) + " s";
        }
    }
    Observed observed = watch_for_picture(*client_, shown, timeout, picture);
    if (!observed.differences.empty() && observed.frame) {
        const std::string path = artifact_path(name);
        save_png(*observed.frame, path);
        observed.differences += "\nThe frame, drawn by " + gl_renderer() + " " + description() +
                                ", is saved as " + path;
    }
    return observed.differences;
}

std::string SquareRun::artifact_path(const std::string& name) const
{
    const std::string runtime = windows_folder_.empty() ? sdl_runtime() : "windows";
    const std::string qemu = emulator();
    const std::string architecture =
        qemu.empty() ? "" : std::filesystem::path(qemu).filename().string() + ".";
    return artifact_dir() + "/" + desktop_->kind() + "." + architecture + runtime + "." + name +
           ".png";
}

std::optional<int> SquareRun::wait(std::chrono::milliseconds timeout)
{
    const std::optional<int> status = program_->wait(timeout);
    if (status && !windows_folder_.empty()) {
        // The launcher's last line, "exit code N".
        const std::string said = program_->standard_output();
        const std::string mark = "exit code ";
        if (const auto at = said.rfind(mark); at != std::string::npos) {
            return std::stoi(said.substr(at + mark.size()));
        }
    }
    return status;
}

std::optional<int> SquareRun::close(std::chrono::milliseconds timeout)
{
    if (const WindowId shown = window()) {
        client_->request_close(shown);
    }
    return wait(timeout);
}

} // namespace run_kit
