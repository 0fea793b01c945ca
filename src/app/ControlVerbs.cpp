/*
 * Turns the first verb among the command-line words into D-Bus calls on the running program and
 * reports the outcome as text and an exit status. runControlVerb checks the words a verb needs,
 * opens an Instance for the connection, then sends the request through require, or through
 * callForDevice when the verb names a device. Both rest on Instance::call, which retries while the
 * program is still starting. A status request reads the program's properties into a Status and
 * formats that as text or JSON. Failures travel as VerbError up to runControlVerb, which prints
 * them and returns 1.
 */
#include "ControlVerbs.h"

#include "desktop/InstanceNames.h"

#include <dbus/dbus.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmere {

namespace {

// Longer than the program's own bounded waits on the sound server.
constexpr int callTimeoutMilliseconds = 15000;
// A program that holds its lock but doesn't answer yet is starting: it is given this long.
constexpr auto startingProgramWait = std::chrono::seconds(5);

// Whether a Quillmere holds its instance lock, so runs, whatever the bus says yet.
bool instanceLockHeld()
{
    const auto path = instanceNames::lockPath();
    if (!path)
        return false;
    // Without O_CREAT the probe leaves no lock file behind: a missing or unreadable file simply
    // counts as not running. O_NOFOLLOW refuses a symbolic link in its place.
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (descriptor < 0)
        return false;
    // A shared request fails with EWOULDBLOCK while another process holds the lock exclusively.
    // Asking for a shared lock lets several verbs probe at once without taking each other for the
    // program. Other failures count as not held, and errno is read before close can change it.
    // Closing the descriptor drops a lock the probe did obtain.
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

const char* const notRunning = "Quillmere is not running.";

// A failed verb: one line for standard error.
struct VerbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One device as the program lists it. The members follow the order of the wire struct, two
// strings, two booleans and an unsigned 32-bit number, which readEntries walks field by field.
struct Entry {
    std::string uid;
    std::string name;
    bool enabled = false;
    bool connected = false;
    std::uint32_t rank = 0;
};

// The program's properties as last read. A property that is absent or has an unexpected type keeps
// the default here, and an empty uid stands for no current output or input.
struct Status {
    std::string currentOutputUID;
    std::string currentOutputName;
    bool automaticSwitching = false;
    std::vector<Entry> devices;
    std::vector<Entry> hiddenDevices;
    std::string errorMessage;
    std::string blockReason;
    std::vector<Entry> inputs;
    std::vector<Entry> hiddenInputs;
    std::string currentInputUID;
    std::string currentInputName;
};

// Keeps text from the bus from breaking the promise of one line per error or status part. Line
// feeds become spaces, so "a\nb" turns into "a b" and the length stays the same.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Owns one reference to a libdbus message and gives it back on destruction. Null is allowed and
// means that no message came, which is how callers of Instance::call tell a failure from a reply.
class Message {
public:
    explicit Message(DBusMessage* message)
        : message_(message)
    {
    }
    ~Message()
    {
        if (message_)
            dbus_message_unref(message_);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    DBusMessage* get() const { return message_; }

private:
    DBusMessage* message_;
};

// Holds a libdbus error for one call. It must be initialised before its address is passed on, and
// freed afterwards because libdbus allocates the name and text. Both read as empty strings while
// no error is set.
class ErrorValue {
public:
    ErrorValue() { dbus_error_init(&error_); }
    ~ErrorValue() { dbus_error_free(&error_); }
    ErrorValue(const ErrorValue&) = delete;
    ErrorValue& operator=(const ErrorValue&) = delete;
    DBusError* get() { return &error_; }
    std::string name() const { return error_.name ? error_.name : ""; }
    std::string message() const { return error_.message ? error_.message : ""; }

private:
    DBusError error_;
};

// A private connection to the session bus, closed on destruction.
class Instance {
public:
    Instance()
    {
        ErrorValue error;
        // A private connection belongs to this object alone, so the destructor may close it.
        // libdbus forbids closing a shared one.
        connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, error.get());
        if (!connection_)
            throw VerbError("Quillmere is not running: there is no session bus (" + oneLine(error.message()) + ").");
        // Connections to the bus end the whole process on a disconnect by default. Turning that
        // off lets a lost bus come back as an error that describe can put into words.
        dbus_connection_set_exit_on_disconnect(connection_, false);
    }
    ~Instance()
    {
        // A private connection must be closed before its last reference goes, so these two calls
        // keep this order.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Calls a method of the instance; the reply, or the bus error's name and text.
    struct Reply {
        // Not null after call returns, but the Message inside holds null when the call failed.
        // Test message->get(), not the pointer itself. The two error strings are filled only in
        // that case.
        std::unique_ptr<Message> message;
        std::string errorName;
        std::string errorText;
    };

    // Appends the strings in order, then the flag if there is one, and sends the request. Bus
    // errors come back in the Reply so that callers can act on their names; running out of memory
    // for the request or passing a string that is not UTF-8 throws VerbError instead.
    Reply call(const std::string& interface, const char* method, const std::vector<const char*>& strings = {},
               std::optional<bool> flag = std::nullopt)
    {
        const auto service = instanceNames::serviceName();
        const auto path = instanceNames::objectPath();
        Message request(dbus_message_new_method_call(service.c_str(), path.c_str(), interface.c_str(), method));
        if (!request.get())
            throw VerbError("Out of memory.");
        // Never start a program for the name: only the running one counts.
        dbus_message_set_auto_start(request.get(), false);
        DBusMessageIter arguments;
        dbus_message_iter_init_append(request.get(), &arguments);
        for (const char* text : strings) {
            // libdbus demands valid UTF-8 in string arguments, and words from a command line can
            // hold any bytes. Checking first turns a breach of its contract into an ordinary error
            // line.
            if (!dbus_validate_utf8(text, nullptr))
                throw VerbError("The argument is not valid UTF-8.");
            // For a string, libdbus wants the address of the pointer, not the pointer itself.
            dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &text);
        }
        if (flag) {
            // A D-Bus boolean is read through a 32-bit dbus_bool_t, so the address of a one-byte
            // C++ bool would not do.
            const dbus_bool_t value = *flag ? TRUE : FALSE;
            dbus_message_iter_append_basic(&arguments, DBUS_TYPE_BOOLEAN, &value);
        }
        // Limits the retries, not a single call: the deadline is looked at only after a call has
        // failed. If each refusal comes at once, 5 seconds with pauses of 50 ms allow about 100
        // attempts. A call under way may still use its own 15 seconds.
        const auto giveUp = std::chrono::steady_clock::now() + startingProgramWait;
        for (;;) {
            // A fresh error for each round, since libdbus must be given one that is not already
            // set.
            ErrorValue error;
            Reply reply;
            reply.message = std::make_unique<Message>(dbus_connection_send_with_reply_and_block(
                connection_, request.get(), callTimeoutMilliseconds, error.get()));
            if (reply.message->get())
                return reply;
            reply.errorName = error.name();
            reply.errorText = oneLine(error.message());
            // A program that switches outputs already may not serve its name yet.
            if (!isStarting(reply) || std::chrono::steady_clock::now() >= giveUp || !instanceLockHeld())
                return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // What a call finds while the running program is still starting: no name yet, or not its methods.
    static bool isStarting(const Reply& reply)
    {
        // These errors say that the request found no one to carry it out, so sending it again
        // cannot move to the next output twice. A timeout is deliberately not among them: the
        // program may have acted without its answer arriving.
        const auto& name = reply.errorName;
        return name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER
            || name == DBUS_ERROR_UNKNOWN_METHOD || name == DBUS_ERROR_UNKNOWN_INTERFACE
            || name == DBUS_ERROR_UNKNOWN_OBJECT;
    }

    // Like call, but any error ends the verb with a line that says why.
    std::unique_ptr<Message> require(const std::string& interface, const char* method,
                                     const std::vector<const char*>& strings = {})
    {
        // The returned message is never null, so callers may read it without another check.
        auto reply = call(interface, method, strings);
        if (!reply.message->get())
            throw VerbError(describe(reply));
        return std::move(reply.message);
    }

    // Chooses the line for a failed call by the error's name. Errors without wording of their own,
    // such as a refusal by the program, show the text that came with them, or the bare name if
    // that text is empty.
    static std::string describe(const Reply& reply)
    {
        const auto& name = reply.errorName;
        if (name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER)
            return notRunning;
        if (name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT)
            return "Quillmere is running but did not answer in time.";
        if (name == DBUS_ERROR_UNKNOWN_METHOD || name == DBUS_ERROR_UNKNOWN_INTERFACE
            || name == DBUS_ERROR_UNKNOWN_OBJECT)
            return "The running Quillmere does not take this command (it may still be starting).";
        if (name == DBUS_ERROR_DISCONNECTED || name == DBUS_ERROR_NO_MEMORY)
            return "Lost the session bus: " + reply.errorText;
        return reply.errorText.empty() ? name : reply.errorText;
    }

private:
    DBusConnection* connection_ = nullptr;
};

// Reads one basic value out of a variant member of the status.
template <typename T>
bool readBasic(DBusMessageIter* variant, int type, T& out)
{
    // Checking the type first matters because libdbus writes as many bytes as the wire type has,
    // whatever the target. On a mismatch out is left untouched, so the caller's default stands.
    if (dbus_message_iter_get_arg_type(variant) != type)
        return false;
    if constexpr (std::is_same_v<T, std::string>) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(variant, &text);
        // The text belongs to the message, so it is copied before the message can go away.
        out = text ? text : "";
    } else if constexpr (std::is_same_v<T, bool>) {
        dbus_bool_t value = FALSE;
        dbus_message_iter_get_basic(variant, &value);
        out = value != FALSE;
    } else {
        // Types other than std::string and bool land here, so they must be asked for as
        // DBUS_TYPE_UINT32.
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(variant, &value);
        out = value;
    }
    return true;
}

// Reads an array of device structs in the order sent. Another type, or an empty array, gives an
// empty list rather than an error.
std::vector<Entry> readEntries(DBusMessageIter* variant)
{
    std::vector<Entry> entries;
    if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_ARRAY)
        return entries;
    DBusMessageIter array;
    dbus_message_iter_recurse(variant, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        DBusMessageIter fields;
        dbus_message_iter_recurse(&array, &fields);
        Entry entry;
        // The chain stops at the first field that is missing or has the wrong type, since stepping
        // past the last field returns false. An entry with four fields is dropped as a whole,
        // while fields after the fifth are ignored.
        bool complete = readBasic(&fields, DBUS_TYPE_STRING, entry.uid) && dbus_message_iter_next(&fields)
            && readBasic(&fields, DBUS_TYPE_STRING, entry.name) && dbus_message_iter_next(&fields)
            && readBasic(&fields, DBUS_TYPE_BOOLEAN, entry.enabled) && dbus_message_iter_next(&fields)
            && readBasic(&fields, DBUS_TYPE_BOOLEAN, entry.connected) && dbus_message_iter_next(&fields)
            && readBasic(&fields, DBUS_TYPE_UINT32, entry.rank);
        if (complete)
            entries.push_back(std::move(entry));
        // Advances after dropped entries too; otherwise one malformed struct would keep the loop
        // running forever.
        dbus_message_iter_next(&array);
    }
    return entries;
}

// The current input, (ss).
void readCurrent(DBusMessageIter* variant, std::string& uid, std::string& name)
{
    if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_STRUCT)
        return;
    DBusMessageIter fields;
    dbus_message_iter_recurse(variant, &fields);
    // Read into temporaries first, so that uid and name change together or not at all. A struct
    // with a uid but no name leaves both as they were.
    std::string readUID;
    std::string readName;
    if (readBasic(&fields, DBUS_TYPE_STRING, readUID) && dbus_message_iter_next(&fields)
        && readBasic(&fields, DBUS_TYPE_STRING, readName)) {
        uid = std::move(readUID);
        name = std::move(readName);
    }
}

// Fetches the properties in one call, so the parts of a status come from a single reply. Only a
// reply that is not an array is an error; single members that are unknown or have an unexpected
// type are passed over.
Status readStatus(Instance& instance)
{
    const auto interface = instanceNames::interfaceName();
    const auto reply = instance.require("org.freedesktop.DBus.Properties", "GetAll", {interface.c_str()});
    Status status;
    DBusMessageIter top;
    if (!dbus_message_iter_init(reply->get(), &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        throw VerbError("The running Quillmere sent an unreadable status.");
    DBusMessageIter members;
    dbus_message_iter_recurse(&top, &members);
    while (dbus_message_iter_get_arg_type(&members) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter member;
        dbus_message_iter_recurse(&members, &member);
        std::string key;
        // A dictionary entry holds the property's name and then a variant, which has to be entered
        // before its value can be read.
        if (readBasic(&member, DBUS_TYPE_STRING, key) && dbus_message_iter_next(&member)
            && dbus_message_iter_get_arg_type(&member) == DBUS_TYPE_VARIANT) {
            DBusMessageIter value;
            dbus_message_iter_recurse(&member, &value);
            if (key == instanceNames::currentOutputUIDProperty)
                readBasic(&value, DBUS_TYPE_STRING, status.currentOutputUID);
            else if (key == instanceNames::currentOutputNameProperty)
                readBasic(&value, DBUS_TYPE_STRING, status.currentOutputName);
            else if (key == instanceNames::automaticSwitchingProperty)
                readBasic(&value, DBUS_TYPE_BOOLEAN, status.automaticSwitching);
            else if (key == instanceNames::devicesProperty)
                status.devices = readEntries(&value);
            else if (key == instanceNames::hiddenDevicesProperty)
                status.hiddenDevices = readEntries(&value);
            else if (key == instanceNames::errorMessageProperty)
                readBasic(&value, DBUS_TYPE_STRING, status.errorMessage);
            else if (key == instanceNames::blockReasonProperty)
                readBasic(&value, DBUS_TYPE_STRING, status.blockReason);
            else if (key == instanceNames::inputsProperty)
                status.inputs = readEntries(&value);
            else if (key == instanceNames::hiddenInputsProperty)
                status.hiddenInputs = readEntries(&value);
            else if (key == instanceNames::currentInputProperty)
                readCurrent(&value, status.currentInputUID, status.currentInputName);
        }
        dbus_message_iter_next(&members);
    }
    return status;
}

// The tray's wording: "USB Headset · Automatic", then any block reason and
// message; the current input on a second line.
std::string statusLine(const Status& status)
{
    constexpr const char* separator = " \u00b7 ";
    // The uid decides whether there is an output, so one with an empty name still counts as
    // present.
    std::string line = status.currentOutputUID.empty() ? "No output" : status.currentOutputName;
    line += separator;
    line += status.automaticSwitching ? "Automatic" : "Paused";
    for (const auto* extra : {&status.blockReason, &status.errorMessage}) {
        if (!extra->empty())
            line += separator + oneLine(*extra);
    }
    line += '\n';
    // The line feed added above is the only one meant to stay, hence oneLine for the name. A
    // Status with nothing filled in gives "No output · Paused" and then "No input".
    line += status.currentInputUID.empty() ? "No input" : oneLine(status.currentInputName);
    return line;
}

// Gives the whole status as one line of JSON with a fixed set of keys: a missing output, input or
// message is null, not left out. Keys come out sorted by name, not in the order written here. Line
// feeds inside names are escaped, so oneLine is not needed.
std::string statusJSON(const Status& status)
{
    using nlohmann::json;
    const auto optionalText = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
    const auto entries = [](const std::vector<Entry>& list) {
        // Starts as an explicit array so that an empty list prints as [] and not as null.
        json array = json::array();
        for (const auto& entry : list)
            array.push_back({{"uid", entry.uid},
                             {"name", entry.name},
                             {"enabled", entry.enabled},
                             {"connected", entry.connected},
                             {"rank", entry.rank}});
        return array;
    };
    json document = {
        {"currentOutput",
         status.currentOutputUID.empty() ? json(nullptr)
                                         : json{{"uid", status.currentOutputUID}, {"name", status.currentOutputName}}},
        {"automaticSwitching", status.automaticSwitching},
        {"devices", entries(status.devices)},
        {"hiddenDevices", entries(status.hiddenDevices)},
        {"errorMessage", optionalText(status.errorMessage)},
        {"blockReason", optionalText(status.blockReason)},
        {"currentInput",
         status.currentInputUID.empty() ? json(nullptr)
                                        : json{{"uid", status.currentInputUID}, {"name", status.currentInputName}}},
        {"inputs", entries(status.inputs)},
        {"hiddenInputs", entries(status.hiddenInputs)},
    };
    // Server-supplied names may hold broken UTF-8: replace it rather than fail.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Which lists a verb's device may come from, for finding it by its name.
enum class Lists { outputs, inputs, both };

// Calls a method whose first argument is a device: by uid first; by its
// shown name (hidden ones too) only when exactly one entry carries it.
void callForDevice(Instance& instance, const char* method, Lists lists, const std::string& uidOrName,
                   const std::vector<const char*>& more = {})
{
    const auto interface = instanceNames::interfaceName();
    const auto withOutput = [&](const std::string& uid) {
        // The pointers borrow the text of uid and of the extra arguments, so those strings must
        // outlive the call that uses the list.
        std::vector<const char*> strings{uid.c_str()};
        strings.insert(strings.end(), more.begin(), more.end());
        return strings;
    };
    auto reply = instance.call(interface, method, withOutput(uidOrName));
    if (reply.message->get())
        return;
    // Only an unknown device leads to the search by name. Any other failure, such as a timeout or
    // a refusal, ends the verb here, so the request is not sent a second time.
    if (reply.errorName != interface + ".Error." + instanceNames::errors::unknownDevice)
        throw VerbError(Instance::describe(reply));
    const auto status = readStatus(instance);
    std::vector<const std::vector<Entry>*> searched;
    // Lists::both passes this test and the next, which makes four lists to search.
    if (lists != Lists::inputs)
        searched.insert(searched.end(), {&status.devices, &status.hiddenDevices});
    if (lists != Lists::outputs)
        searched.insert(searched.end(), {&status.inputs, &status.hiddenInputs});
    std::vector<std::string> uids;
    for (const auto* list : searched) {
        for (const auto& entry : *list) {
            // The comparison is exact, including case. If "Headset" is both an output and an
            // input, a search of the outputs finds one entry, but a search of both kinds finds two
            // and is refused as ambiguous.
            if (entry.name == uidOrName)
                uids.push_back(entry.uid);
        }
    }
    // No name matched either, so the first call's unknown-device error is the one to report.
    if (uids.empty())
        throw VerbError(Instance::describe(reply));
    if (uids.size() > 1)
        throw VerbError(std::string(lists == Lists::outputs      ? "Several outputs"
                                        : lists == Lists::inputs ? "Several inputs"
                                                                 : "Several devices")
                        + " are named \"" + uidOrName + "\"; use the uid instead.");
    // The device may have gone since the status was read; require then reports that failure, with
    // no further search.
    instance.require(interface, method, withOutput(uids.front()));
}

// The words after a verb it needs; a missing output (never a missing new name, which may be empty) is an error.
std::vector<std::string> verbArguments(const std::vector<std::string_view>& arguments,
                                       std::vector<std::string_view>::const_iterator verb, std::size_t count,
                                       const char* usage)
{
    std::vector<std::string> values;
    // Takes the words as they stand, even ones that look like options: "--use --pause" asks for an
    // output called "--pause". For "--rename Headset ''" the result is "Headset" and an empty
    // string, while an empty first word is an error. Words beyond count are ignored.
    for (auto next = verb + 1; values.size() < count; ++next) {
        if (next == arguments.end() || (values.empty() && next->empty()))
            throw VerbError(usage);
        // Copied into strings because a string_view need not end in a null character, which the
        // D-Bus calls rely on.
        values.emplace_back(*next);
    }
    return values;
}

} // namespace

std::optional<int> runControlVerb(const std::vector<std::string_view>& arguments, std::ostream& output,
                                  std::ostream& errors)
{
    static constexpr std::string_view verbs[] = {
        "--show",   "--next-output", "--previous-output", "--use",       "--pause",      "--resume",      "--status",
        "--rename", "--hide",        "--unhide",          "--use-input", "--next-input", "--resume-input"};
    // The first verb in the arguments wins; later ones are not carried out.
    const auto found = std::find_if(arguments.begin(), arguments.end(), [](std::string_view argument) {
        return std::find(std::begin(verbs), std::end(verbs), argument) != std::end(verbs);
    });
    if (found == arguments.end())
        return std::nullopt;
    const auto verb = *found;
    try {
        // Collected before the connection is opened, so a missing word is reported even when there
        // is no session bus.
        std::vector<std::string> values;
        if (verb == "--use")
            values = verbArguments(arguments, found, 1, "--use needs an output's uid or exact name after it.");
        else if (verb == "--use-input")
            values = verbArguments(arguments, found, 1, "--use-input needs an input's uid or exact name after it.");
        else if (verb == "--rename")
            values = verbArguments(arguments, found, 2,
                                   "--rename needs an output's uid or exact name, then the new name ('' for the "
                                   "device's own name).");
        else if (verb == "--hide" || verb == "--unhide")
            values = verbArguments(arguments, found, 1,
                                   (std::string(verb) + " needs an output's uid or exact name after it.").c_str());
        Instance instance;
        const auto interface = instanceNames::interfaceName();
        if (verb == "--show")
            instance.require(interface, instanceNames::showMethod);
        else if (verb == "--next-output")
            instance.require(interface, instanceNames::nextOutputMethod);
        else if (verb == "--previous-output")
            instance.require(interface, instanceNames::previousOutputMethod);
        else if (verb == "--use")
            callForDevice(instance, instanceNames::useOutputMethod, Lists::outputs, values[0]);
        else if (verb == "--use-input")
            callForDevice(instance, instanceNames::useInputMethod, Lists::inputs, values[0]);
        else if (verb == "--next-input")
            instance.require(interface, instanceNames::nextInputMethod);
        else if (verb == "--resume-input")
            instance.require(interface, instanceNames::resumeInputMethod);
        else if (verb == "--rename")
            callForDevice(instance, instanceNames::renameOutputMethod, Lists::both, values[0], {values[1].c_str()});
        else if (verb == "--hide")
            callForDevice(instance, instanceNames::hideOutputMethod, Lists::both, values[0]);
        else if (verb == "--unhide")
            callForDevice(instance, instanceNames::unhideOutputMethod, Lists::both, values[0]);
        else if (verb == "--pause")
            instance.require(interface, instanceNames::pauseMethod);
        else if (verb == "--resume")
            instance.require(interface, instanceNames::resumeMethod);
        else {
            // Read completely before anything is printed, so a failure leaves the output stream
            // empty. Of the listed verbs only --status reaches this branch; a verb added to the
            // list without a branch of its own would end up here too.
            const auto status = readStatus(instance);
            // --json may stand anywhere among the arguments, before the verb as well.
            const bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
            output << (json ? statusJSON(status) : statusLine(status)) << '\n';
            output.flush();
        }
        return 0;
    } catch (const VerbError& error) {
        // Only VerbError becomes a line and status 1; other exceptions pass on to the caller.
        errors << error.what() << '\n';
    }
    return 1;
}

} // namespace quillmere
