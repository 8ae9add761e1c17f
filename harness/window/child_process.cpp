/*
 * Starts a program as a child process, follows it to its end, and reads facts about processes from
 * /proc. The constructor forks and returns only once the exec has succeeded; a failure comes back
 * through a pipe and is thrown. After that, wait() does the reaping and records the result in
 * status_, and running(), stop() and the destructor all go through it. The free functions at the
 * end build on read_file(), which yields an empty string for a file it cannot open.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace window_kit
{

namespace
{

// Folds a raw wait status into one number: an exit with 3 gives 3, a death by SIGKILL (9) gives
// 137. describe_status() undoes the same sum.
int decode(int raw)
{
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    return 128 + WTERMSIG(raw);
}

} // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                           const Environment& environment, const std::string& output_dir,
                           const std::string& name, const std::vector<int>& inherited,
                           bool own_group)
    : stdout_path_(output_dir + "/" + name + ".stdout"),
      stderr_path_(output_dir + "/" + name + ".stderr")
{
    // Everything the child needs is prepared before fork, so that the child
    // only calls async-signal-safe functions.
    std::vector<std::string> argv_storage = {path};
    // argv and envp below hold bare pointers into these strings, so each storage vector must be
    // complete before its pointers are taken and stay untouched until execve.
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argv_storage.size() + 1);
    // execve takes the strings as char*, which only a non-const string gives.
    // cppcheck-suppress constVariableReference
    for (auto& argument : argv_storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // Keyed by name, so that a change replaces the inherited entry instead of adding a second one.
    // The split is at the first '=', so "A=b=c" becomes A with the value "b=c".
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        variables[text.substr(0, equals)] =
            equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [key, value] : environment) {
        if (value) {
            variables[key] = *value;
        } else {
            variables.erase(key);
        }
    }
    std::vector<std::string> env_storage;
    env_storage.reserve(variables.size());
    for (const auto& [key, value] : variables) {
        env_storage.push_back(key);
        env_storage.back().append("=").append(value);
    }
    std::vector<char*> envp;
    envp.reserve(env_storage.size() + 1);
    // cppcheck-suppress constVariableReference
    for (auto& entry : env_storage) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // Close-on-exec applies to these descriptors but not to the copies dup2 makes, so the program
    // keeps 0, 1 and 2 and loses the originals.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A pipe that is closed by a successful exec and carries errno otherwise.
    int status_pipe[2] = {-1, -1};
    if (in < 0 || out < 0 || err < 0 || pipe2(status_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot prepare to start " + path + ": " + std::strerror(errno));
    }
    // Taken before the fork, for the child to compare with its own getppid().
    const pid_t parent = getpid();
    own_group_ = own_group;
    pid_ = fork();
    if (pid_ == 0) {
        // Makes the group's number equal to pid_, which the kill(-pid_) calls rely on. It happens
        // before exec, so the group exists by the time the constructor returns.
        if (own_group) {
            setpgid(0, 0);
        }
        // The kernel sends this signal when the thread that forked ends, so that thread has to
        // outlive the child. A parent that died before this call would trigger nothing, hence the
        // getppid() check after it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Clearing the descriptor flags drops close-on-exec, so these stay open in the program
        // under the same numbers.
        for (const int fd : inherited) {
            fcntl(fd, F_SETFD, 0);
        }
        // Returns only on failure. It does not search PATH, so `path` must lead to the file
        // itself.
        execve(path.c_str(), argv.data(), envp.data());
        const int error = errno;
        static_cast<void>(write(status_pipe[1], &error, sizeof error));
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    // While the parent held its own copy of the write end, the read below would never see end of
    // file after a successful exec.
    close(status_pipe[1]);
    if (pid_ < 0) {
        close(status_pipe[0]);
        throw std::runtime_error("cannot fork to start " + path + ": " + std::strerror(errno));
    }
    int exec_error = 0;
    // Blocks until the exec is decided: 0 bytes means the pipe closed without a report, a whole
    // int is the errno of a failed exec.
    const auto got = read(status_pipe[0], &exec_error, sizeof exec_error);
    close(status_pipe[0]);
    if (got == sizeof exec_error) {
        // The destructor does not run when a constructor throws, so the failed child is reaped
        // here.
        wait(5s);
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(exec_error));
    }
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::running()
{
    // A zero timeout polls once. If the child has ended, this reaps it and keeps its status for
    // later calls.
    return !wait(0ms).has_value();
}

void ChildProcess::signal(int number) const
{
    if (pid_ > 0) {
        kill(pid_, number);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Once status_ is set, waitpid is not called again, so repeated calls return the same result.
    while (!status_ && pid_ > 0) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = decode(raw);
            // What the group's leader left running, at once: while any of
            // it lives, the group's number names no one else's.
            if (own_group_) {
                kill(-pid_, SIGKILL);
            }
        } else if (done < 0 && errno != EINTR) {
            // The child cannot be waited for, so -1 stands as its status and ends the loop.
            status_ = -1;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return status_;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0 || wait(0ms)) {
        return;
    }
    // A negative number addresses the whole group, so the leader's helpers get SIGTERM too.
    kill(own_group_ ? -pid_ : pid_, SIGTERM);
    if (!wait(grace)) {
        // Only the leader needs killing here: the wait() that reaps it kills the rest of its
        // group. SIGKILL cannot be caught, so the long timeout is in effect no limit.
        kill(pid_, SIGKILL);
        wait(24h);
    }
}

std::string ChildProcess::standard_output() const
{
    return read_file(stdout_path_);
}

std::string ChildProcess::standard_error() const
{
    return read_file(stderr_path_);
}

std::string environment_variable(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp overwrites the X's in place, so path_ is taken from the string only afterwards.
    std::string pattern = environment_variable("TMPDIR", "/tmp") + "/square-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory: " +
                                 std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path)
{
    // Read to the end of the stream rather than by size, since files in /proc report a size of 0.
    const std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string describe_status(std::optional<int> status)
{
    if (!status) {
        return "still running";
    }
    // 139 gives 139 - 128 = 11, a segmentation fault; 128 itself still counts as an exit status.
    if (*status > 128) {
        const int number = *status - 128;
        return "killed by signal " + std::to_string(number) + " (" + strsignal(number) + ")";
    }
    return "exit status " + std::to_string(*status);
}

long status_number(const std::string& status_path, const std::string& field)
{
    std::istringstream status(read_file(status_path));
    const std::string label = field + ":";
    for (std::string line; std::getline(status, line);) {
        // The label must start the line: "voluntary_ctxt_switches:" also occurs inside
        // "nonvoluntary_ctxt_switches:". stol then skips the blanks and stops at a unit such as "
        // kB".
        if (line.rfind(label, 0) == 0) {
            return std::stol(line.substr(label.size()));
        }
    }
    return 0;
}

long peak_resident_kib(pid_t pid)
{
    return status_number("/proc/" + std::to_string(pid) + "/status", "VmHWM");
}

double cpu_seconds(pid_t pid)
{
    // The command name may itself hold spaces or parentheses, so the search is for the last ')'.
    // Skipping ") " lands on field 3.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name, which is in parentheses.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a second
    // give 2.0 seconds.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long context_switches(pid_t pid)
{
    long switches = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // A thread that ends after being listed has no status file left and adds 0.
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        const std::string path = task.path().string() + "/status";
        switches += status_number(path, "voluntary_ctxt_switches") +
                    status_number(path, "nonvoluntary_ctxt_switches");
    }
    return switches;
}

std::vector<std::string> mapped_files(pid_t pid)
{
    std::istringstream maps(read_file("/proc/" + std::to_string(pid) + "/maps"));
    std::vector<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        // The columns before the path hold no '/', so the first one starts it; anonymous memory
        // and entries such as [heap] have none and are skipped.
        const auto path = line.find('/');
        if (path != std::string::npos) {
            files.push_back(line.substr(path));
        }
    }
    // A library is usually mapped in several pieces, and unique() drops only neighbouring repeats,
    // so the sort comes first.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

} // namespace window_kit
