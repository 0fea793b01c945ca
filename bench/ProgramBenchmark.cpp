// The built program on a private X display with a tray host (trayer), a
// private session bus and a private PulseAudio server with 20 sinks and 10 sources. Prints:
//   start to tray icon: from starting quillmere to its icon embedded in the tray (goal < 150 ms),
//   and where that time goes, from the program's own start marks (quillmere.start);
//   click to panel painted: from a click sent to the icon to the panel's pixels on screen (goal < 50 ms);
//   idle CPU over a measured span, routing off and routing on with nothing playing
//   (goals < 0.05 % and < 0.1 % of one core), from the run time of all the program's
//   threads; resident memory (goal < 40 MB) and private memory (RssAnon, goal < 8 MB); and the system calls of each
//   idle program over a further minute (strace -c -f), whose waits are its wake-ups.
// Arguments: [idle seconds, default 120] [starts, default 10] [clicks per start, default 3].
#include "BenchmarkFigures.h"

#include "ChildProcess.h"
#include "PrivateSoundServer.h"

#include "core/ApplicationOutputStore.h"
#include "desktop/SettingsDefaults.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <csignal>
#include <unistd.h>

using namespace quillmere::testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillmere::benchmarkfigures::median;
using quillmere::benchmarkfigures::milliseconds;

