// The desktop a test's program runs on, started privately for that test and
// waited for until it manages windows: "bare" (an Xvfb and no window
// manager), or one of harness/desktops/desktops.json, which says what each does with
// the program's window (desktops.h):
//   openbox         Xvfb with openbox, a stacking, reparenting EWMH window manager
//   openbox-picom   the same with picom beside it, a compositing manager
//   weston          a headless weston (pixman) with Xwayland, its X server;
//                   weston-scale-2 the same with its output at scale 2
//   xfwm4           Xfce's window manager, with its compositor, on Xvfb
//   i3              the tiling window manager, on Xvfb
//   kwin-x11        KDE Plasma's window manager on X, compositing, on Xvfb
//   kwin-wayland    KDE Plasma's compositor, headless, with Xwayland
//   mutter          GNOME's compositor and window manager, headless, with
//                   Xwayland (without the shell, whose start-up can deadlock;
//                   see docs/desktops.md); mutter-scale-2 the same on a
//                   monitor of twice the pixels at scale 2
//   sway            a headless sway (pixman), for programs that speak Wayland
//                   natively; it has no X server. Sway will not run as root, so
//                   a root test runs it as the user nobody. It draws no borders
//                   or title bars: a window fills its output.
// Each has its own HOME, runtime folder and session bus, and everything it
// starts is ended with it. Each screen is
// window_kit's screen_width x screen_height.
#pragma once

#include "child_process.h"
#include "desktops.h"
#include "image.h"
#include "x_client.h"
#include "xvfb.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace run_kit
{

using namespace std::chrono_literals;

class Desktop
{
  public:
    // Throws std::runtime_error, with what the servers said, when a part of
    // the desktop dies or does not get ready within `timeout`, or when there
    // is no desktop of that name.
    explicit Desktop(std::string kind, std::chrono::milliseconds timeout = 30s);
    // Ends and reaps everything it started.
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& kind() const
    {
        return kind_;
    }
    // What the desktop does with the window (harness/desktops/desktops.json); for
    // the bare server, no frame, no requests taken, nothing composited.
    const DesktopTraits& traits() const
    {
        return traits_;
    }
    // The X display that programs on this desktop use, such as ":3"; empty
    // on a Wayland-only desktop.
    const std::string& display() const
    {
        return display_;
    }
    // Where a program finds this desktop: DISPLAY, or the Wayland socket and
    // SDL's Wayland driver; the other kind of display is unset.
    window_kit::Environment program_environment() const;
    // A window manager frames and places the windows.
    bool managed() const
    {
        return traits_.frames;
    }
    // Ends the X server at once, as a crash would.
    void kill_now();

    // What the output shows, in its own pixels: sway's (grim), and
    // weston's where the table reads its screen (its screenshooter).
    std::optional<window_kit::Image> screenshot();
    // Sway only: a request to sway (swaymsg) and its answer, and keys typed
    // on a virtual keyboard (wtype).
    std::string sway_message(const std::vector<std::string>& arguments);
    void type(const std::vector<std::string>& wtype_arguments);
    // i3 only: a command to i3 (i3-msg), as its own key bindings give them;
    // true once i3 answers that it was done.
    bool i3_command(const std::string& command);

  private:
    // One for each kind of desktop.
    void start_bare(std::chrono::milliseconds timeout);
    void start_openbox(std::chrono::milliseconds timeout);
    void start_weston(std::chrono::milliseconds timeout);
    void start_sway(std::chrono::milliseconds timeout);
    void start_xfwm4(std::chrono::milliseconds timeout);
    void start_i3(std::chrono::milliseconds timeout);
    void start_kwin_x11(std::chrono::milliseconds timeout);
    void start_kwin_wayland(std::chrono::milliseconds timeout);
    void start_plasma_shell(std::chrono::milliseconds timeout);
    void start_mutter(std::chrono::milliseconds timeout);
    void set_mutter_scale(std::chrono::milliseconds timeout);

    // What they share: the private environment, a session bus, an Xvfb, a part started in a process
    // group of its own, waiting until the X server's window manager manages windows, and a failure.
    window_kit::Environment isolated() const;
    void start_session_bus(std::chrono::milliseconds timeout);
    void start_system_bus(std::chrono::milliseconds timeout);
    void start_bus(const std::string& name, const std::string& variable,
                   std::chrono::milliseconds timeout);
    void start_xvfb(std::chrono::milliseconds timeout);
    std::unique_ptr<window_kit::ChildProcess> start_part(const std::string& path,
                                                         const std::vector<std::string>& arguments,
                                                         const window_kit::Environment& environment,
                                                         const std::string& name);
    void wait_until_managed(const window_kit::ChildProcess& part,
                            std::chrono::milliseconds timeout);
    // A method call on the desktop's session bus, through gdbus: its answer,
    // or nullopt when it fails; with `failure` given, a failure ends the
    // start instead, with those words and what gdbus said.
    std::optional<std::string> call_method(const std::string& destination,
                                           const std::string& object, const std::string& method,
                                           const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds timeout,
                                           const std::string& failure = "");
    [[noreturn]] void fail(const std::string& what, const window_kit::ChildProcess* part) const;

    std::string kind_;
    DesktopTraits traits_;
    window_kit::TemporaryDirectory directory_;
    std::unique_ptr<window_kit::Xvfb> xvfb_;
    // The buses first, so that they are ended last.
    std::vector<std::unique_ptr<window_kit::ChildProcess>> bus_parts_;
    window_kit::Environment buses_;
    // The compositor (weston, sway, kwin_wayland, mutter), or the window
    // manager and compositing manager on Xvfb.
    std::unique_ptr<window_kit::ChildProcess> compositor_;
    window_kit::Environment wayland_;
    // A shell on the compositor (Plasma's), ended before it.
    std::vector<std::unique_ptr<window_kit::ChildProcess>> shell_parts_;
    std::unique_ptr<window_kit::ChildProcess> window_manager_;
    std::unique_ptr<window_kit::ChildProcess> compositing_manager_;
    // Held open for the desktop's lifetime: Xwayland ends with its last client.
    std::unique_ptr<window_kit::XClient> client_;
    std::string display_;
};

} // namespace run_kit
