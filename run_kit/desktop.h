// The desktop a test's program runs on, started privately for that test and
// waited for until it is ready:
//   bare            a bare Xvfb, no window manager
//   openbox         Xvfb with openbox, a stacking, reparenting EWMH window manager
//   openbox-picom   the same with picom beside it, a compositing manager
//   weston          a headless weston (pixman) with Xwayland, its X server
//   sway            a headless sway (pixman), for programs that speak Wayland
//                   natively; it has no X server. Sway will not run as root, so
//                   a root test runs it as the user nobody. It draws no borders
//                   or title bars: a window fills its output.
// Each screen is window_kit's screen_width x screen_height.
#pragma once

#include "child_process.h"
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
    // the desktop dies or does not get ready within `timeout`.
    explicit Desktop(std::string kind, std::chrono::milliseconds timeout = 30s);
    // Ends and reaps everything it started.
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& kind() const
    {
        return kind_;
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
        return kind_ != "bare";
    }
    // The window manager takes EWMH close and move requests from other
    // clients, as from a taskbar or pager. Weston's X window manager takes
    // neither (it does act on _NET_WM_STATE, and so maximises).
    bool takes_pager_requests() const
    {
        return kind_ == "openbox" || kind_ == "openbox-picom";
    }
    // Windows are drawn off screen and composited, so covering one and
    // uncovering it sends it no exposures.
    bool composited() const
    {
        return kind_ == "openbox-picom" || kind_ == "weston";
    }
    // Ends the X server at once, as a crash would.
    void kill_now();

    // Sway only: what the output shows (grim), a request to sway (swaymsg)
    // and its answer, and keys typed on a virtual keyboard (wtype).
    std::optional<window_kit::Image> screenshot();
    std::string sway_message(const std::vector<std::string>& arguments);
    void type(const std::vector<std::string>& wtype_arguments);

  private:
    std::string kind_;
    window_kit::TemporaryDirectory directory_;
    std::unique_ptr<window_kit::Xvfb> xvfb_;
    std::unique_ptr<window_kit::ChildProcess> weston_;
    std::unique_ptr<window_kit::ChildProcess> sway_;
    window_kit::Environment wayland_;
    std::unique_ptr<window_kit::ChildProcess> window_manager_;
    std::unique_ptr<window_kit::ChildProcess> compositing_manager_;
    // Held open for the desktop's lifetime: Xwayland ends with its last client.
    std::unique_ptr<window_kit::XClient> client_;
    std::string display_;
};

} // namespace run_kit
