// A client of the test's X server: finds a window by its title, reads what
// the window system knows of it and what it shows, sends real input through
// XTest, and closes it the way a window manager does.
#pragma once

#include "image.h"

#include <chrono>
#include <optional>
#include <string>

// Xlib's headers define macros (None, Bool, Status...) that clash with other
// code, so they stay inside x_client.cpp.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name for Display

namespace window_kit
{

using namespace std::chrono_literals;

// An X window id, as Xlib's Window.
using WindowId = unsigned long;

struct SizeHints {
    std::optional<std::pair<int, int>> minimum;
    std::optional<std::pair<int, int>> maximum;
};

class XClient
{
  public:
    // Throws std::runtime_error when the display cannot be opened. With an
    // `authority` file (a server's own, as a compositor writes one for its
    // Xwayland), its MIT-MAGIC-COOKIE-1 is the key.
    explicit XClient(const std::string& display, const std::string& authority = "");
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Lets every later client of this user in without a key, as a desktop
    // session does (the server's "localuser" access).
    void allow_local_user();

    // The first mapped window whose _NET_WM_NAME (or, lacking one, WM_NAME)
    // is exactly `title`, waiting up to `timeout` for it; 0 if there is none.
    WindowId find_window(const std::string& title, std::chrono::milliseconds timeout);

    // The raw bytes of a property and the name of its type, if it is set.
    std::optional<std::pair<std::string, std::string>> property(WindowId window, const char* name);
    // A text property as a window manager reads it, in UTF-8 whatever its
    // encoding (STRING, COMPOUND_TEXT, UTF8_STRING), if it is set and valid.
    std::optional<std::string> text(WindowId window, const char* name);
    std::pair<int, int> size(WindowId window);
    SizeHints size_hints(WindowId window);
    // What the window shows, as the X server has it; nullopt if it cannot be
    // read (the window is gone or not viewable).
    std::optional<Image> capture(WindowId window);

    // Real input, through XTest: the pointer moved to (x, y) in the window, a
    // key pressed and released, a pointer button pressed and released.
    void move_pointer(WindowId window, int x, int y);
    void key(const char* keysym_name, bool press);
    void button(unsigned int number, bool press);
    void give_focus(WindowId window);
    // Asks the window to close, as a window manager's close button does: a
    // WM_DELETE_WINDOW client message.
    void request_close(WindowId window);

    // What a desktop does with windows. The window's parent: the root window
    // on a bare server, a frame under a reparenting window manager.
    WindowId parent(WindowId window);
    WindowId root();
    // Where the window's top left corner is on the screen.
    std::pair<int, int> position(WindowId window);
    // Requests to the window manager, sent to the root window as a taskbar or
    // pager sends them (EWMH): close the window, maximise it, make it
    // fullscreen, move it to (x, y), and give it a new size.
    void request_wm_close(WindowId window);
    void request_maximize(WindowId window);
    void request_fullscreen(WindowId window);
    void request_move(WindowId window, int x, int y);
    void request_resize(WindowId window, int width, int height);
    // Another window, mapped over the whole of `window` and above it, which
    // no window manager moves (override-redirect); destroy() takes it away.
    WindowId cover(WindowId window);
    void destroy(WindowId window);
    // True once some client owns the selection (WM_S0 for a window manager,
    // _NET_WM_CM_S0 for a compositing manager), waiting up to `timeout`.
    bool wait_for_owner(const char* selection, std::chrono::milliseconds timeout);
    // True once a window manager manages a window mapped for the purpose (it
    // sets the window's WM_STATE, as ICCCM has it), waiting up to `timeout`;
    // the window is destroyed again.
    bool wait_until_managed(std::chrono::milliseconds timeout);

  private:
    _XDisplay* display_ = nullptr;
};

} // namespace window_kit
