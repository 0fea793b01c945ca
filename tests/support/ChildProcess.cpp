/*
 * Launches programs by fork and exec in process groups of their own, and ends them by signalling
 * the whole group. Both ChildProcess and runCommand go through spawn, which resolves the name with
 * findProgram. ChildProcess keeps the process id of a long-running program and learns of its end
 * by polling waitpid in isRunning, on which waitForExit and so stop and kill rest. runCommand
 * instead blocks, gathering both output pipes until they close or time runs out, and then reaps
 * the process itself.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillmere::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers refer into strings, which must outlive the result and stay unchanged until exec.
// The closing null is the end mark that execve needs.
std::vector<char*> cStrings(const std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const auto& string : strings)
        result.push_back(const_cast<char*>(string.c_str()));
    result.push_back(nullptr);
    return result;
}

// Everything the child needs is prepared before fork: after it only
// async-signal-safe calls are made.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment, int inFd, int outFd, int errFd)
{
    const auto path = findProgram(program);
    if (path.empty())
        throw std::runtime_error(program + " is not installed");
    std::vector<std::string> argvStrings{path.string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    auto argv = cStrings(argvStrings);
    auto envp = cStrings(environment);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0) {
        // Parent and child both set the group because either may run first: the parent may signal
        // the group as soon as spawn returns, and the child may exec before the parent gets that
        // far.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test process died before prctl took effect, no death signal would come; a changed
        // parent id reveals that case.
        if (getppid() != parent)
            _exit(127);
        // The signal mask survives exec, so signals blocked in the test process would stay blocked
        // in the program, SIGTERM among them.
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        // Copies made by dup2 don't inherit O_CLOEXEC, so 0, 1 and 2 stay open across exec.
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; the caller then sees exit status 127, not an exception.
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

int openOrThrow(const char* path, int flags)
{
    const int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(std::string("can't open ") + path + ": " + std::strerror(errno));
    return fd;
}

} // namespace

// A name with a slash is checked as it stands, without a search. Otherwise the folders of PATH are
// tried in order and the first executable match wins.
std::filesystem::path findProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? std::filesystem::path(program) : std::filesystem::path();
    const char* pathVariable = std::getenv("PATH");
    std::string searchPath = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        // The last folder has no colon after it, so its end is the string's size. With "/a:/b",
        // start goes 0, 3, 6, and 6 is past the size of 5, which ends the loop.
        const auto end = std::min(searchPath.find(':', start), searchPath.size());
        const auto folder = searchPath.substr(start, end - start);
        if (!folder.empty()) {
            const auto candidate = std::filesystem::path(folder) / program;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, const std::filesystem::path& logFile)
{
    const int in = openOrThrow("/dev/null", O_RDONLY);
    int log = -1;
    try {
        // Appending lets several processes, one after another or at once, share a log without
        // overwriting each other's lines.
        log = openOrThrow(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND);
        pid_ = spawn(program, args, environment, in, log, log);
    } catch (...) {
        close(in);
        if (log >= 0)
            close(log);
        throw;
    }
    close(in);
    close(log);
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::isRunning()
{
    if (exited_ || pid_ <= 0)
        return false;
    int status = 0;
    // WNOHANG makes this a check without waiting. A process can be reaped only once, so exited_
    // must remember it; after a death by signal exitStatus_ stays empty.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        if (WIFEXITED(status))
            exitStatus_ = WEXITSTATUS(status);
    }
    return !exited_;
}

void ChildProcess::signalGroup(int signal) const
{
    if (pid_ > 0)
        ::kill(-pid_, signal);
}

// The process is checked before the deadline, so even a zero timeout notices one that has already
// ended.
bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (isRunning()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return;
    // The group may hold helpers even after the leader is gone.
    signalGroup(SIGCONT);
    // A stopped process acts on SIGTERM only once it is continued, hence the SIGCONT first.
    signalGroup(SIGTERM);
    if (!waitForExit(grace))
        signalGroup(SIGKILL);
    waitForExit(std::chrono::milliseconds(10000));
    // Helpers may outlive a leader that ended within grace, so the group gets a last SIGKILL.
    // Clearing pid_ then turns later calls, the destructor's included, into no-ops.
    signalGroup(SIGKILL);
    pid_ = -1;
}

void ChildProcess::kill()
{
    if (pid_ <= 0)
        return;
    signalGroup(SIGKILL);
    waitForExit(std::chrono::milliseconds(10000));
    pid_ = -1;
}

void ChildProcess::suspend()
{
    signalGroup(SIGSTOP);
}

void ChildProcess::resume()
{
    signalGroup(SIGCONT);
}

CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, std::chrono::milliseconds timeout)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = -1;
    try {
        pid = spawn(program, args, environment, in, outPipe[1], errPipe[1]);
    } catch (...) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], in})
            close(fd);
        throw;
    }
    close(in);
    // The parent must drop its write ends, or read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);

    CommandResult result;
    const auto deadline = Clock::now() + timeout;
    bool timedOut = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // Both pipes are watched together: reading one to its end first could block the command on
        // the other once that is full. Entries with a negative descriptor are ignored by poll.
        if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const auto count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    // This must come before waitpid, which would otherwise wait for a command that is still
    // running.
    if (timedOut)
        ::kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::kill(-pid, SIGKILL); // anything the command left behind in its group
    result.exitStatus = (!timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace quillmere::testsupport
