#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quillmere::testing {

// A throwaway folder tree: desktop-entry folders, fake programs, a fake /proc.
class FixtureTree {
public:
    FixtureTree() { EXPECT_TRUE(directory_.isValid()); }

    std::string path(const std::string& relative = {}) const
    {
        return directory_.path().toStdString() + (relative.empty() ? "" : "/" + relative);
    }

    void write(const std::string& relative, const std::string& contents) const
    {
        const auto full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
    }

    // A program file that only needs to exist and be executable.
    void program(const std::string& relative) const
    {
        write(relative, "#!/bin/false\n");
        std::filesystem::permissions(path(relative), std::filesystem::perms::owner_all);
    }

    void entry(const std::string& relative, const std::string& keys) const
    {
        write(relative, "[Desktop Entry]\nType=Application\n" + keys);
    }

    // A process of the fake process table.
    void process(int pid, const std::string& executable, const std::string& cgroup = "0::/user.slice\n",
                 const std::string& commandLine = {}) const
    {
        const auto folder = "proc/" + std::to_string(pid);
        std::filesystem::create_directories(path(folder));
        if (!executable.empty())
            std::filesystem::create_symlink(executable, path(folder + "/exe"));
        write(folder + "/cgroup", cgroup);
        write(folder + "/cmdline", commandLine.empty() ? executable + std::string(1, '\0') : commandLine);
    }

    // Makes parent the process's parent, as /proc/<pid>/stat tells it.
    void parent(int pid, int parent) const
    {
        write("proc/" + std::to_string(pid) + "/stat",
              std::to_string(pid) + " (a (strange) name) S " + std::to_string(parent) + " 1 1 0 -1\n");
    }

    void endProcess(int pid) const { std::filesystem::remove_all(path("proc/" + std::to_string(pid))); }

private:
    QTemporaryDir directory_;
};

// Runs the event loop until condition holds or the timeout passes.
inline bool runEventsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace quillmere::testing
