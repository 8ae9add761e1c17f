/*
 * Inspects and drives other programs' windows over one Xlib connection, which the constructor
 * opens and the destructor closes. Opening it also replaces Xlib's fatal handlers, so the methods
 * judge a request by its result and carry on when a window has vanished. Methods that change
 * something end in XSync: the server has handled the request on return, though the program or
 * window manager it is meant for may not have reacted yet. Waiting methods poll with a short sleep
 * until a deadline, and look once even with a zero timeout. The EWMH requests share one helper
 * that sends a client message to the root window.
 */
#include "x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <pwd.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace window_kit
{

namespace
{

// A request on a window that has just gone away fails with a protocol error;
// Xlib's default for one is to end the process. The callers look at results
// instead.
int ignore_error(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// Some tests kill the X server on purpose. Xlib's default for a lost
// connection is to end the process; these let the test go on, with every
// later request on that connection doing nothing.
int ignore_lost_connection(Display* /*display*/)
{
    return 0;
}

// Xlib calls this in place of exiting once the I/O error handler has returned. Both are needed:
// with the error handler alone, its return would still end the process.
void keep_running(Display* /*display*/, void* /*data*/) {}

// The deleter is a function pointer, so XFree has to be passed along with each pointer. A null
// pointer is never handed to it.
template <typename T> using XPointer = std::unique_ptr<T, int (*)(void*)>;

} // namespace

XClient::XClient(const std::string& display, const std::string& authority)
{
    // An authority file is records of a family (two bytes) and four counted
    // strings (a two-byte big-endian length, then the bytes): the address,
    // the display number, the key's kind and the key.
    std::string name;
    std::string cookie;
    std::ifstream file(authority, std::ios::binary);
    // Reads one counted string and moves past it: the bytes 0 and 18 give 0 << 8 | 18 = 18, the
    // length of "MIT-MAGIC-COOKIE-1". A failed read of the length leaves it zero, so the string
    // comes back empty.
    const auto counted = [&file]() {
        unsigned char length[2] = {};
        file.read(reinterpret_cast<char*>(length), 2);
        std::string text(static_cast<size_t>(length[0] << 8U | length[1]), '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    };
    // Stops at the first record of the wanted kind; its address and display number are skipped
    // without being compared with `display`. At the end of the file the name comes back empty,
    // which clears the cookie, and the failed stream ends the loop.
    while (!authority.empty() && file && cookie.empty()) {
        file.ignore(2);
        counted();
        counted();
        name = counted();
        cookie = counted();
        if (name != "MIT-MAGIC-COOKIE-1") {
            cookie.clear();
        }
    }
    if (!cookie.empty()) {
        // This setting belongs to the whole process, not to one connection, so it must come before
        // XOpenDisplay and is taken back right after. Otherwise displays opened later would be
        // offered this server's key.
        XSetAuthorization(name.data(), static_cast<int>(name.size()), cookie.data(),
                          static_cast<int>(cookie.size()));
    }
    display_ = XOpenDisplay(display.c_str());
    if (!cookie.empty()) {
        XSetAuthorization(nullptr, 0, nullptr, 0);
    }
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open X display " + display);
    }
    // The first two handlers are process-wide and also act on other connections; the exit handler
    // is set for this display alone.
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(ignore_lost_connection);
    XSetIOErrorExitHandler(display_, keep_running, nullptr);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        // The destructor does not run when a constructor throws, so the connection is closed by
        // hand here.
        XCloseDisplay(display_);
        throw std::runtime_error("X display " + display + " has no XTest extension");
    }
}

void XClient::allow_local_user()
{
    // The server-interpreted address: the kind "localuser", and the name.
    const passwd* account = getpwuid(getuid());
    // A user id without an account entry falls back to the number as text. The string has to
    // outlive XAddHost, since the address below only points into it.
    std::string user = account != nullptr ? account->pw_name : std::to_string(getuid());
    XHostAddress host{};
    host.family = FamilyServerInterpreted;
    XServerInterpretedAddress interpreted{};
    interpreted.type = const_cast<char*>("localuser");
    // The length of "localuser" without its terminating zero.
    interpreted.typelength = 9;
    interpreted.value = user.data();
    interpreted.valuelength = static_cast<int>(user.size());
    host.address = reinterpret_cast<char*>(&interpreted);
    host.length = sizeof interpreted;
    XAddHost(display_, &host);
    // Waits until the server has handled the change, so a client started right after this call
    // already finds it in force.
    XSync(display_, False);
}

XClient::~XClient()
{
    XCloseDisplay(display_);
}

// The bytes come in Xlib's in-memory layout, not as sent on the wire: where long has eight bytes,
// a 32-bit property of two items gives 16 bytes. Text comes back undecoded; text() is the one that
// converts it.
std::optional<std::pair<std::string, std::string>> XClient::property(Window window,
                                                                     const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display_, name, False);
    // The length counts 32-bit units, so up to 65536 * 4 = 262144 bytes are read and anything
    // beyond is left off. A property that is not set makes the call succeed with type None, hence
    // the second test.
    if (XGetWindowProperty(display_, window, atom, 0, 1 << 16, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success ||
        type == None) {
        return std::nullopt;
    }
    const XPointer<unsigned char> owned(data, XFree);
    // Xlib hands 32-bit items over as longs.
    size_t unit = sizeof(long);
    if (format == 8) {
        unit = 1;
    } else if (format == 16) {
        unit = sizeof(short);
    }
    const std::string bytes(reinterpret_cast<const char*>(data), items * unit);
    const XPointer<char> type_name(XGetAtomName(display_, type), XFree);
    return std::make_pair(bytes, std::string(type_name.get()));
}

std::optional<std::string> XClient::text(Window window, const char* name)
{
    XTextProperty property{};
    if (XGetTextProperty(display_, window, &property, XInternAtom(display_, name, False)) == 0) {
        return std::nullopt;
    }
    // Frees the property's value on each way out below.
    const XPointer<unsigned char> owned(property.value, XFree);
    // Xlib decodes compound text in the character type of the locale, which
    // for the C locale holds only Latin-1: a UTF-8 one reads every text.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    char** list = nullptr;
    int count = 0;
    const int status = Xutf8TextPropertyToTextList(display_, &property, &list, &count);
    std::setlocale(LC_CTYPE, previous.c_str());
    if (status != Success || list == nullptr) {
        return std::nullopt;
    }
    // A property can hold several strings parted by zero bytes; they are joined with nothing
    // between them, so "a", "b" becomes "ab".
    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined += list[i];
    }
    XFreeStringList(list);
    return joined;
}

// Walks the whole window tree from the root, again and again until a match or the deadline.
// Windows inside a window manager's frame are found too, as the walk goes down to every depth. The
// title is compared with the property's raw bytes.
Window XClient::find_window(const std::string& title, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A stack: the last window added is looked at next. XQueryTree lists children from bottom
        // to top, so among siblings the topmost and what lies inside it come first.
        std::vector<Window> pending = {DefaultRootWindow(display_)};
        while (!pending.empty()) {
            const Window window = pending.back();
            pending.pop_back();
            auto name = property(window, "_NET_WM_NAME");
            if (!name) {
                name = property(window, "WM_NAME");
            }
            XWindowAttributes attributes;
            // IsViewable asks that the window and all its ancestors are mapped. The attributes are
            // read only after the call has succeeded, as they start out unset.
            if (name && name->first == title &&
                XGetWindowAttributes(display_, window, &attributes) &&
                attributes.map_state == IsViewable) {
                return window;
            }
            Window tree_root = 0;
            Window tree_parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // A window destroyed during the walk makes this fail and is simply passed over; the
            // next round starts from a fresh tree.
            if (XQueryTree(display_, window, &tree_root, &tree_parent, &children, &count) &&
                children) {
                pending.insert(pending.end(), children, children + count);
                XFree(children);
            }
        }
        // Tested after a full walk, so a window that appears during the last sleep is still found.
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::pair<int, int> XClient::size(Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.width, attributes.height};
}

SizeHints XClient::size_hints(Window window)
{
    SizeHints result;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) {
        return result;
    }
    // The flags tell which fields the program has set; a limit whose flag is missing stays nullopt
    // instead of reading as zero.
    if (hints.flags & PMinSize) {
        result.minimum = std::make_pair(hints.min_width, hints.min_height);
    }
    if (hints.flags & PMaxSize) {
        result.maximum = std::make_pair(hints.max_width, hints.max_height);
    }
    return result;
}

