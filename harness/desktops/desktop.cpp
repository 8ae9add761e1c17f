#include "desktop.h"

#include "expected_window.h"
#include "settings.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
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
std::string wait_for_line(
    ChildProcess& server, const std::string& path, const std::string& line,
    std::chrono::milliseconds timeout, const std::function<void()>& each_poll = [] {})
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && server.running()) {
        each_poll();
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

// gnome-shell 43 forks children with a set-up function of its own, which
// runs in the child before exec: its start of ibus-daemon, at start-up. A
// fork can catch another of the shell's threads holding a lock of GLib's
// type system, and the child then waits for that lock for ever while the
// shell waits for the child (its Xwayland clients wait with it). A child
// that still runs the shell's own program, with its one thread waiting on a
// futex twice in a row, is that: no thread is left in it to wake it. It is
// ended, which the shell takes as a child that failed to start, and the
// shell goes on.
class ForkDeadlockBreaker
{
  public:
    explicit ForkDeadlockBreaker(pid_t shell) : shell_(shell), program_(program_of(shell)) {}
    void check()
    {
        std::set<pid_t> waiting;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const pid_t child = std::stoi(name);
            if (parent_of(child) == shell_ && program_of(child) == program_ &&
                waits_on_a_futex_alone(child)) {
                waiting.insert(child);
            }
        }
        for (const pid_t child : waiting) {
            if (waiting_.count(child) != 0 && kill(child, SIGKILL) == 0) {
                std::cerr << "gnome-shell's child " << child
                          << " was stuck on a lock taken before its fork; it was ended\n";
            }
        }
        waiting_ = waiting;
    }

  private:
    static std::string program_of(pid_t pid)
    {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    }
    static pid_t parent_of(pid_t pid)
    {
        // The state and parent follow the command's closing parenthesis.
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    }
    static bool waits_on_a_futex_alone(pid_t pid)
    {
        const std::string proc = "/proc/" + std::to_string(pid);
        if (read_file(proc + "/status").find("\nThreads:\t1\n") == std::string::npos) {
            return false;
        }
        // The system call it is blocked in: futex, with FUTEX_WAIT or
        // FUTEX_WAIT_BITSET, private or not.
        std::istringstream call(read_file(proc + "/syscall"));
        std::string number;
        std::string address;
        std::string operation;
        call >> number >> address >> operation;
        if (number != std::to_string(SYS_futex) || operation.empty()) {
            return false;
        }
        const unsigned long wait = std::stoul(operation, nullptr, 16) & 127;
        return wait == 0 || wait == 9;
    }

    pid_t shell_;
    std::string program_;
    std::set<pid_t> waiting_;
};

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

// The bare server's row: no frame, no request taken, nothing composited.
DesktopTraits bare_traits()
{
    DesktopTraits traits{};
    traits.name = "bare";
    traits.display = "xvfb";
    traits.runtimes = "all";
    traits.maximise = "keeps";
    traits.fullscreen = "keeps";
    traits.resize = "keeps";
    traits.tile = "none";
    traits.screen = "unread";
    traits.scale = 1;
    return traits;
}

} // namespace

Desktop::Desktop(std::string kind, std::chrono::milliseconds timeout)
    : kind_(std::move(kind)), traits_(bare_traits())
{
    const std::string& dir = directory_.path();
    mkdir((dir + "/runtime").c_str(), 0700);
    mkdir((dir + "/program-runtime").c_str(), 0700);
    mkdir((dir + "/config").c_str(), 0700);
    using Start = void (Desktop::*)(std::chrono::milliseconds);
    const std::vector<std::pair<std::string, Start>> starts = {
        {"openbox", &Desktop::start_openbox},
        {"weston", &Desktop::start_weston},
        {"sway", &Desktop::start_sway},
        {"xfwm4", &Desktop::start_xfwm4},
        {"i3", &Desktop::start_i3},
        {"kwin-x11", &Desktop::start_kwin_x11},
        {"kwin-wayland", &Desktop::start_kwin_wayland},
        {"plasma", &Desktop::start_kwin_wayland},
        {"mutter", &Desktop::start_mutter},
        {"gnome-shell", &Desktop::start_mutter},
    };
    if (kind_ == "bare") {
        start_bare(timeout);
        return;
    }
    for (const DesktopTraits& row : desktop_table) {
        if (row.name != kind_) {
            continue;
        }
        traits_ = row;
        for (const auto& [name, start] : starts) {
            if (name == row.start) {
                (this->*start)(timeout);
                return;
            }
        }
    }
    std::string names = "bare";
    for (const DesktopTraits& row : desktop_table) {
        names += ", " + row.name;
    }
    throw std::runtime_error("no desktop called " + kind_ + " (" + names + ")");
}

