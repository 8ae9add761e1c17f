// shell_screenshot gnome-shell|kwin PNG: writes what the shell's screen
// shows to PNG, in the screen's own pixels, through the shell's own
// screenshot interface on the desktop's private session bus. Exits 0 once PNG
// is written, 1 with a line on stderr otherwise.
// - GNOME Shell answers only the names it trusts, GNOME's screenshot tool's
//   among them, so this program takes that name first.
// - KWin writes the raw pixels into a pipe it is given; it answers any
//   caller when started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.

#include "image.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

int failed(const char* what, GError* error)
{
    std::fprintf(stderr, "shell_screenshot: %s: %s\n", what,
                 error != nullptr ? error->message : "no answer");
    g_clear_error(&error);
    return 1;
}

int gnome_shell(GDBusConnection* bus, const char* png)
{
    GError* error = nullptr;
    // 4: DBUS_NAME_FLAG_DO_NOT_QUEUE.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.gnome.Screenshot", 4U), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (owned == nullptr) {
        return failed("the name org.gnome.Screenshot", error);
    }
    g_variant_unref(owned);
    // The shell learns who owns the name from the bus, in its own time: it
    // is asked again while it refuses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        GVariant* answer = g_dbus_connection_call_sync(
            bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
            "org.gnome.Shell.Screenshot", "Screenshot", g_variant_new("(bbs)", FALSE, FALSE, png),
            G_VARIANT_TYPE("(bs)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (answer != nullptr) {
            gboolean done = FALSE;
            g_variant_get(answer, "(b&s)", &done, nullptr);
            g_variant_unref(answer);
            return done ? 0 : failed("the shell's screenshot", nullptr);
        }
        if (!g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
            std::chrono::steady_clock::now() >= deadline) {
            return failed("the shell's screenshot", error);
        }
        g_clear_error(&error);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int kwin(GDBusConnection* bus, const char* png)
{
    int ends[2];
    if (pipe(ends) != 0) {
        return failed("a pipe", nullptr);
    }
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&ends[1], 1);
    GError* error = nullptr;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        "CaptureWorkspace", g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, -1, descriptors, nullptr, nullptr, &error);
    g_object_unref(descriptors);
    if (answer == nullptr) {
        close(ends[0]);
        return failed("kwin's screenshot", error);
    }
    GVariant* results = g_variant_get_child_value(answer, 0);
    guint width = 0;
    guint height = 0;
    guint stride = 0;
    guint format = 0;
    g_variant_lookup(results, "width", "u", &width);
    g_variant_lookup(results, "height", "u", &height);
    g_variant_lookup(results, "stride", "u", &stride);
    g_variant_lookup(results, "format", "u", &format);
    g_variant_unref(results);
    g_variant_unref(answer);
    std::vector<std::uint8_t> raw;
    std::uint8_t chunk[65536];
    for (ssize_t got = 0; (got = read(ends[0], chunk, sizeof chunk)) > 0;) {
        raw.insert(raw.end(), chunk, chunk + got);
    }
    close(ends[0]);
    // QImage's formats: RGB32, ARGB32 and its premultiplied form are a
    // 32-bit 0xAARRGGBB each (blue first in memory here); RGBX8888, RGBA8888
    // and its premultiplied form are red first.
    const bool blue_first = format >= 4 && format <= 6;
    const bool red_first = format >= 16 && format <= 18;
    if ((!blue_first && !red_first) || width == 0 || stride < width * 4 ||
        raw.size() < std::size_t{stride} * height) {
        std::fprintf(stderr,
                     "shell_screenshot: kwin's image is not understood (%ux%u, stride %u, format "
                     "%u, %zu bytes)\n",
                     width, height, stride, format, raw.size());
        return 1;
    }
    window_kit::Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    for (guint y = 0; y < height; ++y) {
        for (guint x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &raw[y * stride + x * 4];
            image.bytes.push_back(blue_first ? pixel[2] : pixel[0]);
            image.bytes.push_back(pixel[1]);
            image.bytes.push_back(blue_first ? pixel[0] : pixel[2]);
        }
    }
    window_kit::save_png(image, png);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 ||
        (std::strcmp(argv[1], "gnome-shell") != 0 && std::strcmp(argv[1], "kwin") != 0)) {
        std::fprintf(stderr, "usage: shell_screenshot gnome-shell|kwin PNG\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        return failed("no session bus", error);
    }
    const int status =
        std::strcmp(argv[1], "kwin") == 0 ? kwin(bus, argv[2]) : gnome_shell(bus, argv[2]);
    g_object_unref(bus);
    return status;
}
