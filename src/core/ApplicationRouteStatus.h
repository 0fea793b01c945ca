#pragma once

#include <string>

// Where an application's route stands, as its row shows it. The text the row
// shows is made by the view.
namespace quillmere {

struct ApplicationRouteStatus {
    enum class Kind {
        waiting, // no stream of the application plays
        routing, // its streams play on the assigned output
        disconnected, // the assigned output is away: the application plays on its own output
        failed, // the server refused a move
    };

    Kind kind = Kind::waiting;
    std::string detail; // routing: the output's name; failed: why

    static ApplicationRouteStatus waiting() { return {Kind::waiting, {}}; }
    static ApplicationRouteStatus routing(std::string output) { return {Kind::routing, std::move(output)}; }
    static ApplicationRouteStatus disconnected() { return {Kind::disconnected, {}}; }
    static ApplicationRouteStatus failed(std::string why) { return {Kind::failed, std::move(why)}; }

    bool operator==(const ApplicationRouteStatus&) const = default;
};

} // namespace quillmere