Environment Desktop::isolated() const
{
    const std::string& dir = directory_.path();
    // Whatever the desktop's programs keep (settings, caches) stays in here.
    Environment environment = {
        {"HOME", dir},
        {"XDG_CONFIG_HOME", dir + "/config"},
        {"XDG_CACHE_HOME", dir + "/cache"},
        {"XDG_RUNTIME_DIR", dir + "/runtime"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DISPLAY", display_.empty() ? std::nullopt : std::optional<std::string>(display_)},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    for (const auto& [name, value] : buses_) {
        environment[name] = value;
    }
    return environment;
}

void Desktop::fail(const std::string& what, const ChildProcess* part) const
{
    const std::string said = part != nullptr ? part->standard_error() : "";
    throw std::runtime_error("the " + kind_ + " desktop: " + what +
                             (said.empty() ? "" : "; it said:\n" + said));
}

std::unique_ptr<ChildProcess> Desktop::start_part(const std::string& path,
                                                  const std::vector<std::string>& arguments,
                                                  const Environment& environment,
                                                  const std::string& name)
{
    return std::make_unique<ChildProcess>(path, arguments, environment, directory_.path(), name,
                                          std::vector<int>{}, true);
}

// A session bus of the desktop's own, listening on a socket in its folder.
// It starts the services asked of it (Xfce's settings, KDE's), which end
// with it.
void Desktop::start_session_bus(std::chrono::milliseconds timeout)
{
    start_bus("session bus", "DBUS_SESSION_BUS_ADDRESS", timeout);
}

// A system bus of its own as well, for a shell: it asks the system bus for
// the login manager, the accounts and the network, and the machine's own
// would answer for the machine's real seats and users. On this one nothing
// answers, as on a machine without those services.
void Desktop::start_system_bus(std::chrono::milliseconds timeout)
{
    start_bus("system bus", "DBUS_SYSTEM_BUS_ADDRESS", timeout);
}

void Desktop::start_bus(const std::string& name, const std::string& variable,
                        std::chrono::milliseconds timeout)
{
    std::string file = name;
    std::replace(file.begin(), file.end(), ' ', '-');
    const std::string socket = directory_.path() + "/" + file;
    bus_parts_.push_back(
        start_part("/usr/bin/dbus-daemon",
                   {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
                   isolated(), file));
    if (!wait_for_file(*bus_parts_.back(), socket, timeout)) {
        fail("its " + name + " did not start", bus_parts_.back().get());
    }
    buses_[variable] = "unix:path=" + socket;
}

void Desktop::start_xvfb(std::chrono::milliseconds timeout)
{
    xvfb_ = std::make_unique<Xvfb>(timeout);
    display_ = xvfb_->display();
    client_ = std::make_unique<XClient>(display_);
}

// Ready once the window manager really manages windows: it sets WM_STATE on
// a window mapped for the purpose. Owning WM_S0 comes earlier.
void Desktop::wait_until_managed(const ChildProcess& part, std::chrono::milliseconds timeout)
{
    if (!client_->wait_until_managed(timeout)) {
        fail("its window manager did not manage a window within " +
                 std::to_string(timeout.count()) + " ms",
             &part);
    }
}

std::optional<std::string>
Desktop::call_method(const std::string& destination, const std::string& object,
                     const std::string& method, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout, const std::string& failure)
{
    std::vector<std::string> call = {"call",          "--session", "--dest",   destination,
                                     "--object-path", object,      "--method", method};
    call.insert(call.end(), arguments.begin(), arguments.end());
    ChildProcess gdbus("/usr/bin/gdbus", call, isolated(), directory_.path(), "gdbus");
    if (gdbus.wait(timeout) == std::optional<int>(0)) {
        return gdbus.standard_output();
    }
    if (!failure.empty()) {
        fail(failure, &gdbus);
    }
    return std::nullopt;
}

void Desktop::start_bare(std::chrono::milliseconds timeout)
{
    start_xvfb(timeout);
}

void Desktop::start_openbox(std::chrono::milliseconds timeout)
{
    start_xvfb(timeout);
    // Openbox owns WM_S0 and the root's map requests long before it manages
    // windows: it then loads its settings, theme and menus, and a window
    // mapped meanwhile can stay unmapped until some later event reaches it.
    // It runs its --startup command once it is done, just before its main
    // loop, so that command says when it is ready.
    const std::string ready = directory_.path() + "/openbox-ready";
    window_manager_ = std::make_unique<ChildProcess>(
        "/usr/bin/openbox",
        std::vector<std::string>{"--sm-disable", "--startup", "/usr/bin/touch '" + ready + "'"},
        with_slow_start(isolated()), directory_.path(), "openbox");
    if (!wait_for_file(*window_manager_, ready, timeout)) {
        fail("openbox did not finish its start-up", window_manager_.get());
    }
    // Where the row is composited (openbox-picom), picom beside it.
    if (traits_.composited) {
        compositing_manager_ = std::make_unique<ChildProcess>(
            "/usr/bin/picom",
            std::vector<std::string>{"--backend", "xrender", "--config", "/dev/null"},
            with_slow_start(isolated()), directory_.path(), "picom");
        if (!client_->wait_for_owner("_NET_WM_CM_S0", timeout)) {
            fail("picom did not take _NET_WM_CM_S0", compositing_manager_.get());
        }
    }
}

void Desktop::start_weston(std::chrono::milliseconds timeout)
{
    const std::string& dir = directory_.path();
    // No idle time: weston would otherwise lock the screen after 300 s.
    // Its output at the table's scale, in logical pixels; --debug lets its
    // screenshooter read the output back.
    std::vector<std::string> arguments = {"--backend=headless-backend.so",
                                          "--use-pixman",
                                          "--xwayland",
                                          "--socket=square-test",
                                          "--idle-time=0",
                                          "--no-config",
                                          "--width=" + std::to_string(screen_width),
                                          "--height=" + std::to_string(screen_height),
                                          "--scale=" + std::to_string(traits_.scale)};
    if (traits_.screen != "unread") {
        arguments.emplace_back("--debug");
    }
    compositor_ = std::make_unique<ChildProcess>("/usr/bin/weston", arguments,
                                                 with_slow_start(isolated()), dir, "weston");
    wayland_ = {{"WAYLAND_DISPLAY", "square-test"}, {"XDG_RUNTIME_DIR", dir + "/runtime"}};
    const std::string number = wait_for_line(*compositor_, dir + "/weston.stderr",
                                             "xserver listening on display ", timeout);
    if (number.empty()) {
        fail("weston did not start Xwayland's listener", compositor_.get());
    }
    display_ = number;
    // Xwayland itself starts on the first X connection; weston's X
    // window manager is ready once it owns WM_S0.
    client_ = std::make_unique<XClient>(display_);
    if (!client_->wait_for_owner("WM_S0", timeout)) {
        fail("weston's X window manager did not take WM_S0", compositor_.get());
    }
}

void Desktop::start_sway(std::chrono::milliseconds timeout)
{
    const std::string& dir = directory_.path();
    // No borders or title bars, so the one window fills the output.
    const std::string config = dir + "/sway.config";
    std::ofstream(config) << "output HEADLESS-1 resolution " << screen_width << "x" << screen_height
                          << "\n"
                             "default_border none\n"
                             "default_floating_border none\n";
    Environment environment = isolated();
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
        arguments.insert(arguments.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                             "--pdeathsig=KILL", "--", path});
        path = "/usr/bin/setpriv";
    }
    compositor_ = std::make_unique<ChildProcess>(path, arguments, environment, dir, "sway");
    // Ready once its socket is there and it answers a request.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && compositor_->running()) {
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
    fail("sway did not get ready", compositor_.get());
}

