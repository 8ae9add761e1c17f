// Preloaded into a window manager or compositing manager, makes its start-up
// slow at the point where a slow start hurts: once it holds the root window
// (it has selected the root's SubstructureRedirect, through Xlib or xcb, or
// redirected the root's windows to be composited) and before it manages
// them. It then sleeps $SLOW_START_MS milliseconds, once, as a window manager
// does that starts on a busy machine with a cold disk. A desktop that calls
// such a manager ready too early loses the windows mapped in that stretch.

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace
{

// Xlib's and xcb's masks and types, as their headers define them; these are
// the only parts of those headers needed here.
constexpr long substructure_redirect_mask = 1L << 20;
constexpr std::uint32_t xcb_cw_event_mask = 1U << 11;
constexpr std::uint32_t xcb_event_mask_substructure_redirect = 1U << 20;
struct VoidCookie {
    // cppcheck-suppress unusedStructMember ; passed back as xcb returned it
    unsigned int sequence;
};

void sleep_once()
{
    static bool slept = false;
    if (slept) {
        return;
    }
    slept = true;
    const char* delay = std::getenv("SLOW_START_MS");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(delay ? std::strtol(delay, nullptr, 10) : 0));
}

// The definition that the preload hides: the library's own. A module that
// the program loaded itself (weston's X window manager) may have brought the
// library in its own scope, where RTLD_NEXT does not look.
template <typename Function> Function next(const char* name, const char* library)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function == nullptr) {
        if (void* loaded = dlopen(library, RTLD_LAZY | RTLD_NOLOAD); loaded != nullptr) {
            function = dlsym(loaded, name);
        }
    }
    if (function == nullptr) {
        std::abort();
    }
    return reinterpret_cast<Function>(function);
}

// Sends what xcb has buffered, then sleeps.
void flush_and_sleep_once(void* connection)
{
    using Flush = int (*)(void*);
    next<Flush>("xcb_flush", "libxcb.so.1")(connection);
    sleep_once();
}

// Whether xcb's value list, one value for each bit of the mask in the bits'
// order, asks for the SubstructureRedirect event mask.
bool takes_substructure_redirect(std::uint32_t value_mask, const void* values)
{
    if ((value_mask & xcb_cw_event_mask) == 0) {
        return false;
    }
    const auto index = __builtin_popcount(value_mask & (xcb_cw_event_mask - 1));
    return (static_cast<const std::uint32_t*>(values)[index] &
            xcb_event_mask_substructure_redirect) != 0;
}

VoidCookie change_window_attributes(const char* name, void* connection, std::uint32_t window,
                                    std::uint32_t value_mask, const void* values)
{
    using Change = VoidCookie (*)(void*, std::uint32_t, std::uint32_t, const void*);
    const VoidCookie cookie =
        next<Change>(name, "libxcb.so.1")(connection, window, value_mask, values);
    if (takes_substructure_redirect(value_mask, values)) {
        flush_and_sleep_once(connection);
    }
    return cookie;
}

VoidCookie redirect_subwindows(const char* name, void* connection, std::uint32_t window,
                               std::uint8_t update)
{
    using Redirect = VoidCookie (*)(void*, std::uint32_t, std::uint8_t);
    const VoidCookie cookie =
        next<Redirect>(name, "libxcb-composite.so.0")(connection, window, update);
    flush_and_sleep_once(connection);
    return cookie;
}

} // namespace

extern "C" {

int XSelectInput(void* display, unsigned long window, long mask)
{
    using Select = int (*)(void*, unsigned long, long);
    const int result = next<Select>("XSelectInput", "libX11.so.6")(display, window, mask);
    if ((mask & substructure_redirect_mask) != 0) {
        // Sent first, so that the server redirects map requests meanwhile.
        using Sync = int (*)(void*, int);
        next<Sync>("XSync", "libX11.so.6")(display, 0);
        sleep_once();
    }
    return result;
}

VoidCookie xcb_change_window_attributes(void* connection, std::uint32_t window,
                                        std::uint32_t value_mask, const void* values)
{
    return change_window_attributes("xcb_change_window_attributes", connection, window, value_mask,
                                    values);
}

VoidCookie xcb_change_window_attributes_checked(void* connection, std::uint32_t window,
                                                std::uint32_t value_mask, const void* values)
{
    return change_window_attributes("xcb_change_window_attributes_checked", connection, window,
                                    value_mask, values);
}

VoidCookie xcb_composite_redirect_subwindows(void* connection, std::uint32_t window,
                                             std::uint8_t update)
{
    return redirect_subwindows("xcb_composite_redirect_subwindows", connection, window, update);
}

VoidCookie xcb_composite_redirect_subwindows_checked(void* connection, std::uint32_t window,
                                                     std::uint8_t update)
{
    return redirect_subwindows("xcb_composite_redirect_subwindows_checked", connection, window,
                               update);
}

} // extern "C"