namespace {

// Leaves through std::exit, which doesn't unwind main: the temporary folder and the logs in it
// stay on disk after a failure.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

// Tests the condition before the deadline, so one that already holds succeeds without sleeping.
// The poll interval limits how late a change is noticed, which is why the timed waits pass 500 or
// 200 microseconds and the others whole milliseconds. It can overrun the timeout by one sleep and
// one test.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout, std::chrono::microseconds poll)
{
    const auto deadline = Clock::now() + timeout;
    while (!ready()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// Just enough X to watch windows appear and their pixels change.
class Display {
public:
    explicit Display(int number)
    {
        connection_ = xcb_connect((":" + std::to_string(number)).c_str(), nullptr);
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for; a null test would miss it.
        if (xcb_connection_has_error(connection_))
            fail("Couldn't connect to the private X display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Display() { xcb_disconnect(connection_); }

    // A window can vanish between two requests, and then there is no reply: the result is empty
    // and the searches go on. The ids are copied out because the children pointer lies inside the
    // reply that is freed.
    std::vector<xcb_window_t> children(xcb_window_t window) const
    {
        std::vector<xcb_window_t> result;
        auto* reply = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (reply == nullptr)
            return result;
        const auto* first = xcb_query_tree_children(reply);
        result.assign(first, first + xcb_query_tree_children_length(reply));
        std::free(reply);
        return result;
    }

    std::string property(xcb_window_t window, xcb_atom_t atom) const
    {
        // The length counts 32-bit units, so up to 1024 bytes are read. A property of a type other
        // than STRING comes back with no bytes, which reads here as an empty value.
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom, XCB_ATOM_STRING, 0, 256), nullptr);
        if (reply == nullptr)
            return {};
        // Built from pointer and length, because WM_CLASS holds null characters inside its value
        // that the class searches compare.
        std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return value;
    }

    bool isViewable(xcb_window_t window) const
    {
        auto* reply =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped. A window that has gone
        // gives a null reply and counts as not viewable; freeing null does nothing.
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    std::optional<xcb_window_t> topLevel(const std::string& name) const
    {
        // Looks only at direct children of the root. That finds application windows here because
        // main starts no window manager that would put them inside frames. The name must match
        // exactly.
        for (const auto window : children(root_)) {
            if (isViewable(window) && property(window, XCB_ATOM_WM_NAME) == name)
                return window;
        }
        return std::nullopt;
    }

    bool hasViewableDescendantOfClass(xcb_window_t window, const std::string& instance) const
    {
        for (const auto child : children(window)) {
            // WM_CLASS is the instance name, a null, the class name and a null. Including the null
            // in the comparison matches the whole instance name: "quillmere-gui" doesn't match a
            // window whose instance is "quillmere-gui2".
            if (isViewable(child) && property(child, XCB_ATOM_WM_CLASS).rfind(instance + '\0', 0) == 0)
                return true;
            if (hasViewableDescendantOfClass(child, instance))
                return true;
        }
        return false;
    }

    // The same depth-first walk, but it hands back the window, for a click to be sent to. A
    // matching child is returned before its own descendants are searched.
    std::optional<xcb_window_t> viewableDescendantOfClass(xcb_window_t window, const std::string& instance) const
    {
        for (const auto child : children(window)) {
            if (isViewable(child) && property(child, XCB_ATOM_WM_CLASS).rfind(instance + '\0', 0) == 0)
                return child;
            if (const auto found = viewableDescendantOfClass(child, instance))
                return found;
        }
        return std::nullopt;
    }

    // A left click in the middle of a window, as the X server would deliver it.
    void click(xcb_window_t window) const
    {
        // A press alone is only half a click, so both events are sent in order. Press and release
        // share one layout in X, so the same struct serves for both.
        for (const auto type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_button_press_event_t event{};
            event.response_type = static_cast<std::uint8_t>(type);
            event.detail = 1;
            event.time = XCB_CURRENT_TIME;
            event.root = root_;
            event.event = window;
            event.child = XCB_NONE;
            event.event_x = 10;
            event.event_y = 10;
            event.same_screen = 1;
            // The state field holds the buttons as they were just before the event: none at the
            // press, button 1 at the release.
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            xcb_send_event(connection_, 0, window,
                           type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                           reinterpret_cast<const char*>(&event));
        }
        // Requests wait in a buffer on the client's side; flushing sends the click now, close to
        // the moment the caller took as its start.
        xcb_flush(connection_);
    }

    // The centre of a window on screen, and its pixel there.
    std::optional<std::uint32_t> centrePixel(xcb_window_t window) const
    {
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr)
            return std::nullopt;
        // A window's x and y are relative to its parent, while the pixel is read in root
        // coordinates. The sum is right for direct children of the root, which is what topLevel
        // returns. A window at x 100 with width 300 gives 250.
        const auto x = static_cast<std::int16_t>(geometry->x + geometry->width / 2);
        const auto y = static_cast<std::int16_t>(geometry->y + geometry->height / 2);
        std::free(geometry);
        // Reads a single pixel from the root and not from the window, so it tells what is on the
        // screen at that point.
        auto* image = xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, 1, 1, ~0u), nullptr);
        if (image == nullptr)
            return std::nullopt;
        std::uint32_t pixel = 0;
        // Copies no more bytes than the image has, at most four. The mask below keeps the 24
        // colour bits, so an unused top byte can't make two equal colours differ.
        std::memcpy(&pixel, xcb_get_image_data(image), std::min<int>(4, xcb_get_image_data_length(image)));
        std::free(image);
        return pixel & 0xffffffu;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// Nanoseconds each of the process's threads has run, from the scheduler's own count.
std::map<std::string, double> runNanoseconds(pid_t process)
{
    std::map<std::string, double> threads;
    std::error_code error;
    // With the error code, a process that has already gone gives an empty map instead of an
    // exception on opening its folder.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream file(task.path() / "schedstat");
        double ran = 0;
        // The first number in schedstat is the time spent on a CPU, in nanoseconds. A thread that
        // ends between the listing and this read yields no number and gets no entry.
        if (file >> ran)
            threads[task.path().filename().string()] = ran;
    }
    return threads;
}

// What the threads ran between two counts: a thread that ended meanwhile (an idle
// pool thread) counts with what it ran before, which the clock-tick figure holds.
double ranBetween(const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    double total = 0;
    // Sums over the threads in the second count. With thread 10 going from 5 to 8 ms, thread 11
    // present only before and thread 12 new with 1 ms, the total is 3 + 1 = 4 ms. A new thread
    // counts in full because it started inside the span.
    for (const auto& [thread, ran] : after) {
        const auto found = before.find(thread);
        total += ran - (found != before.end() ? found->second : 0.0);
    }
    return total;
}

// The start marks of the program's last run: stage and monotonic microseconds.
std::vector<std::pair<std::string, double>> startMarks(const std::filesystem::path& log)
{
    std::vector<std::pair<std::string, double>> marks;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        const auto at = line.find("quillmere.start: ");
        if (at == std::string::npos)
            continue;
        // Skips the 17 characters of the prefix, which main's message pattern puts before each
        // mark. The last space splits the rest, so a stage's name may hold spaces: "icon made
        // 1234567" gives "icon made" and 1234567.
        const auto text = line.substr(at + 17);
        const auto space = text.rfind(' ');
        if (space == std::string::npos)
            continue;
        marks.emplace_back(text.substr(0, space), std::stod(text.substr(space + 1)));
    }
    return marks;
}

long cpuTicks(pid_t process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses, which may itself hold spaces or
    // parentheses, so counting starts after the last closing one. The two characters skipped are
    // that parenthesis and a space, which makes the next field number 3. The process must still
    // exist, as an empty text makes substr throw.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // Fields 14 and 15 are the user and system time of the whole process, ended threads included,
    // which the count per thread can't offer.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stol(field);
        if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// A line of /proc/<pid>/status in MB: "VmRSS:" (resident, shared Qt and ICU pages
// included) or "RssAnon:" (the program's private memory).
double statusMegabytes(pid_t process, const std::string& key)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(file, line);) {
        // The key must include its colon, as the number is parsed from right after it. The kernel
        // gives kB, so 30720 becomes 30.0; a key that isn't found gives 0.
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // At least one start keeps the tray figures from being empty. Clicks may be 0, which skips the
    // panel measurement and its line in the report.
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int clicks = argc > 3 ? std::max(0, std::atoi(argv[3])) : 3;
    for (const char* program : {"Xvfb", "trayer", "xdotool", "dbus-daemon"}) {
        if (findProgram(program).empty())
            fail(std::string(program) + " is not installed (scripts/install-dependencies)");
    }

    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quillmere-program-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        fail("Couldn't make a temporary folder");
    const std::filesystem::path root = pattern;
    for (const char* folder : {"home", "config", "data", "no-data", "runtime"})
        std::filesystem::create_directories(root / folder);
    // A runtime folder must be accessible to its owner only, so the permissions are replaced
    // whatever the umask left.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);

    // Starting between 300 and 699 by process id makes it unlikely that two benchmarks running
    // together try the same number; the loop then passes numbers whose socket exists.
    int displayNumber = 300 + getpid() % 400;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(displayNumber)))
        ++displayNumber;
    const std::string display = ":" + std::to_string(displayNumber);
    {
        // The enclosing block ends before the folder is removed, so the objects of the children
        // that log into it are gone by then. They are destroyed in reverse order, which closes the
        // connection to the display before the Xvfb object goes.
        ChildProcess xvfb(findProgram("Xvfb").string(), {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                          {}, root / "xvfb.log");
        // The socket's appearance is the sign to go on. If it never appears, the failure comes
        // from the Display constructor below.
        waitUntil([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(displayNumber)); }, 10s,
                  10ms);
        ChildProcess bus(findProgram("dbus-daemon").string(),
                         {"--session", "--nofork", "--address=unix:path=" + (root / "bus").string()},
                         {"PATH=/usr/bin:/bin"}, root / "bus.log");
        waitUntil([&] { return std::filesystem::exists(root / "bus"); }, 10s, 10ms);

        PrivateSoundServer server(SoundServerKind::pulseAudio);
        // Odd indexes make USB headsets and even ones plain sinks, ten of each, so the program
        // starts with a mixed list.
        for (int index = 0; index < 20; ++index) {
            const auto name = "bench_sink_" + std::to_string(index);
            server.loadSink(index % 2 ? VirtualSink::usbHeadset(name) : VirtualSink::plain(name));
        }
        for (int index = 0; index < 10; ++index) {
            const auto name = "bench_source_" + std::to_string(index);
            server.loadSource(index % 2 ? VirtualSource::webcamMicrophone(name) : VirtualSource::plain(name));
        }

        // A map, so the assignments below replace what the server's environment sets for the same
        // key instead of adding a second entry. Each entry is split at its first equals sign,
        // because a value such as "unix:path=/x" holds one too.
        std::map<std::string, std::string> variables;
        for (const auto& entry : server.clientEnvironment())
            variables[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
        variables["DISPLAY"] = display;
        variables["HOME"] = (root / "home").string();
        variables["XDG_CONFIG_HOME"] = (root / "config").string();
        variables["XDG_DATA_HOME"] = (root / "data").string();
        // Points at a folder that is created empty and never filled here, so the machine's own
        // data folders don't affect the figures.
        variables["XDG_DATA_DIRS"] = (root / "no-data").string();
        variables["XDG_RUNTIME_DIR"] = (root / "runtime").string();
        variables["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root / "bus").string();
        variables["QT_QPA_PLATFORM"] = "xcb";
        // Turns on the category whose lines startMarks reads; the message pattern after it sets
        // the exact prefix that function searches for.
        variables["QT_LOGGING_RULES"] = "quillmere.start.info=true";
        variables["QT_MESSAGE_PATTERN"] = "%{category}: %{message}";
        std::vector<std::string> environment;
        for (const auto& [key, value] : variables)
            environment.push_back(key + "=" + value);

        ChildProcess trayer(findProgram("trayer").string(),
                            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
                            environment, root / "trayer.log");
        Display screen(displayNumber);
        // The tray must be up before the first start, or its own start-up would be timed with the
        // program's. Its window is kept for the icon searches and as the source of the background
        // colour.
        if (!waitUntil([&] { return screen.topLevel("panel").has_value(); }, 10s, 10ms))
            fail("trayer did not start");
        const auto panel = *screen.topLevel("panel");

        const auto settingsPath = root / "config" / "org.quillmere" / "org.quillmere.app.conf";
        {
            // Set before the first start, so all the timed starts run with the same setting; the
            // block ends this object before the program opens the file.
            quillmere::SettingsDefaults defaults(settingsPath.string());
            defaults.setBoolean("quillmere.hasLaunched", true);
        }
        const auto xdotool = [&](const std::vector<std::string>& args) {
            runCommand(findProgram("xdotool").string(), args, {"DISPLAY=" + display}, 5s);
        };
        const std::string program = QUILLMERE_EXECUTABLE;
        // Waits for the process to end, since an icon left over from one start would end the next
        // start's wait too early.
        const auto stopProgram = [](ChildProcess& process) {
            ::kill(process.pid(), SIGTERM);
            waitUntil([&] { return !process.isRunning(); }, 10s, 5ms);
        };

        std::vector<double> toTray;
        std::vector<double> toPanel;
        std::map<std::string, std::vector<double>> stageTimes;
        // The map sorts stages by name; this list keeps the order in which they first appeared,
        // for the report.
        std::vector<std::string> stageOrder;
        for (int run = 0; run < starts; ++run) {
            // Removes the previous start's log, so its marks can't be read as this start's.
            std::filesystem::remove(root / "program.log");
            const auto begin = Clock::now();
            ChildProcess quillmere(program, {}, environment, root / "program.log");
            if (!waitUntil([&] { return screen.hasViewableDescendantOfClass(panel, "quillmere-gui"); }, 20s, 500us))
                fail("the tray icon did not appear");
            toTray.push_back(milliseconds(Clock::now() - begin));
            // The steady clock is the system's monotonic clock on Linux, the same for all
            // processes, so the program's marks can be set against this start. With a start at
            // 5,000,000 and a mark at 5,042,000 microseconds, the stage was done after 42 ms.
            const double beginMicroseconds =
                double(std::chrono::duration_cast<std::chrono::microseconds>(begin.time_since_epoch()).count());
            std::this_thread::sleep_for(100ms); // the log is written
            for (const auto& [stage, at] : startMarks(root / "program.log")) {
                // Tested before the next statement, whose subscript creates the key and would make
                // every stage look known.
                if (!stageTimes.contains(stage))
                    stageOrder.push_back(stage);
                stageTimes[stage].push_back((at - beginMicroseconds) / 1000.0);
            }
            std::this_thread::sleep_for(300ms);

            for (int click = 0; click < clicks; ++click) {
                // The colour and the icon are looked up before the clock is read, so neither
                // search counts towards the click's time.
                const auto background = screen.centrePixel(panel);
                const auto icon = screen.viewableDescendantOfClass(panel, "quillmere-gui");
                if (!icon)
                    fail("the tray icon went away");
                const auto clicked = Clock::now();
                screen.click(*icon);
                std::optional<xcb_window_t> popup;
                const bool painted = waitUntil(
                    [&] {
                        // Once found, the window is kept, so later polls read only its pixel and
                        // don't walk the window tree again.
                        if (!popup)
                            popup = screen.topLevel("Quillmere");
                        if (!popup)
                            return false;
                        const auto pixel = screen.centrePixel(*popup);
                        // The window can exist before anything is drawn in it, so black or the
                        // tray's own colour at its centre doesn't count as painted. If the tray's
                        // colour couldn't be read, the last comparison is true and only black is
                        // ruled out.
                        return pixel && *pixel != 0 && pixel != background;
                    },
                    10s, 200us);
                if (!painted) {
                    const auto pixel = popup ? screen.centrePixel(*popup) : std::nullopt;
                    fail("the panel did not open (program " + std::string(quillmere.isRunning() ? "running" : "gone")
                         + ", window " + std::string(popup ? "found" : "not found") + ", pixel "
                         + (pixel ? std::to_string(*pixel) : "none") + ", background "
                         + (background ? std::to_string(*background) : "none") + ")");
                }
                toPanel.push_back(milliseconds(Clock::now() - clicked));
                xdotool({"key", "Escape"});
                // The old window must be gone before the next click, or the search would find it
                // at once and time nothing.
                waitUntil([&] { return !screen.topLevel("Quillmere"); }, 5s, 1ms);
                std::this_thread::sleep_for(200ms);
            }
            stopProgram(quillmere);
        }

        const auto idle = [&](bool routing) {
            {
                // Written while no program runs: the last start was stopped before this, and the
                // first idle program before the second call.
                quillmere::SettingsDefaults defaults(settingsPath.string());
                quillmere::ApplicationOutputStore(defaults, quillmere::applicationOutputsKey(false))
                    .saveEnabled(routing);
            }
            ChildProcess quillmere(program, {}, environment, root / "program.log");
            waitUntil([&] { return screen.hasViewableDescendantOfClass(panel, "quillmere-gui"); }, 20s, 1ms);
            std::this_thread::sleep_for(5s); // the start's own work settles
            // The counts are taken just outside the clock readings and cover the same sleep. The
            // seconds are measured rather than taken from the argument, as a sleep may last longer
            // than asked.
            const auto before = runNanoseconds(quillmere.pid());
            const long ticksBefore = cpuTicks(quillmere.pid());
            const auto begin = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            const auto after = runNanoseconds(quillmere.pid());
            const long ticksAfter = cpuTicks(quillmere.pid());
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            // Nanoseconds over elapsed time: 60 ms run in 120 s is 6e7 / 1e9 / 120 * 100 = 0.05 %.
            const double percent = 100.0 * ranBetween(before, after) / 1e9 / seconds;
            // A coarser check on the same span: at 100 ticks a second, one tick in 120 s is
            // already about 0.008 %.
            const double tickPercent =
                100.0 * double(ticksAfter - ticksBefore) / double(sysconf(_SC_CLK_TCK)) / seconds;
            const double resident = statusMegabytes(quillmere.pid(), "VmRSS:");
            const double anonymous = statusMegabytes(quillmere.pid(), "RssAnon:");
            // Each wait that returns is a wake-up: strace counts them, per call.
            std::string calls;
            // Runs after the CPU and memory figures are taken, because tracing slows the program
            // down. Without strace the text stays empty and the other figures still print.
            if (const auto strace = findProgram("strace"); !strace.empty()) {
                // The interrupt after 60 s makes strace detach and print its summary, which goes
                // to standard error and so is read from there. The 90 s limit leaves it time to
                // finish.
                calls =
                    runCommand(findProgram("timeout").string(),
                               {"-s", "INT", "60", strace.string(), "-c", "-f", "-p", std::to_string(quillmere.pid())},
                               {"PATH=/usr/bin:/bin"}, 90s)
                        .errors;
            }
            stopProgram(quillmere);
            return std::tuple(percent, tickPercent, resident, anonymous, calls);
        };
        // The names are bound by position and must keep the order of the tuple idle returns. The
        // calls run one after the other, each with its own program.
        const auto [idleOff, ticksOff, residentOff, privateOff, callsOff] = idle(false);
        const auto [idleOn, ticksOn, residentOn, privateOn, callsOn] = idle(true);

        std::printf("start to tray icon, 20 sinks and 10 sources: median %.1f ms, worst %.1f ms over %d starts (goal < "
                    "150 ms)\n",
                    median(toTray), *std::max_element(toTray.begin(), toTray.end()), starts);
        std::printf("  where it goes (median time from start at which each stage was done):\n");
        for (const auto& stage : stageOrder)
            std::printf("    %-22s %7.1f ms\n", stage.c_str(), median(stageTimes[stage]));
        std::printf("    %-22s %7.1f ms\n", "icon in the tray", median(toTray));
        // With no clicks there is no largest element to dereference, so the line is left out.
        if (!toPanel.empty())
            std::printf("click to panel painted: median %.1f ms, worst %.1f ms over %zu clicks (goal < 50 ms)\n",
                        median(toPanel), *std::max_element(toPanel.begin(), toPanel.end()), toPanel.size());
        std::printf("idle %d s, routing off: %.4f %% of one core (goal < 0.05 %%; clock ticks say %.3f %%), "
                    "resident %.1f MB (goal < 40 MB), private %.1f MB (goal < 8 MB)\n",
                    idleSeconds, idleOff, ticksOff, residentOff, privateOff);
        std::printf("idle %d s, routing on, nothing playing: %.4f %% of one core (goal < 0.1 %%; clock ticks say "
                    "%.3f %%), resident %.1f MB (goal < 40 MB), private %.1f MB (goal < 8 MB)\n",
                    idleSeconds, idleOn, ticksOn, residentOn, privateOn);
        std::printf("system calls over 60 s idle, routing off (strace -c -f):\n%s\n", callsOff.c_str());
        std::printf("system calls over 60 s idle, routing on (strace -c -f):\n%s\n", callsOn.c_str());
    }
    std::filesystem::remove_all(root);
    return 0;
}
