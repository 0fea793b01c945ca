/*
 * Turns starting at login on and off by writing or deleting one autostart desktop entry, and
 * reports the state by reading that entry back. setEnabled is the one path that changes the file:
 * write and remove throw on failure, setEnabled keeps the text as errorMessage_, and refresh then
 * sets isEnabled_ from the disk. In preview the file is neither read nor changed, and the switch
 * lives in memory alone.
 */
#include "desktop/LoginItemController.h"

#include "core/BuildInfo.h"
#include "desktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace quillmere {

namespace {

// Carries a message meant for the user from write or remove to setEnabled, which catches this type
// alone; other exceptions pass through to the caller.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LoginItemLocation LoginItemLocation::fromEnvironment(std::string executablePath)
{
    std::string configHome;
    // A relative value counts as unset: "config" leads to ~/.config, "/data/config" is used as
    // given.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/')
        configHome = value;
    else
        configHome = QDir::homePath().toStdString() + "/.config";
    LoginItemLocation location;
    location.entryPath = configHome + "/autostart/" + buildInfo::organisationPrefix() + ".app.desktop";
    location.executablePath = std::move(executablePath);
    return location;
}

LoginItemController::LoginItemController(bool isPreview, LoginItemLocation location)
    : isPreview_(isPreview)
    , location_(std::move(location))
{
    refresh();
}

void LoginItemController::refresh()
{
    if (isPreview_)
        return;
    const auto entry = readDesktopEntryFile(location_.entryPath, DesktopLocale{});
    isEnabled_ = entry && !entry->hidden && entry->autostartEnabled;
    // Told once per assignment, so observers called here still see the previous needsApproval_.
    notifyObservers();
    needsApproval_ = false;
    notifyObservers();
}

void LoginItemController::setEnabled(bool enabled)
{
    if (isPreview_) {
        isEnabled_ = enabled;
        notifyObservers();
        return;
    }
    try {
        if (enabled)
            write();
        else
            remove();
        errorMessage_.reset();
    } catch (const LoginItemError& error) {
        errorMessage_ = error.what();
    }
    notifyObservers();
    // After a failed change this puts isEnabled_ back to what the entry says, while errorMessage_
    // stays.
    refresh();
}

std::optional<std::string> LoginItemController::entryText(const std::string& executablePath)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // and so below 0x20, refusing every path with an accented letter.
    const bool hasControlCharacter = std::any_of(executablePath.begin(), executablePath.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (executablePath.empty() || executablePath.front() != '/' || hasControlCharacter)
        return std::nullopt;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quillmere\n";
    // Quoting comes first and string escaping goes over its result, because a reader of the entry
    // undoes the two in the opposite order.
    text += "Exec=" + escapeDesktopString(quoteExecArgument(executablePath)) + "\n";
    text += "Icon=" + buildInfo::organisationPrefix()
        + ".app\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
    return text;
}

void LoginItemController::write()
{
    const auto text = entryText(location_.executablePath);
    // entryText is absent for an empty path too, so this check comes first to give the more exact
    // message.
    if (location_.executablePath.empty())
        throw LoginItemError("Quillmere can't be started at login: its program quillmere was not found.");
    if (!text)
        throw LoginItemError("Quillmere can't be started at login from " + location_.executablePath + ".");
    const auto path = toQString(location_.entryPath);
    const auto folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw LoginItemError("Couldn't create the folder " + folder.toStdString() + ".");
    QSaveFile file(path);
    // If no temporary file can be made beside the entry, open fails instead of writing over the
    // entry in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text->data(), static_cast<qint64>(text->size())) != static_cast<qint64>(text->size())
        || !file.commit())
        throw LoginItemError("Couldn't write " + location_.entryPath + ": " + file.errorString().toStdString() + ".");
}

void LoginItemController::remove()
{
    QFile file(toQString(location_.entryPath));
    // A missing entry is already the wanted state, so it counts as success and setEnabled clears
    // an earlier error.
    if (!file.exists())
        return;
    if (!file.remove())
        throw LoginItemError("Couldn't remove " + location_.entryPath + ": " + file.errorString().toStdString() + ".");
}

} // namespace quillmere
