#include "desktop.h"

#include "expected_window.h"
#include "settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace window_kit;

namespace run_kit
{

namespace
{

// Waits for `line` in a file that a server writes, and returns what follows
// it up to the end of that line; empty if `server` ends or `timeout` passes.
std::string wait_for_line(ChildProcess& server, const std::string& path, const std::string& line,
                          std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && server.running()) {
        const std::string text = read_file(path);
        if (const auto start = text.find(line); start != std::string::npos) {
            const auto end = text.find('\n', start);
            if (end != std::string::npos) {
                return text.substr(start + line.size(), end - start - line.size());
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    return "";
}

// Waits until `path` exists; false if `server` ends or `timeout` passes.
bool wait_for_file(ChildProcess& server, const std::string& path, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && server.running()) {
        if (access(path.c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A window or compositing manager's environment, with the slow start
// preloaded when the run asks for one (see settings.h).
Environment with_slow_start(Environment environment)
{
    if (const int delay = desktop_slow_start_ms(); delay > 0) {
        environment["LD_PRELOAD"] = slow_start_library();
        environment["SLOW_START_MS"] = std::to_string(delay);
    }
    return environment;
}

} // namespace

Desktop::Desktop(std::string kind, std::chrono::milliseconds timeout) : kind_(std::move(kind))
{
    const std::string& dir = directory_.path();
    // Whatever the desktop's programs keep (settings, caches) stays in here.
    const Environment isolated = {{"HOME", dir},
                                  {"XDG_CONFIG_HOME", dir + "/config"},
                                  {"XDG_CACHE_HOME", dir + "/cache"},
                                  {"XDG_RUNTIME_DIR", dir + "/runtime"},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    mkdir((dir + "/runtime").c_str(), 0700);
    mkdir((dir + "/program-runtime").c_str(), 0700);

    const auto fail = [&](const std::string& what, const std::unique_ptr<ChildProcess>& part) {
        const std::string said = part ? part->standard_error() : "";
        throw std::runtime_error("the " + kind_ + " desktop: " + what +
                                 (said.empty() ? "" : "; it said:\n" + said));
    };

    if (kind_ == "weston") {
        Environment environment = isolated;
        environment["DISPLAY"] = std::nullopt;
        // No idle time: weston would otherwise lock the screen after 300 s.
        weston_ = std::make_unique<ChildProcess>(
            "/usr/bin/weston",
            std::vector<std::string>{"--backend=headless-backend.so", "--use-pixman", "--xwayland",
                                     "--socket=square-test", "--idle-time=0", "--no-config",
                                     "--width=" + std::to_string(screen_width),
                                     "--height=" + std::to_string(screen_height)},
            with_slow_start(environment), dir, "weston");
        const std::string number = wait_for_line(*weston_, dir + "/weston.stderr",
                                                 "xserver listening on display ", timeout);
        if (number.empty()) {
            fail("weston did not start Xwayland's listener", weston_);
        }
        display_ = number;
        // Xwayland itself starts on the first X connection; weston's X
        // window manager is ready once it owns WM_S0.
        client_ = std::make_unique<XClient>(display_);
        if (!client_->wait_for_owner("WM_S0", timeout)) {
            fail("weston's X window manager did not take WM_S0", weston_);
        }
        return;
    }

    if (kind_ == "sway") {
        // No borders or title bars, so the one window fills the output.
        const std::string config = dir + "/sway.config";
        std::ofstream(config) << "output HEADLESS-1 resolution " << screen_width << "x"
                              << screen_height << "\n"
                                 "default_border none\n"
                                 "default_floating_border none\n";
        Environment environment = isolated;
        environment["DISPLAY"] = std::nullopt;
        environment["WLR_BACKENDS"] = "headless";
        environment["WLR_RENDERER"] = "pixman";
        environment["WLR_LIBINPUT_NO_DEVICES"] = "1";
        std::string path = "/usr/bin/sway";
        std::vector<std::string> arguments = {"--config", config};
        if (geteuid() == 0) {
            // The user nobody must reach its files, and own its runtime
            // folder, as Wayland wants.
            chmod(dir.c_str(), 0711);
            chown((dir + "/runtime").c_str(), 65534, 65534);
            chmod(config.c_str(), 0644);
            arguments.insert(arguments.begin(), {"--reuid=nobody", "--regid=nogroup",
                                                 "--clear-groups", "--pdeathsig=KILL", "--", path});
            path = "/usr/bin/setpriv";
        }
        sway_ = std::make_unique<ChildProcess>(path, arguments, environment, dir, "sway");
        // Ready once its socket is there and it answers a request.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline && sway_->running()) {
            for (const auto& entry : std::filesystem::directory_iterator(dir + "/runtime")) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock") {
                    wayland_["WAYLAND_DISPLAY"] = name;
                } else if (name.rfind("sway-ipc.", 0) == 0) {
                    wayland_["SWAYSOCK"] = entry.path().string();
                }
            }
            if (wayland_.count("WAYLAND_DISPLAY") != 0 && wayland_.count("SWAYSOCK") != 0 &&
                sway_message({"-t", "get_version"}).find("sway") != std::string::npos) {
                wayland_["XDG_RUNTIME_DIR"] = dir + "/runtime";
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        fail("sway did not get ready", sway_);
    }
    if (kind_ != "bare" && kind_ != "openbox" && kind_ != "openbox-picom") {
        throw std::runtime_error("no desktop called " + kind_ +
                                 " (bare, openbox, openbox-picom, weston, sway)");
    }
    xvfb_ = std::make_unique<Xvfb>(timeout);
    display_ = xvfb_->display();
    if (kind_ == "bare") {
        return;
    }
    Environment environment = isolated;
    environment["DISPLAY"] = display_;
    client_ = std::make_unique<XClient>(display_);
    // Openbox owns WM_S0 and the root's map requests long before it manages
    // windows: it then loads its settings, theme and menus, and a window
    // mapped meanwhile can stay unmapped until some later event reaches it.
    // It runs its --startup command once it is done, just before its main
    // loop, so that command says when it is ready.
    const std::string ready = dir + "/openbox-ready";
    window_manager_ = std::make_unique<ChildProcess>(
        "/usr/bin/openbox",
        std::vector<std::string>{"--sm-disable", "--startup", "/usr/bin/touch '" + ready + "'"},
        with_slow_start(environment), dir, "openbox");
    if (!wait_for_file(*window_manager_, ready, timeout)) {
        fail("openbox did not finish its start-up", window_manager_);
    }
    if (kind_ == "openbox-picom") {
        compositing_manager_ = std::make_unique<ChildProcess>(
            "/usr/bin/picom",
            std::vector<std::string>{"--backend", "xrender", "--config", "/dev/null"},
            with_slow_start(environment), dir, "picom");
        if (!client_->wait_for_owner("_NET_WM_CM_S0", timeout)) {
            fail("picom did not take _NET_WM_CM_S0", compositing_manager_);
        }
    }
}

Desktop::~Desktop() = default;

Environment Desktop::program_environment() const
{
    if (sway_) {
        Environment environment = wayland_;
        environment["DISPLAY"] = std::nullopt;
        environment["SDL_VIDEODRIVER"] = "wayland";
        // A headless sway offers no GPU device: Mesa's EGL (unstable's) would
        // try each hardware driver and Vulkan's first, and say so on stderr,
        // before it falls back to software rendering. This machine has only
        // that, so the program is told so, as on a machine without a GPU.
        environment["LIBGL_ALWAYS_SOFTWARE"] = "1";
        return environment;
    }
    // A runtime folder of its own, as a login session gives every program,
    // and one without a Wayland socket: SDL 3 (under unstable's SDL 1.2
    // runtime) tries Wayland first and complains on stderr without one.
    return {{"DISPLAY", display_},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_RUNTIME_DIR", directory_.path() + "/program-runtime"},
            {"SDL_VIDEODRIVER", std::nullopt}};
}

std::string Desktop::sway_message(const std::vector<std::string>& arguments)
{
    ChildProcess swaymsg("/usr/bin/swaymsg", arguments, wayland_, directory_.path(), "swaymsg");
    swaymsg.wait(10s);
    return swaymsg.standard_output();
}

std::optional<Image> Desktop::screenshot()
{
    const std::string path = directory_.path() + "/screenshot.png";
    ChildProcess grim("/usr/bin/grim", {path}, wayland_, directory_.path(), "grim");
    if (grim.wait(10s) != std::optional<int>(0)) {
        return std::nullopt;
    }
    return load_png(path);
}

void Desktop::type(const std::vector<std::string>& wtype_arguments)
{
    ChildProcess wtype("/usr/bin/wtype", wtype_arguments, wayland_, directory_.path(), "wtype");
    wtype.wait(20s);
}

void Desktop::kill_now()
{
    if (xvfb_) {
        xvfb_->kill_now();
    } else if (weston_) {
        weston_->signal(SIGKILL);
        weston_->wait(10s);
    }
}

} // namespace run_kit
