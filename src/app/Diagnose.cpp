/*
 * Turns the sound server's outputs into one JSON document. runDiagnose queries the hardware,
 * diagnosticsDocument gathers the answers into a JSON tree, and write walks that tree recursively
 * to lay out the text, leaving quoting and escaping to scalar. The whole text exists before the
 * first byte is printed, so a failure while reading or encoding reaches only the error stream.
 */
#include "Diagnose.h"

#include "audio/PulseAudioHardware.h"
#include "audio/ServerView.h"
#include "core/DevicesJSON.h"
#include "core/TaskQueue.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace quillmere {

namespace {

using nlohmann::json;

std::string scalar(const json& value)
{
    // Server-supplied names may hold broken UTF-8: replace it rather than fail.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends value to out; indent is the column of the line the value starts on. The opening bracket
// goes wherever the caller left off, so only members and the closing bracket are padded: {"a":[1]}
// at indent 0 puts "a" at column 2, the 1 at column 4 and the ] back at column 2.
void write(const json& value, int indent, std::string& out)
{
    const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
    const std::string outer(static_cast<std::size_t>(indent), ' ');
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.items()) { // std::map: sorted
            if (!first)
                out += ",\n";
            first = false;
            out += inner + scalar(json(key)) + " : ";
            write(member, indent + 2, out);
        }
        out += "\n" + outer + "}";
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            write(element, indent + 2, out);
        }
        out += "\n" + outer + "]";
    } else {
        out += scalar(value);
    }
}

} // namespace

std::string diagnosticsDocument(const std::vector<AudioDevice>& devices, std::optional<std::uint32_t> defaultOutputID)
{
    json document = json::object();
    json list = json::array();
    // Parsing encodeJSON's text back keeps the fields here the same as that encoder's; a parse
    // error is thrown on to the caller.
    for (const auto& device : devices)
        list.push_back(json::parse(encodeJSON(device)));
    document["devices"] = std::move(list);
    if (defaultOutputID)
        document["defaultOutputID"] = *defaultOutputID;
    std::string text;
    write(document, 0, text);
    return text;
}

int runDiagnose(std::ostream& output, std::ostream& errors)
{
    try {
        // No monitoring runs in this mode, so nothing is ever posted to the queue.
        ServerView view(ServerView::Options{});
        // Declared after view, so it is destroyed before the view it was given.
        PulseAudioHardware hardware(std::make_shared<RunLoopMainQueue>(), view);
        const auto devices = hardware.outputDevices();
        const auto defaultOutputID = hardware.defaultOutputID();
        output << diagnosticsDocument(devices, defaultOutputID) << '\n';
        output.flush();
        return 0;
    } catch (const AudioHardwareError& error) {
        errors << error.errorDescription() << '\n';
    } catch (const std::exception& error) {
        errors << error.what() << '\n';
    }
    return 1;
}

} // namespace quillmere
