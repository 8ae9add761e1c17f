// Starting a program as a child process, with its output kept in files, and
// waiting for it with a deadline. The child dies with the test process, so a
// test that is killed leaves nothing running behind it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace window_kit
{

using namespace std::chrono_literals;

// Environment changes for a child: a value sets the variable, nullopt unsets it.
using Environment = std::map<std::string, std::optional<std::string>>;

// This process's variable `name`, or `fallback` where it is unset or empty.
std::string environment_variable(const char* name, const std::string& fallback = "");

class ChildProcess
{
  public:
    // Starts `path` with `arguments` (argv[1] onwards). Standard input is
    // /dev/null; standard output and error go to files in `output_dir`, named
    // after `name`. Of this process's descriptors the child inherits only
    // those in `inherited`. With `own_group`, the child leads a process
    // group of its own, and what it starts in turn (a compositor's X server,
    // a bus's services) is ended with it. Throws std::runtime_error when the
    // program cannot be started.
    ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                 const Environment& environment, const std::string& output_dir,
                 const std::string& name, const std::vector<int>& inherited = {},
                 bool own_group = false);
    // Kills the child (and its group) if it is still running, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const
    {
        return pid_;
    }
    bool running();
    void signal(int number) const;
    // The exit status, or 128 + the signal number for a child killed by a
    // signal; nullopt if it is still running after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Kills the child (SIGTERM, then SIGKILL after `grace`) and reaps it.
    void stop(std::chrono::milliseconds grace = 5s);

    std::string standard_output() const;
    std::string standard_error() const;

  private:
    pid_t pid_ = -1;
    bool own_group_ = false;
    std::optional<int> status_;
    std::string stdout_path_;
    std::string stderr_path_;
};

// A fresh directory under $TMPDIR (or /tmp), removed with what it holds.
class TemporaryDirectory
{
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const
    {
        return path_;
    }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);

// The files a running process has mapped, such as its shared libraries.
std::vector<std::string> mapped_files(pid_t pid);
// The number in a field of a /proc status file ("VmHWM", "Threads", ...), such
// as /proc/PID/status or /proc/PID/task/TID/status; 0 if it has none.
long status_number(const std::string& status_path, const std::string& field);
// A running process's peak resident memory so far (VmHWM), in KiB; 0 if unknown.
long peak_resident_kib(pid_t pid);
// The processor time of all a running process's threads so far, user and
// system, in seconds.
double cpu_seconds(pid_t pid);
// The context switches of all a running process's threads so far, voluntary
// and not: each time one of them went to sleep or was woken.
long context_switches(pid_t pid);

// "exit status 1", "killed by signal 11 (Segmentation fault)", "still running".
std::string describe_status(std::optional<int> status);

} // namespace window_kit
