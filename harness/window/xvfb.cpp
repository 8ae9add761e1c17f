/*
 * Starts Xvfb as a child process and learns its display number through a pipe, which doubles as
 * the sign that it is ready or has died. The constructor returns only with a complete number; each
 * failure closes the pipe and throws with what the server printed.
 */
#include "xvfb.h"

#include "expected_window.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace window_kit
{

Xvfb::Xvfb(std::chrono::milliseconds timeout, const std::vector<std::string>& more)
{
    // The server writes its display number to this pipe once it accepts
    // clients.
    int ready[2];
    // Close-on-exec keeps both ends out of other programs that the test starts. A stray copy of
    // the write end would hide the server's death, as end of file comes only when the last copy is
    // closed.
    if (pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe for Xvfb: ") +
                                 std::strerror(errno));
    }
    // Always throws, so nothing after a call to it runs. The output is fetched before the server
    // object is dropped; there is none if the start itself failed.
    const auto fail = [&](const std::string& why) {
        close(ready[0]);
        const std::string output = server_ ? server_->standard_error() : "";
        server_.reset();
        throw std::runtime_error("Xvfb " + why + (output.empty() ? "" : "; it said:\n" + output));
    };
    try {
        std::vector<std::string> arguments{
            "-displayfd",
            std::to_string(ready[1]),
            "-nolisten",
            "tcp",
            "-noreset",
            "-screen",
            "0",
            std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        server_ =
            std::make_unique<ChildProcess>("/usr/bin/Xvfb", arguments, Environment{},
                                           directory_.path(), "xvfb", std::vector<int>{ready[1]});
    } catch (const std::exception& error) {
        close(ready[1]);
        fail(std::string("could not be started: ") + error.what());
    }
    // From here on only the server holds the write end: end of file means it died.
    close(ready[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The number may arrive in pieces, and only the newline marks it complete: "1" and then "2\n"
    // give display ":12".
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            fail("did not get ready within " + std::to_string(timeout.count()) + " ms");
        }
        pollfd readable = {ready[0], POLLIN, 0};
        const int polled = poll(&readable, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            fail(std::string("could not be waited for: ") + std::strerror(errno));
        }
        // A timeout or an interrupting signal goes back to the top, where the deadline decides.
        if (polled <= 0) {
            continue;
        }
        char buffer[16];
        const auto got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0) {
            fail("died before it was ready (" + describe_status(server_->wait(5s)) + ")");
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    close(ready[0]);
    number.pop_back();
    display_ = ":" + number;
}

// Members are destroyed in reverse order, so the server's object goes before the directory it was
// started in.
Xvfb::~Xvfb() = default;

void Xvfb::kill_now()
{
    server_->signal(SIGKILL);
    // Reaps the process, so it is gone when its clients' next requests fail. display() keeps the
    // old name.
    server_->wait(10s);
}

} // namespace window_kit
