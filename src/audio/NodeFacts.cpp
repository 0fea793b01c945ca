/*
 * Libpulse's sink and source records become plain copies here, and those copies become the devices
 * a user can pick. One template fills the copy for both directions; a filter per direction then
 * drops what is not listed and hands the rest to nodeDevice, which asks transportOf how the node
 * is attached. The list functions run that filter over the nodes and make a second pass over the
 * result, because whether an identity is unique shows only in the complete list. Nothing is kept
 * between calls.
 */
#include "audio/NodeFacts.h"

#include "audio/PulseConnection.h"
#include "audio/SilentOutput.h"
#include "core/BuildInfo.h"
#include "core/UTF8Text.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

std::string lowercase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7f become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A missing property and an empty one look alike to callers: both give an empty string.
std::string property(const NodeFacts& node, const std::string& key)
{
    const auto found = node.properties.find(key);
    return found == node.properties.end() ? std::string() : found->second;
}

bool mentionsDisplay(const std::string& text)
{
    const auto lower = lowercase(text);
    return lower.find("hdmi") != std::string::npos || lower.find("displayport") != std::string::npos;
}

// PipeWire passes on names that are not UTF-8 (PulseAudio refuses them); every
// document the program writes must be UTF-8, so the bad bytes go here, once.
std::string text(const char* value)
{
    return value ? utf8::repaired(value) : std::string();
}

void copyProperties(const pa_proplist* list, DeviceIdentity::Properties& properties)
{
    if (!list)
        return;
    // The iterator keeps its position in `state`, which has to start out null. A value that is not
    // text comes back as null from pa_proplist_gets, and its key is skipped.
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        if (const char* value = pa_proplist_gets(list, key))
            properties.emplace(text(key), text(value));
    }
}

bool isAirPlay(const NodeFacts& sink)
{
    if (lowercase(sink.driver).find("raop") != std::string::npos || sink.name.rfind("raop", 0) == 0)
        return true;
    return std::any_of(sink.properties.begin(), sink.properties.end(),
                       [](const auto& entry) { return entry.first.rfind("raop.", 0) == 0; });
}

std::optional<AudioDevice> nodeDevice(const NodeFacts& node)
{
    // The name becomes the uid, so a node without one cannot be listed.
    if (node.channels == 0 || node.name.empty())
        return std::nullopt;
    AudioDevice device;
    device.id = node.index;
    device.uid = node.name;
    device.name = node.description.empty() ? node.name : node.description;
    device.transport = transportOf(node);
    device.identity = DeviceIdentity::fromProperties(node.properties);
    // Provisional: only listed() sees the other devices and can take this back when two share an
    // identity.
    if (device.transport == DeviceTransport::usb && device.identity.starts_with("usb:"))
        device.canFollowUSBPortChanges = true;
    return device;
}

std::vector<AudioDevice> listed(const std::vector<NodeFacts>& nodes,
                                std::optional<AudioDevice> (*deviceOf)(const NodeFacts&))
{
    std::vector<AudioDevice> devices;
    for (const auto& node : nodes) {
        if (auto device = deviceOf(node))
            devices.push_back(std::move(*device));
    }
    // Identical devices without serials can't be told apart.
    for (auto& device : devices) {
        if (device.canFollowUSBPortChanges != true)
            continue;
        // The count includes the device itself, so two alike give 2 for both. Clearing the flag
        // leaves the identity untouched, so the second still counts 2 after the first has lost its
        // flag.
        const auto same = std::count_if(devices.begin(), devices.end(),
                                        [&](const AudioDevice& other) { return other.identity == device.identity; });
        if (same > 1)
            device.canFollowUSBPortChanges = false;
    }
    return devices;
}

} // namespace

namespace {

// What sinks and sources tell alike; `hardware` is the info's own flag for it.
template <typename Info>
NodeFacts nodeFacts(const Info& info, unsigned hardware)
{
    NodeFacts node;
    node.index = info.index;
    node.name = text(info.name);
    node.description = text(info.description);
    node.driver = text(info.driver);
    node.activePort = info.active_port ? text(info.active_port->name) : std::string();
    for (std::uint32_t index = 0; index < info.n_ports && info.ports; ++index)
        if (info.ports[index])
            node.ports.push_back(text(info.ports[index]->name));
    node.channels = info.channel_map.channels;
    node.isHardware = (info.flags & hardware) != 0;
    // PA_INVALID_INDEX is libpulse's "none"; it becomes an absent value so that it can't pass for
    // a real index.
    if (info.card != PA_INVALID_INDEX)
        node.card = info.card;
    if (info.owner_module != PA_INVALID_INDEX)
        node.ownerModule = info.owner_module;
    copyProperties(info.proplist, node.properties);
    return node;
}

} // namespace

SinkFacts sinkFacts(const pa_sink_info& info)
{
    return nodeFacts(info, PA_SINK_HARDWARE);
}

SourceFacts sourceFacts(const pa_source_info& info)
{
    auto source = nodeFacts(info, PA_SOURCE_HARDWARE);
    if (info.monitor_of_sink != PA_INVALID_INDEX)
        source.monitorOfSink = info.monitor_of_sink;
    return source;
}

bool isSinkMonitor(const SourceFacts& source)
{
    return source.monitorOfSink.has_value() || property(source, "device.class") == "monitor";
}

// The order of the tests decides. USB comes before display, so a USB device with an HDMI port
// stays USB. Display comes before built-in: on bus "pci", active port "hdmi-output-0" gives
// display, while "analog-output-speaker" gives builtIn.
DeviceTransport transportOf(const NodeFacts& sink)
{
    const auto bus = property(sink, "device.bus");
    if (bus == "bluetooth" || property(sink, "device.api") == "bluez5")
        return DeviceTransport::bluetooth;
    if (bus == "usb")
        return DeviceTransport::usb;
    if (mentionsDisplay(sink.activePort) || mentionsDisplay(property(sink, "device.profile.name")))
        return DeviceTransport::display;
    if (isAirPlay(sink))
        return DeviceTransport::airPlay;
    // Both signs must be absent: a hardware node that reports no bus goes on to the form factor
    // test below.
    if (!sink.isHardware && bus.empty())
        return DeviceTransport::virtual_;
    if (bus == "pci" || bus == "platform" || property(sink, "device.form_factor") == "internal")
        return DeviceTransport::builtIn;
    return DeviceTransport::other;
}

std::optional<AudioDevice> outputDevice(const SinkFacts& sink)
{
    if (sink.name.rfind(buildInfo::organisationPrefix() + ".route.", 0) == 0 || sink.name == silentOutput::sinkName())
        return std::nullopt;
    return nodeDevice(sink);
}

std::optional<AudioDevice> inputDevice(const SourceFacts& source)
{
    if (isSinkMonitor(source))
        return std::nullopt;
    return nodeDevice(source);
}

std::vector<AudioDevice> outputDevices(const std::vector<SinkFacts>& sinks)
{
    return listed(sinks, &outputDevice);
}

std::vector<AudioDevice> inputDevices(const std::vector<SourceFacts>& sources)
{
    return listed(sources, &inputDevice);
}

} // namespace quillmere