std::optional<Image> XClient::capture(Window window)
{
    XWindowAttributes attributes{};
    // An unmapped window has no contents to read, and XGetImage would fail on it. The window can
    // still vanish after this check, so the image is tested for null as well.
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* raw = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (raw == nullptr) {
        return std::nullopt;
    }
    // XDestroyImage is a macro, so it needs a function around it to serve as a deleter.
    const auto destroy = [](XImage* image) { XDestroyImage(image); };
    const std::unique_ptr<XImage, decltype(destroy)> owned(raw, destroy);
    // The channel masks of the window's visual, as a shift and a width each.
    const auto channel = [](unsigned long mask, unsigned long pixel) {
        // Without this, a mask of zero would keep the loop below from ever finding a set bit.
        if (mask == 0) {
            return 0;
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        // The channel's largest value, used to stretch it to 0..255. A mask of 0xf800 gives shift
        // 11 and top 31, so a channel value of 16 becomes 16 * 255 / 31 = 131; an eight-bit
        // channel keeps its value.
        const unsigned long top = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
    };
    Image image;
    image.width = attributes.width;
    image.height = attributes.height;
    // Three bytes a pixel in the order red, green, blue, row by row from the top with no padding
    // between rows.
    image.bytes.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(raw, x, y);
            image.bytes.push_back(static_cast<std::uint8_t>(channel(raw->red_mask, pixel)));
            image.bytes.push_back(static_cast<std::uint8_t>(channel(raw->green_mask, pixel)));
            image.bytes.push_back(static_cast<std::uint8_t>(channel(raw->blue_mask, pixel)));
        }
    }
    return image;
}

