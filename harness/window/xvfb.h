// A private X server for one test: Xvfb on a display number it picks itself
// (-displayfd), reachable only through its local socket (-nolisten tcp), and
// kept as it is when its last client leaves (-noreset), so that a program
// started next does not race a server reset.
#pragma once

#include "child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace window_kit
{

class Xvfb
{
  public:
    // Starts the server and waits until it accepts clients. Throws
    // std::runtime_error, with the server's own output, when it dies or does
    // not get ready within `timeout`. `more` are further arguments of the
    // server's ("-extension", "GLX" for one without GLX, say).
    explicit Xvfb(std::chrono::milliseconds timeout = 30s,
                  const std::vector<std::string>& more = {});
    // Kills and reaps the server.
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The display name, such as ":3".
    const std::string& display() const
    {
        return display_;
    }
    // Ends the server at once, as a crash would.
    void kill_now();

  private:
    TemporaryDirectory directory_;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

} // namespace window_kit