// Xfce's window manager wants its settings service (xfconfd, which the bus
// starts): without a session bus it leaves the windows unmanaged.
void Desktop::start_xfwm4(std::chrono::milliseconds timeout)
{
    start_xvfb(timeout);
    start_session_bus(timeout);
    window_manager_ = start_part("/usr/bin/xfwm4", {"--compositor=on", "--vblank=off"},
                                 with_slow_start(isolated()), "xfwm4");
    if (!client_->wait_for_owner("_NET_WM_CM_S0", timeout)) {
        fail("xfwm4's compositor did not take _NET_WM_CM_S0", window_manager_.get());
    }
    wait_until_managed(*window_manager_, timeout);
}

void Desktop::start_i3(std::chrono::milliseconds timeout)
{
    start_xvfb(timeout);
    const std::string config = directory_.path() + "/i3.config";
    std::ofstream(config) << "# i3 config file (v4)\nfont pango:monospace 8\n";
    window_manager_ = start_part("/usr/bin/i3", {"-c", config}, with_slow_start(isolated()), "i3");
    wait_until_managed(*window_manager_, timeout);
}

void Desktop::start_kwin_x11(std::chrono::milliseconds timeout)
{
    start_xvfb(timeout);
    start_session_bus(timeout);
    Environment environment = with_slow_start(isolated());
    environment["QT_QPA_PLATFORM"] = "xcb";
    window_manager_ = start_part("/usr/bin/kwin_x11", {}, environment, "kwin_x11");
    if (!client_->wait_for_owner("_NET_WM_CM_S0", timeout)) {
        fail("kwin_x11's compositor did not take _NET_WM_CM_S0", window_manager_.get());
    }
    wait_until_managed(*window_manager_, timeout);
}

