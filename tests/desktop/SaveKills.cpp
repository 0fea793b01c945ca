/*
 * Finds out whether a settings file stays whole when its writer is killed. runSaveLoop() is the
 * child, which saves the preferences and then the application outputs of n, n + 1 and so on;
 * killSaves() is the parent, which starts it through SavingChild, kills it after a random delay
 * and reads the file. Both use readSavedState(), which takes n from a document's first entry,
 * builds document n again and compares the two. Because of the saving order, the outputs may lag
 * one save behind the preferences, but no more.
 */
#include "SaveKills.h"

#include "core/ApplicationOutputStore.h"
#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; the child is given the same environment.
extern char** environ;

namespace quillmere::testing {

namespace {

// Document n differs from n - 1 in length and content, so a mix of two can't pass for either.
SwitchPreferences numberedPreferences(std::int64_t n)
{
    // There is at least one device, so an empty list can't come from a save. For n = 7 there are
    // three, speakers-7-0 to speakers-7-2, and both switches are off, since 7 is divisible by
    // neither 2 nor 3.
    auto preferences = UserDefaultsPreferencesStore::firstLaunchPreferences();
    const auto number = std::to_string(n);
    for (std::int64_t index = 0; index <= n % 5; ++index)
        preferences.devices.emplace_back("speakers-" + number + "-" + std::to_string(index), "Speakers " + number,
                                         DeviceTransport::usb, index % 2 == 0);
    preferences.automaticSwitching = n % 2 == 0;
    preferences.followSystemSounds = n % 3 == 0;
    return preferences;
}

std::vector<ApplicationOutput> numberedOutputs(std::int64_t n)
{
    // One to four outputs, never none, so an empty list means that nothing was saved. For n = 7
    // there are four, app.7.0 to app.7.3.
    std::vector<ApplicationOutput> outputs;
    const auto number = std::to_string(n);
    for (std::int64_t index = 0; index <= n % 4; ++index)
        outputs.emplace_back("app." + number + "." + std::to_string(index), "App " + number,
                             "speakers-" + number + "-0", "Speakers " + number);
    return outputs;
}

// The n of "<prefix><n>-..." or "<prefix><n>.<...>".
std::optional<std::int64_t> numberAfter(const std::string& text, const std::string& prefix)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    // stoll() stops at the first character that is no digit, so "speakers-12-0" gives 12. It
    // throws when there is no number or one too large, and both count as no match. Numbers below 1
    // are refused because 0 stands for "nothing saved yet".
    try {
        std::size_t used = 0;
        const auto n = std::stoll(text.substr(prefix.size()), &used);
        return n > 0 ? std::optional(n) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct SavedState {
    std::int64_t preferences = 0; // 0: nothing saved yet
    std::int64_t outputs = 0;
    // Empty when each document was either recognised or not there yet; otherwise one or two
    // findings, joined by "; ".
    std::string problem;
};

SavedState readSavedState(Defaults& defaults)
{
    SavedState state;
    try {
        const auto preferences = UserDefaultsPreferencesStore(defaults).load();
        // Without devices the preferences must equal those of a first launch, and the number stays
        // 0.
        if (preferences.devices.empty()) {
            if (preferences != UserDefaultsPreferencesStore::firstLaunchPreferences())
                state.problem = "preferences that no save wrote";
        } else if (const auto n = numberAfter(preferences.devices.front().uid, "speakers-");
                   n && preferences == numberedPreferences(*n)) {
            state.preferences = *n;
        } else {
            state.problem = "preferences that no save wrote";
        }
    } catch (const std::exception& error) {
        state.problem = std::string("unreadable preferences: ") + error.what();
    }

    // Read even when the preferences had a problem, so that one report can name both.
    const auto loaded = ApplicationOutputStore(defaults, applicationOutputsKey(false)).load();
    if (loaded.error) {
        state.problem += (state.problem.empty() ? "" : "; ") + std::string("unreadable application outputs");
    } else if (!loaded.outputs.empty()) {
        // The first entry only suggests n; the comparison of the full list is what rules out a mix
        // of two saves.
        const auto n = numberAfter(loaded.outputs.front().applicationID, "app.");
        if (n && loaded.outputs == numberedOutputs(*n))
            state.outputs = *n;
        else
            state.problem +=
                (state.problem.empty() ? "" : "; ") + std::string("application outputs that no save wrote");
    }
    return state;
}

// Owns one child process and the read end of its standard output. The destructor kills and
// collects the child, so leaving a round early leaves no process behind.
class SavingChild {
public:
    SavingChild(const std::string& program, const std::string& path)
    {
        int pipeEnds[2];
        // O_CLOEXEC closes both ends in the child when the program starts. The copy that dup2 puts
        // on standard output does not inherit the flag and stays open.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        output_ = pipeEnds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        std::vector<std::string> args = {program, saveLoopArgument, path};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        // The list must end with a null pointer. The others point into args, which therefore has
        // to live until the spawn call returns.
        argv.push_back(nullptr);
        const int result = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed next: while it is open, read() would not see the end of
        // the output when the child dies.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        // posix_spawn() returns its error instead of setting errno. The destructor does not run
        // when a constructor throws, so the read end is closed by hand.
        if (result != 0) {
            ::close(output_);
            throw std::runtime_error("couldn't start " + program);
        }
    }

    ~SavingChild()
    {
        kill();
        ::close(output_);
    }

    // True once the child said it is ready; false when it ended or stayed silent.
    bool waitUntilReady()
    {
        // A pipe may deliver the word in pieces, so the text is collected and searched as a whole.
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (said.find("ready\n") == std::string::npos) {
            // Worked out anew each turn, so that many small reads can't stretch the wait beyond 30
            // seconds.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd descriptor{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[64];
            const auto count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            said.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

    // False when the child had already ended by itself.
    bool kill()
    {
        // Makes a second call harmless, such as the destructor's after an explicit kill.
        if (pid_ <= 0)
            return true;
        int status = 0;
        // With WNOHANG, 0 means that the child still runs. If it had ended, this call has already
        // collected it, and no second wait is needed.
        const bool wasRunning = ::waitpid(pid_, &status, WNOHANG) == 0;
        if (wasRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        // The system may give a collected process id to another process, so it must not be
        // signalled again.
        pid_ = -1;
        return wasRunning;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

} // namespace

// Returns only on trouble: 2 when the file holds something no save wrote, 1 when an exception ends
// the saving.
int runSaveLoop(const std::string& path)
{
    // Never outlive the test that started this.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    try {
        SettingsDefaults defaults(path);
        const auto state = readSavedState(defaults);
        if (!state.problem.empty()) {
            std::cerr << "the settings file holds " << state.problem << "\n";
            return 2;
        }
        // The flush matters: output to a pipe is buffered, and the parent would wait in vain.
        std::cout << "ready" << std::endl;
        UserDefaultsPreferencesStore preferences(defaults);
        ApplicationOutputStore outputs(defaults, applicationOutputsKey(false));
        // A run killed between the two saves finishes the pair first.
        auto n = state.preferences;
        // With preferences 12 and outputs 11, outputs 12 are saved before the loop goes on to 13.
        // Otherwise a kill right after preferences 13 would leave 13 beside 11, which killSaves()
        // reports as a problem.
        if (state.outputs < n)
            outputs.save(numberedOutputs(n));
        for (;;) {
            ++n;
            preferences.save(numberedPreferences(n));
            outputs.save(numberedOutputs(n));
        }
    } catch (const std::exception& error) {
        std::cerr << "saving failed: " << error.what() << "\n";
        return 1;
    }
}

SaveKillReport killSaves(const std::string& program, const std::string& folder, int kills, std::uint32_t seed)
{
    SaveKillReport report;
    const auto path = folder + "/settings.conf";
    const auto lock = path + ".lock";
    // The same seed gives the same delays, though where a kill lands still depends on the
    // machine's timing.
    std::mt19937 random(seed);
    // A save with its flush to disk takes tens of milliseconds; kills land before, inside and between saves.
    std::uniform_int_distribution<int> delay(0, 150000);
    // Taken over only from rounds without a problem, so later rounds are measured against the last
    // good state.
    SavedState last;
    for (int round = 1; round <= kills; ++round) {
        const auto problem = [&](const std::string& what) {
            report.problems.push_back("kill " + std::to_string(round) + ": " + what);
        };
        {
            // The scope ends before the file is read, so by then the child is dead and collected.
            SavingChild child(program, path);
            if (!child.waitUntilReady()) {
                problem("the saving program didn't start");
                break;
            }
            // Up to 150,000 microseconds, which is 150 ms.
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            // The child saves without end, so one that stopped by itself has failed, and further
            // rounds are given up.
            if (!child.kill()) {
                problem("the saving program ended before the kill");
                break;
            }
        }
        ++report.kills;
        if (std::filesystem::exists(lock))
            ++report.killsInsideASave;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            if (file.path() != path && file.path() != lock)
                ++report.leftoversOfKilledSaves;
        }

        SettingsDefaults reader(path);
        const auto state = readSavedState(reader);
        if (!state.problem.empty()) {
            // Beside preferences 12, outputs 12 are fine, and so are outputs 11, when the kill
            // fell between the two saves.
            problem("the file holds " + state.problem);
        } else if (state.outputs != state.preferences && state.outputs != state.preferences - 1) {
            problem("preferences of save " + std::to_string(state.preferences) + " beside application outputs of save "
                    + std::to_string(state.outputs));
        } else if (state.preferences < last.preferences || state.outputs < last.outputs) {
            // Numbers may repeat from one round to the next, as a kill can land before the first
            // save, but they must not fall.
            problem("a finished save was lost");
        } else {
            ++report.readableDocuments;
            last = state;
        }
    }
    // In a folder that began empty, numbers start at 1 and rise by one per save, so preferences 12
    // and outputs 11 mean 23 saves.
    report.saves = last.preferences + last.outputs;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path() != path && file.path() != lock)
            report.strayFiles.push_back(file.path().filename().string());
    }
    return report;
}

} // namespace quillmere::testing
