#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Programs that tests start: always with a fixed argument list (never a
// shell), each in its own process group so that stopping it also stops
// whatever it started, and killed when the test process dies.
namespace quillmere::testsupport {

// The full path of program found in PATH; empty when it is not installed.
std::filesystem::path findProgram(const std::string& program);

class ChildProcess {
public:
    // Starts program with args and exactly the environment given ("KEY=value").
    // Standard input is /dev/null; standard output and error go to logFile (appended).
    // Throws std::runtime_error when the program can't be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, const std::filesystem::path& logFile);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once the process has exited (it is reaped then).
    bool isRunning();
    // The exit status once it has exited normally; absent while running or after a signal.
    std::optional<int> exitStatus() const { return exitStatus_; }
    // SIGTERM to the whole group, then SIGKILL after grace; reaps the process.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    // SIGKILL to the whole group at once, as in a crash; reaps the process.
    void kill();
    // SIGSTOP / SIGCONT to the whole group: a hung program.
    void suspend();
    void resume();

private:
    void signalGroup(int signal) const;
    bool waitForExit(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    bool exited_ = false;
    std::optional<int> exitStatus_;
};

struct CommandResult {
    int exitStatus = -1; // -1 when killed by a signal or timed out
    std::string output;
    std::string errors;
};

// Runs a program to its end, collecting its output; the process group is
// killed when it takes longer than timeout.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

} // namespace quillmere::testsupport