// kwin_wayland starts the session it is given once its Xwayland is up, with
// DISPLAY set: a script that writes the display down and waits. The binary
// carries a file capability (cap_sys_resource) that a sandbox's bounding
// set may lack, which makes it fail to start at all, so a copy without the
// capability runs; its name stays kwin_wayland, since its Qt platform plugin
// works only in a program of that name.
void Desktop::start_kwin_wayland(std::chrono::milliseconds timeout)
{
    const std::string& dir = directory_.path();
    const bool plasma = traits_.start == "plasma";
    start_session_bus(timeout);
    if (plasma) {
        start_system_bus(timeout);
    }
    mkdir((dir + "/kwin").c_str(), 0755);
    const std::string kwin = dir + "/kwin/kwin_wayland";
    std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
    std::filesystem::permissions(kwin, std::filesystem::perms::owner_all);
    const std::string display_file = dir + "/kwin-display";
    const std::string session = dir + "/kwin-session";
    std::ofstream(session) << "#!/bin/sh\necho \"$DISPLAY\" >'" << display_file << ".new'\nmv '"
                           << display_file << ".new' '" << display_file << "'\nexec sleep 86400\n";
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);
    // At a scale above 1, its virtual output has that many device pixels to
    // the logical one. Where the table reads its screen, it lets any client
    // of its bus read it.
    Environment environment = with_slow_start(isolated());
    if (traits_.screen != "unread") {
        environment["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1";
    }
    compositor_ = start_part(kwin,
                             {"--virtual", "--xwayland", "--socket", "square-kwin", "--width",
                              std::to_string(screen_width * traits_.scale), "--height",
                              std::to_string(screen_height * traits_.scale), "--scale",
                              std::to_string(traits_.scale), "--exit-with-session", session},
                             environment, "kwin_wayland");
    if (!wait_for_file(*compositor_, display_file, timeout)) {
        fail("kwin_wayland did not start its session", compositor_.get());
    }
    display_ = read_file(display_file);
    if (const size_t end = display_.find('\n'); end != std::string::npos) {
        display_.resize(end);
    }
    client_ = std::make_unique<XClient>(display_);
    wait_until_managed(*compositor_, timeout);
    if (plasma) {
        start_plasma_shell(timeout);
    }
}

