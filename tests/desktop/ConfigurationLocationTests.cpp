/*
 * Checks which paths the login entry and the settings file get from HOME and XDG_CONFIG_HOME, and
 * how the domain names are built. Each block holds both variables in scope guards while it asks
 * for the paths.
 */
#include "FixtureTree.h"
#include "core/BuildInfo.h"
#include "desktop/LoginItemController.h"
#include "desktop/SettingsDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmere {
namespace {

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : name_(name)
    {
        // Copied into a string because the pointer from getenv may not survive the setenv or
        // unsetenv below.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // An empty optional means the variable was unset before, which differs from set to an
        // empty string.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Not copied, so the name must outlive the guard; the string literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ConfigurationLocations, FollowXDGConfigHomeAndElseTheHomeFolder)
{
    testing::FixtureTree tree;
    const auto prefix = buildInfo::organisationPrefix();
    {
        ScopedEnvironment home("HOME", tree.path("home").c_str());
        ScopedEnvironment config("XDG_CONFIG_HOME", tree.path("config").c_str());
        EXPECT_EQ(LoginItemLocation::fromEnvironment("/usr/bin/quillmere").entryPath,
                  tree.path("config/autostart/" + prefix + ".app.desktop"));
        EXPECT_EQ(SettingsDefaults::forDomain(releaseDomain())->filePath(),
                  tree.path("config/" + prefix + "/" + prefix + ".app.conf"));
    }
    {
        ScopedEnvironment home("HOME", tree.path("home").c_str());
        // The XDG rules accept absolute paths only, so the result falls back to .config under
        // HOME.
        ScopedEnvironment config("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ(LoginItemLocation::fromEnvironment("/usr/bin/quillmere").entryPath,
                  tree.path("home/.config/autostart/" + prefix + ".app.desktop"));
    }
    EXPECT_EQ(standardDomain(false), prefix + ".app");
    EXPECT_EQ(standardDomain(true), prefix + ".app.dev");
}

} // namespace
} // namespace quillmere
