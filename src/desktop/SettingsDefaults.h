#pragma once

#include "core/Defaults.h"

#include <memory>
#include <stdexcept>
#include <string>

class QSettings;

// The Defaults store on QSettings: raw data as QByteArray, Booleans as
// Booleans. Every write goes to disk at once, so a crash right after a
// change loses nothing, and replaces the file whole, so a program killed
// during a write leaves the old document or the new one. Main thread only.
namespace quillmere {

// A write that could not reach the disk; the value stays in memory only.
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsDefaults final : public Defaults {
public:
    // The settings file of a domain ("org.quillmere.app") in the user's
    // configuration folder, under the organisation prefix.
    static std::unique_ptr<SettingsDefaults> forDomain(const std::string& domain);
    // A settings file at a given path.
    explicit SettingsDefaults(const std::string& filePath);
    ~SettingsDefaults() override;

    std::optional<std::string> data(const std::string& key) const override;
    // Throws SettingsWriteError when the file can't be written.
    void setData(const std::string& key, const std::string& bytes) override;
    std::optional<bool> boolean(const std::string& key) const override;
    void setBoolean(const std::string& key, bool value) override;
    void remove(const std::string& key) override;

    std::string filePath() const;

private:
    void writeThrough();

    std::unique_ptr<QSettings> settings_;
};

// The release build's domain: OrganisationPrefix + ".app".
std::string releaseDomain();
// This build's own domain: the release domain, or OrganisationPrefix + ".app.dev" in a development build.
std::string standardDomain(bool isDevelopment);

} // namespace quillmere