// Plasma's shell, plasmashell, on kwin_wayland as a Wayland client. As a
// session does, its activity manager runs first: without it the shell
// refuses to load. The shell is ready once it has put up its panel, asked
// through its scripting interface on the bus.
void Desktop::start_plasma_shell(std::chrono::milliseconds timeout)
{
    Environment environment = isolated();
    environment["WAYLAND_DISPLAY"] = "square-kwin";
    environment["QT_QPA_PLATFORM"] = "wayland";
    // The activity manager's program, as the bus would start it.
    const std::string service =
        read_file("/usr/share/dbus-1/services/org.kde.ActivityManager.service");
    const size_t exec = service.find("\nExec=");
    if (exec == std::string::npos) {
        throw std::runtime_error("the " + kind_ + " desktop: kactivitymanagerd is not installed");
    }
    const std::string manager = service.substr(exec + 6, service.find('\n', exec + 1) - exec - 6);
    shell_parts_.push_back(start_part(manager, {}, environment, "kactivitymanagerd"));
    ChildProcess wait("/usr/bin/gdbus",
                      {"wait", "--session", "--timeout", std::to_string(timeout.count() / 1000 + 1),
                       "org.kde.ActivityManager"},
                      isolated(), directory_.path(), "gdbus");
    if (wait.wait(timeout) != std::optional<int>(0) && !shell_parts_.back()->running()) {
        fail("its activity manager did not start", shell_parts_.back().get());
    }
    shell_parts_.push_back(start_part("/usr/bin/plasmashell", {}, environment, "plasmashell"));
    ChildProcess& shell = *shell_parts_.back();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (shell.running() && std::chrono::steady_clock::now() < deadline) {
        const std::string panels =
            call_method("org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                        {"print(panels().length)"}, timeout)
                .value_or("");
        if (panels.rfind("('", 0) == 0 && panels.find("('0',)") == std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    fail("plasmashell did not put up its panel", &shell);
}

// GNOME's mutter, headless, on a virtual monitor: it starts an Xwayland of
// its own, names its display in its log and keeps its key in the runtime
// folder. The desktop lets the user's later clients in without the key, as a
// session does. At a scale above 1 the monitor has that many device pixels
// to the logical one (mutter offers scale 2 only on a monitor that large),
// set through its display configuration on the bus. GNOME Shell is mutter
// with the shell on top, started the same way, on buses of its own; it is
// ready once it says it has started (see ForkDeadlockBreaker).
void Desktop::start_mutter(std::chrono::milliseconds timeout)
{
    const std::string& dir = directory_.path();
    const bool shell = traits_.start == "gnome-shell";
    const std::string name = shell ? "gnome-shell" : "mutter";
    start_session_bus(timeout);
    if (shell) {
        start_system_bus(timeout);
    }
    Environment environment = with_slow_start(isolated());
    environment["GSETTINGS_BACKEND"] = "memory";
    const int scale = traits_.scale;
    compositor_ = start_part(
        "/usr/bin/" + name,
        {"--wayland-display=square-mutter", "--headless", "--wayland", "--virtual-monitor",
         std::to_string(screen_width * scale) + "x" + std::to_string(screen_height * scale)},
        environment, name);
    const std::string number = wait_for_line(*compositor_, dir + "/" + name + ".stderr",
                                             "Using public X11 display ", timeout);
    if (number.empty()) {
        fail(name + " did not start its Xwayland", compositor_.get());
    }
    display_ = number.substr(0, number.find_first_of(", "));
    std::string authority;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/runtime")) {
        if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
            authority = entry.path().string();
        }
    }
    if (shell) {
        ForkDeadlockBreaker breaker(compositor_->pid());
        if (wait_for_line(*compositor_, dir + "/gnome-shell.stderr", "GNOME Shell started at",
                          timeout, [&] { breaker.check(); })
                .empty()) {
            fail("gnome-shell did not finish its start-up", compositor_.get());
        }
        // It starts in its overview, as at a login; the user's first key or
        // click leaves it, and so do the tests, through its own property.
        call_method("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Set",
                    {"org.gnome.Shell", "OverviewActive", "<false>"}, timeout,
                    "gnome-shell did not leave its overview");
    }
    client_ = std::make_unique<XClient>(display_, authority);
    client_->allow_local_user();
    wait_until_managed(*compositor_, timeout);
    if (scale > 1) {
        set_mutter_scale(timeout);
    }
}

// Mutter's display configuration: its state's serial and the virtual
// monitor's mode, then the one logical monitor at the table's scale.
void Desktop::set_mutter_scale(std::chrono::milliseconds timeout)
{
    const auto call = [&](const std::string& method, const std::vector<std::string>& arguments) {
        return *call_method("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                            "org.gnome.Mutter.DisplayConfig." + method, arguments, timeout,
                            "mutter's " + method + " failed");
    };
    const std::string state = call("GetCurrentState", {});
    std::smatch serial;
    std::smatch mode;
    if (!std::regex_search(state, serial, std::regex("^\\(uint32 ([0-9]+),")) ||
        !std::regex_search(state, mode, std::regex("'([0-9]+x[0-9]+@[0-9.]+)'"))) {
        throw std::runtime_error("the " + kind_ +
                                 " desktop: mutter's state is not understood: " + state);
    }
    const std::string scale = std::to_string(traits_.scale) + ".0";
    call("ApplyMonitorsConfig",
         {serial[1], "1",
          "[(0, 0, " + scale + ", 0, true, [('Meta-0', '" + mode[1].str() + "', @a{sv} {})])]",
          "@a{sv} {}"});
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (call("GetCurrentState", {}).find("[(0, 0, " + scale) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("the " + kind_ + " desktop: mutter did not take scale " +
                                     scale);
        }
        std::this_thread::sleep_for(50ms);
    }
}

