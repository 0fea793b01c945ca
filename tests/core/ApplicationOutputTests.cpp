/*
 * Pins down how application outputs are encoded, sorted, matched to processes and stored. The JSON
 * cases run the decoder and the encoder against each other and against literal text, so a change
 * in the stored format shows up here. The store cases share one InMemoryDefaults between stores
 * and look at the raw keys too, because only the key keeps a development list apart from a normal
 * one. The switch has its own key derived from the list's, so it can be read even when the list
 * can't.
 */
#include "core/ApplicationOutput.h"
#include "core/ApplicationOutputStore.h"
#include "core/DevicesJSON.h"
#include "core/InMemoryDefaults.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quillmere;

TEST(ApplicationOutputJSON, OptionalFieldsAreLeftOutAndNullReadsAsAbsent)
{
    const auto outputs = decodeApplicationOutputs(R"([{"bundleID":"a.b","name":"A"}])");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], ApplicationOutput("a.b", "A", std::nullopt, std::nullopt));
    const auto written = nlohmann::json::parse(encodeJSON(outputs));
    EXPECT_EQ(written, nlohmann::json::parse(R"([{"bundleID":"a.b","name":"A"}])"));

    // Besides the null, this entry has a device name without a UID and an unknown key x: the two
    // device fields are independent, and the extra key is ignored.
    const auto withNull =
        decodeApplicationOutputs(R"([{"bundleID":"a","name":"A","deviceUID":null,"deviceName":"Desk","x":1}])");
    EXPECT_EQ(withNull[0], ApplicationOutput("a", "A", std::nullopt, "Desk"));

    const std::vector<ApplicationOutput> full{{"org.gnome.Rhythmbox3", "Rhythmbox", "alsa_output.usb", "USB DAC"},
                                              {"firefox", "Firefox", "hdmi", std::nullopt}};
    EXPECT_EQ(decodeApplicationOutputs(encodeJSON(full)), full) << "array order is kept";
}

TEST(ApplicationOutputJSON, RejectsMalformedDocuments)
{
    // In turn: a missing name, an object where the array belongs, an array element that isn't an
    // object, text that isn't JSON, and a UID of the wrong type.
    for (const char* document : {R"([{"bundleID":"a.b"}])", R"({"bundleID":"a.b","name":"A"})", "[1]", "not json",
                                 R"([{"bundleID":"a","name":"A","deviceUID":3}])"}) {
        EXPECT_THROW(decodeApplicationOutputs(document), DecodingError) << document;
    }
}

TEST(ApplicationOutputJSON, SortsByNameLikeAFileBrowserKeepingTiesInOrder)
{
    // Digits compare as numbers, so 2 comes before 10, and case is ignored; plain byte order would
    // give b, a, c, d. Zed and zed tie, so a stays before d as in the input.
    std::vector<ApplicationOutput> outputs{
        {"c", "track 10", {}, {}}, {"a", "Zed", {}, {}}, {"b", "Track 2", {}, {}}, {"d", "zed", {}, {}}};
    sortByName(outputs);
    std::vector<std::string> ids;
    for (const auto& output : outputs)
        ids.push_back(output.applicationID);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "a", "d"}));
}

TEST(ApplicationProcessOwnership, MatchesByIdentifierOrByPathBelowTheApplication)
{
    const std::optional<std::string> app = "/Applications/X.app";
    struct Case {
        const char* processBundleID;
        std::optional<std::string> appPath;
        std::optional<std::string> processPath;
        bool expected;
    };
    // The path must lie below the application's folder: X.app2 merely shares the leading text, and
    // the folder itself doesn't count. A path missing on either side matches nothing, while an
    // equal identifier is enough whatever the paths say. Identifiers are case-sensitive, so X.App
    // fails.
    const Case cases[] = {
        {"h.helper", app, "/Applications/X.app/Contents/Frameworks/H.app/Contents/MacOS/H", true},
        {"h.helper", app, "/Applications/X.app2/Contents/MacOS/X", false},
        {"h.helper", app, "/Applications/X.app", false},
        {"h.helper", std::nullopt, "/Applications/X.app/Contents/MacOS/X", false},
        {"h.helper", app, std::nullopt, false},
        {"x.app", std::nullopt, std::nullopt, true},
        {"x.app", app, "/elsewhere/bin", true},
        {"X.App", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationProcessOwnership::matches("x.app", c.appPath, c.processBundleID, c.processPath),
                  c.expected)
            << c.processBundleID << " " << c.processPath.value_or("(none)");
    }
}

TEST(ApplicationOutputStore, KeysDependOnTheBuildAndTheSwitchFollowsTheList)
{
    EXPECT_EQ(applicationOutputsKey(false), "quillmere.application-outputs.v1");
    EXPECT_EQ(applicationOutputsKey(true), "quillmere.application-outputs.dev.v1");
    EXPECT_EQ(applicationRoutingEnabledKey(applicationOutputsKey(true)),
              "quillmere.application-outputs.dev.v1.enabled");

    InMemoryDefaults defaults;
    ApplicationOutputStore development(defaults, applicationOutputsKey(true));
    development.save({{"a", "A", "uid", "Desk"}});
    development.saveEnabled(true);
    EXPECT_FALSE(defaults.contains("quillmere.application-outputs.v1"));
    EXPECT_FALSE(defaults.contains("quillmere.application-outputs.v1.enabled"));

    const auto normal = ApplicationOutputStore(defaults, applicationOutputsKey(false)).load();
    EXPECT_TRUE(normal.outputs.empty());
    EXPECT_FALSE(normal.isEnabled) << "a missing switch reads as off";
    EXPECT_FALSE(normal.error);

    const auto loaded = development.load();
    EXPECT_EQ(loaded.outputs, (std::vector<ApplicationOutput>{{"a", "A", "uid", "Desk"}}));
    EXPECT_TRUE(loaded.isEnabled);
}

TEST(ApplicationOutputStore, UnreadableListLoadsEmptyWithTheMessageAndIsLeftStored)
{
    InMemoryDefaults defaults;
    const auto key = applicationOutputsKey(false);
    // The entry has no name, so decoding fails. The stored text must survive the load unchanged,
    // or one unreadable entry would cost the user the whole list.
    defaults.setData(key, R"([{"bundleID":"a"}])");
    defaults.setBoolean(key + ".enabled", true);
    const auto loaded = ApplicationOutputStore(defaults, key).load();
    EXPECT_TRUE(loaded.outputs.empty());
    EXPECT_EQ(loaded.error, "Saved application outputs could not be read.");
    EXPECT_TRUE(loaded.isEnabled) << "the switch is read on its own";
    EXPECT_EQ(defaults.data(key), R"([{"bundleID":"a"}])");
}
