#pragma once

#include "core/Defaults.h"

#include <memory>
#include <stdexcept>
#include <string>

class QSettings;

// The Defaults store on QSettings: raw data as QByteArray, Booleans as
// Booleans. Every write goes to disk at once, so a crash right after a
// change loses nothing, and replaces the file whole, so a program killed
// during a write leaves the old document or the new one. Only the program's
// own keys are read and written; a file that can't be the program's (too
// large, or not a regular file) is not read at all, and writes never replace
// anything but a regular file. Main thread only.
namespace quillmere {

// A write that could not reach the disk; the value stays in memory only.
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsDefaults final : public Defaults {
public:
    // Every key of the program begins so; other keys in the file are neither read nor written back.
    static constexpr const char* ownKeyPrefix = "quillmere.";
    // A larger file is refused as unreadable: reading and rewriting it would hold every save.
    static constexpr long long maximumFileBytes = 1024 * 1024;
    // Where the first write keeps a file that was refused for its size: the first
    // copy, and, since a copy is never replaced, the later ones numbered from 2.
    static std::string unreadableCopyPath(const std::string& filePath, int number = 1);

    // The settings file of a domain ("org.quillmere.app") in the user's
    // configuration folder, under the organisation prefix.
    static std::unique_ptr<SettingsDefaults> forDomain(const std::string& domain);
    // A settings file at a given path.
    explicit SettingsDefaults(const std::string& filePath);
    ~SettingsDefaults() override;

    // Throws UnreadableValueError for a value cut short, for a value the cut
    // may have taken, and for any value of a refused file.
    std::optional<std::string> data(const std::string& key) const override;
    // Writes throw SettingsWriteError when the file can't be written, also when
    // the settings path is not a regular file (it is left as it is).
    void setData(const std::string& key, const std::string& bytes) override;
    std::optional<bool> boolean(const std::string& key) const override;
    void setBoolean(const std::string& key, bool value) override;
    void remove(const std::string& key) override;

    std::string filePath() const;

private:
    void open();
    // Makes sure the write goes to a regular file of a readable size.
    void prepareWrite();
    void writeThrough();
    // Moves the refused file to the first unreadable copy's path not taken yet.
    void moveRefusedFileAside();

    std::string path_;
    std::unique_ptr<QSettings> settings_; // absent while the file is refused
    std::string refusal_; // why the file is not read
    // The file lacks its last line feed: its last entry, and any entry after it, may be lost.
    bool isCut_ = false;
    std::string cutEntryKey_;
};

// The release build's domain: OrganisationPrefix + ".app".
std::string releaseDomain();
// This build's own domain: the release domain, or OrganisationPrefix + ".app.dev" in a development build.
std::string standardDomain(bool isDevelopment);

} // namespace quillmere