Desktop::~Desktop() = default;

Environment Desktop::program_environment() const
{
    if (traits_.start == "sway") {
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

bool Desktop::i3_command(const std::string& command)
{
    // i3-msg finds i3's socket through the display's root window.
    ChildProcess i3_msg("/usr/bin/i3-msg", {command}, program_environment(), directory_.path(),
                        "i3-msg");
    return i3_msg.wait(10s) == std::optional<int>(0) &&
           i3_msg.standard_output().find("\"success\":true") != std::string::npos;
}

std::optional<Image> Desktop::screenshot()
{
    const std::string& dir = directory_.path();
    std::string path = dir + "/screenshot.png";
    if (traits_.start == "gnome-shell" || traits_.start == "kwin-wayland" ||
        traits_.start == "plasma") {
        ChildProcess shooter(SHELL_SCREENSHOT_PROGRAM,
                             {traits_.start == "gnome-shell" ? "gnome-shell" : "kwin", path},
                             isolated(), dir, "shell_screenshot");
        if (shooter.wait(20s) != std::optional<int>(0)) {
            return std::nullopt;
        }
        return load_png(path);
    }
    if (traits_.start == "sway") {
        ChildProcess grim("/usr/bin/grim", {path}, wayland_, dir, "grim");
        if (grim.wait(10s) != std::optional<int>(0)) {
            return std::nullopt;
        }
        return load_png(path);
    }
    // Weston's screenshooter writes wayland-screenshot-TIME.png where it runs.
    const std::string folder = dir + "/screenshots";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    ChildProcess shooter("/bin/sh", {"-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder},
                         wayland_, dir, "screenshooter");
    if (shooter.wait(10s) != std::optional<int>(0)) {
        return std::nullopt;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        return load_png(entry.path().string());
    }
    return std::nullopt;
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
    } else if (compositor_) {
        compositor_->signal(SIGKILL);
        compositor_->wait(10s);
    }
}

} // namespace run_kit