void XClient::move_pointer(Window window, int x, int y)
{
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    // XTest places the pointer in screen coordinates, so the point in the window is first
    // converted to one on the root.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                          &child);
    // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is zero, so the
    // event happens at once.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    XSync(display_, False);
}

void XClient::key(const char* keysym_name, bool press)
{
    // An unknown name becomes NoSymbol, which has no key either, so both cases end in the
    // exception. Only the key itself is sent: a symbol that needs Shift takes a separate call for
    // Shift.
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name));
    if (code == 0) {
        throw std::runtime_error(std::string("no key for keysym ") + keysym_name);
    }
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XSync(display_, False);
}

// One call sends one half of a click; a button pressed here stays down until a second call with
// `press` false.
void XClient::button(unsigned int number, bool press)
{
    XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
    XSync(display_, False);
}

void XClient::give_focus(Window window)
{
    // The server refuses the focus to a window that is not viewable, and that error is ignored, so
    // call this once the window is mapped.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void XClient::request_close(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, so this
    // works with no window manager running. The program may still take its time to close, or
    // decline.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

Window XClient::parent(Window window)
{
    Window tree_root = 0;
    Window tree_parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &tree_root, &tree_parent, &children, &count)) {
        return 0;
    }
    // The server sends the child list whether it is wanted or not, and the caller of XQueryTree
    // has to free it.
    if (children != nullptr) {
        XFree(children);
    }
    return tree_parent;
}

Window XClient::root()
{
    return DefaultRootWindow(display_);
}

std::pair<int, int> XClient::position(Window window)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
}

namespace
{

// An EWMH request about `window` to the window manager, as a pager sends it.
void send_to_window_manager(Display* display, Window window, const char* type,
                            const std::vector<long>& data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    // A client message of format 32 has room for five values; fields not given stay zero from the
    // initialiser.
    for (size_t i = 0; i < data.size() && i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    // The window manager listens on the root window with these masks, which is how the message
    // reaches it. The window concerned is named inside the event, not by where it is sent.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

// The source indication of EWMH requests: a pager or taskbar, which window
// managers obey as they obey the user.
constexpr long from_pager = 2;

} // namespace

void XClient::request_wm_close(Window window)
{
    send_to_window_manager(display_, window, "_NET_CLOSE_WINDOW", {CurrentTime, from_pager});
}

void XClient::request_maximize(Window window)
{
    // The first field of _NET_WM_STATE is the action: 1 adds the states, so a window that is
    // already maximised stays so. Two states fit in one message, which lets both directions change
    // together.
    constexpr long add = 1;
    send_to_window_manager(
        display_, window, "_NET_WM_STATE",
        {add, static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
         static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
         from_pager});
}

void XClient::request_fullscreen(Window window)
{
    constexpr long add = 1;
    send_to_window_manager(
        display_, window, "_NET_WM_STATE",
        {add, static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False)), 0,
         from_pager});
}

namespace
{

// _NET_MOVERESIZE_WINDOW's first field: which of x, y, width and height are
// given, and who asks.
constexpr long move_flags = (1L << 8) | (1L << 9) | (from_pager << 12);
// Bits 8 to 11 stand for x, y, width and height, and the source starts at bit 12: a move is 0x100
// + 0x200 + 0x2000 = 0x2300, a resize 0x400 + 0x800 + 0x2000 = 0x2c00. Fields whose bit is clear
// are ignored, so the zeros sent for them change nothing.
constexpr long resize_flags = (1L << 10) | (1L << 11) | (from_pager << 12);

} // namespace

void XClient::request_move(Window window, int x, int y)
{
    send_to_window_manager(display_, window, "_NET_MOVERESIZE_WINDOW", {move_flags, x, y, 0, 0});
}

void XClient::request_resize(Window window, int width, int height)
{
    send_to_window_manager(display_, window, "_NET_MOVERESIZE_WINDOW",
                           {resize_flags, 0, 0, width, height});
}

// Place and size are read once, so the cover does not follow a window that moves later. It lasts
// until destroy() or the end of this connection.
Window XClient::cover(Window window)
{
    const auto [x, y] = position(window);
    const auto [width, height] = size(window);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    const Window cover =
        XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, cover);
    XSync(display_, False);
    return cover;
}

void XClient::destroy(Window window)
{
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

bool XClient::wait_for_owner(const char* selection, std::chrono::milliseconds timeout)
{
    const Atom atom = XInternAtom(display_, selection, False);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (XGetSelectionOwner(display_, atom) == None) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool XClient::wait_until_managed(std::chrono::milliseconds timeout)
{
    // An ordinary window without override-redirect, since a window manager leaves those alone. On
    // a bare server it is mapped all the same but never gets WM_STATE, so mapping alone proves
    // nothing.
    const Window probe =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 48, 0, 0, 0);
    XStoreName(display_, probe, "window manager probe");
    XMapWindow(display_, probe);
    XFlush(display_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool managed = false;
    // The property is read before the clock, so `managed` holds the latest look when the deadline
    // ends the loop.
    while (!(managed = property(probe, "WM_STATE").has_value()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return managed;
}

} // namespace window_kit
