// One run of the real program for a test: a private desktop, the program
// started on it with the call log preloaded (an ARM build under qemu; the
// Windows build under Wine, without it), and an X client to look at and drive
// its window.
#pragma once

#include "call_log_reader.h"
#include "child_process.h"
#include "desktop.h"
#include "expected_window.h"
#include "settings.h"
#include "x_client.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace run_kit
{

using namespace std::chrono_literals;

class SquareRun
{
  public:
    // Starts the program with `arguments`; `environment` is applied on top of
    // this process's own, after DISPLAY and the call log are set up.
    explicit SquareRun(const std::vector<std::string>& arguments = {},
                       const window_kit::Environment& environment = {});
    // Under Wine, also ends the prefix's wineserver, so that the next run
    // starts afresh.
    ~SquareRun();
    SquareRun(const SquareRun&) = delete;
    SquareRun& operator=(const SquareRun&) = delete;

    Desktop& desktop()
    {
        return *desktop_;
    }
    window_kit::ChildProcess& program()
    {
        return *program_;
    }
    // An X client of the desktop's X server; there is none on sway.
    window_kit::XClient& client()
    {
        return *client_;
    }

    // The environment the program was started with, for a helper that must
    // run beside it in the same session (the same Wine prefix, say).
    const window_kit::Environment& environment() const
    {
        return environment_;
    }

    // The renderer that draws the program's GL, as GL names it ("llvmpipe
    // (LLVM 15.0.6, 256 bits)", say), asked in the program's own environment.
    std::string gl_renderer();

    // Where the program runs and on what: "on the openbox desktop, on the
    // SDL 1.2 runtime in DIR", say.
    std::string description() const;

    // When the program was started.
    std::chrono::steady_clock::time_point started() const
    {
        return started_;
    }

    // The folder the Windows build runs from: a copy of the .exe and .dll
    // files of windows_dir(), made for this run (SDL writes stdout.txt and stderr.txt beside the
    // program); empty for the Linux program.
    const std::string& windows_folder() const
    {
        return windows_folder_;
    }

    // What the program called. Empty for the Windows build, which has no
    // call log.
    CallLog log() const;
    std::string log_text() const;

    // Waits up to `timeout` for `condition` on the log, or until the log
    // strays from the description; returns the last log read.
    CallLog wait_for(const std::function<bool(const CallLog&)>& condition,
                     std::chrono::milliseconds timeout = 20s) const;
    // Waits until the log has not changed for `quiet` and no frame is being drawn.
    CallLog settle(std::chrono::milliseconds quiet = 300ms,
                   std::chrono::milliseconds timeout = 20s) const;
    // The program's window, found once the video-mode call has returned (one
    // SDL 1.2 runtime makes its window anew inside that call); 0 if it never
    // shows, and on a desktop without X.
    window_kit::WindowId window();
    // Waits until the window shows `picture` of the description, for up to
    // `timeout` once the call log shows a frame swapped (however long the
    // first frame takes to draw: under qemu on a loaded machine, many
    // seconds). Empty on success; otherwise the differences in the last
    // frame read, which is saved at artifact_path(name), and the renderer
    // that drew it.
    std::string expect_picture(const std::string& name,
                               const std::string& picture = window_kit::first_picture(),
                               std::chrono::milliseconds timeout = 10s);
    // Where this run keeps a picture named `name`:
    // `<artifact_dir>/<desktop>.<runtime>.<name>.png`, since runs on other
    // desktops and runtimes keep pictures of the same test side by side.
    std::string artifact_path(const std::string& name) const;

    // Waits for the program to end; returns its exit status (nullopt if it
    // did not end within `timeout`): under Wine, its exit code as Windows has
    // it, which the launcher that starts it there reports.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Closes the window as a window manager does and waits for the program to
    // end; returns its status as wait() does.
    std::optional<int> close(std::chrono::milliseconds timeout = 20s);

  private:
    std::unique_ptr<Desktop> desktop_;
    window_kit::TemporaryDirectory directory_;
    std::string windows_folder_;
    std::string log_path_;
    window_kit::Environment environment_;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<window_kit::ChildProcess> program_;
    std::unique_ptr<window_kit::XClient> client_;
    window_kit::WindowId window_ = 0;
};

} // namespace run_kit
