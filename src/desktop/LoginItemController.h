#pragma once

#include "core/Observable.h"

#include <optional>
#include <string>

namespace quillmere {

// Where the login item lives and what it starts.
struct LoginItemLocation {
    std::string entryPath; // the autostart desktop entry
    std::string executablePath; // absolute path of the program to start

    // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) / OrganisationPrefix.app.desktop,
    // starting the program at executablePath (empty when it wasn't found).
    static LoginItemLocation fromEnvironment(std::string executablePath);
};

// Starting the program at login, through the XDG autostart entry: enabled
// while the entry exists and isn't hidden or switched off. Linux has no
// approval step, so needsApproval stays false. Observers hear of every
// assignment of the published values. Main thread only.
class LoginItemController : public Observable {
public:
    // Reads the entry at once (not in preview).
    LoginItemController(bool isPreview, LoginItemLocation location);

    bool isEnabled() const { return isEnabled_; }
    bool needsApproval() const { return needsApproval_; }
    // The description of the last failed change, until a change succeeds.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    bool isPreview() const { return isPreview_; }
    const LoginItemLocation& location() const { return location_; }

    // Reads the entry again; errorMessage is left alone.
    void refresh();
    // Writes the entry (atomically) or removes it, then shows what is really there.
    void setEnabled(bool enabled);

    // The autostart entry's text for a program at that path; absent when the path
    // can't be written into an Exec line (not absolute, or with control characters).
    static std::optional<std::string> entryText(const std::string& executablePath);

private:
    void write();
    void remove();

    bool isEnabled_ = false;
    bool needsApproval_ = false;
    std::optional<std::string> errorMessage_;
    bool isPreview_;
    LoginItemLocation location_;
};

} // namespace quillmere
