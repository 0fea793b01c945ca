// The built program over a PipeWire stack with emulated ALSA cards: card
// outputs are rows like any other for the verbs, and --use of one on an
// inactive profile sets the profile.
#include "AppTestSuites.h"

#include "EmulatedSoundCards.h"
#include "ProgramFixture.h"

#include "core/UserDefaultsPreferencesStore.h"
#include "desktop/SettingsDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace quillmere::tests {

using namespace std::chrono_literals;
using programfixture::waitUntil;
using testsupport::ChildProcess;
using Cards = testsupport::EmulatedSoundCards;

// Drives the built program from outside, by its command line alone, and checks the result on the
// sound server it talks to. A session bus and the emulated cards are started once, then the
// program, all sharing one root folder and one environment, so that each verb runs with the same
// bus, server and settings as the program. Verbs answer with an exit status and text, and the rows
// read from the JSON status supply the uid and the names that later verbs are given.
class CardOutputsProgramTests : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs no test function once this one skips or fails, so the test below may use bus_
    // and cards_ without checking them.
    void initTestCase()
    {
        if (const auto missing = Cards::missingPart())
            QSKIP(qPrintable(QStringLiteral("no emulated sound cards: %1").arg(QString::fromStdString(*missing))));
        QVERIFY(directory_.isValid());
        root_ = directory_.path().toStdString();
        programfixture::createFolders(root_, {"home", "config", "data", "no-data", "runtime"});
        bus_ = programfixture::startSessionBus(root_);
        // The daemon starts on its own time. A program launched before its socket exists would
        // find no bus.
        QVERIFY(waitUntil([&] { return std::filesystem::exists(root_ / "bus"); }));
        cards_ = std::make_unique<Cards>();
    }

    void cleanupTestCase()
    {
        // The program goes first because it is a client of both the cards' server and the bus.
        program_.reset();
        cards_.reset();
        bus_.reset();
    }

    void cardOutputsAreRowsForTheVerbsAndUseSetsTheirProfile()
    {
        // An empty list: every connected row is added at its end.
        {
            // The inner block ends the writer's life before the program starts and reads the same
            // settings.
            SettingsDefaults defaults((root_ / "config" / "org.quillmere" / "org.quillmere.app.conf").string());
            SwitchPreferences preferences;
            preferences.automaticSwitching = true;
            UserDefaultsPreferencesStore(defaults).save(preferences);
            defaults.setBoolean("quillmere.hasLaunched", true);
        }
        program_ = std::make_unique<ChildProcess>(QUILLMERE_EXECUTABLE, std::vector<std::string>{}, environment(),
                                                  root_ / "program.log");

        // The profile-set card's HDMI 2 output, on a profile the card doesn't run.
        std::string hdmi2;
        std::string hdmi2Name;
        // A failing verb counts as "not yet", since the program may still be starting. The match
        // is by the end of the uid, which leaves the card's part open, and a row that isn't
        // connected doesn't count.
        const auto findHDMI2 = [&] {
            const auto status = verb({"--status", "--json"});
            if (status.exitStatus != 0)
                return false;
            for (const auto& entry : document(status.output).value(QStringLiteral("devices")).toArray()) {
                const auto device = entry.toObject();
                const auto uid = text(device, "uid");
                if (uid.ends_with("/output:hdmi-stereo-extra1") && device.value(QStringLiteral("connected")).toBool()) {
                    hdmi2 = uid;
                    hdmi2Name = text(device, "name");
                }
            }
            return !hdmi2.empty();
        };
        QVERIFY2(waitUntil(findHDMI2, 20s), "no HDMI 2 row in --status --json");
        QVERIFY2(hdmi2Name.starts_with("Digital Stereo (HDMI 2) \u2013 "), hdmi2Name.c_str());

        const auto use = verb({"--use", hdmi2});
        QVERIFY2(use.exitStatus == 0, use.errors.c_str());
        // The server's default is polled, so the switch may land after the verb has returned.
        QVERIFY(waitUntil([&] { return cards_->server().defaultSinkName() == Cards::hdmi2Sink; }, 5s));
        QVERIFY(
            cards_->server().pactl({"list", "cards"}).find(std::string("Active Profile: ") + Cards::hdmi2DuplexProfile)
            != std::string::npos);
        // The text form is checked by name and the JSON form by uid, so both must agree on the new
        // output.
        const auto status = verb({"--status"});
        QCOMPARE(status.exitStatus, 0);
        QVERIFY2(status.output.starts_with(hdmi2Name + " \u00b7 "), status.output.c_str());
        const auto json = document(verb({"--status", "--json"}).output);
        QCOMPARE(text(json.value(QStringLiteral("currentOutput")).toObject(), "uid"), hdmi2);

        // And by its shown name, a port of the UCM card.
        const auto speaker = std::string("Speaker \u2013 ");
        // The full name is taken from the list because only its start is fixed here: the card's
        // name follows the dash.
        std::string speakerName;
        for (const auto& entry : json.value(QStringLiteral("devices")).toArray())
            if (const auto name = text(entry.toObject(), "name"); name.starts_with(speaker))
                speakerName = name;
        QVERIFY(!speakerName.empty());
        QCOMPARE(verb({"--use", speakerName}).exitStatus, 0);
        QVERIFY(waitUntil([&] { return cards_->server().defaultSinkName() == Cards::ucmSpeakerSink; }, 5s));
    }

private:
    // Output that isn't a JSON object gives an empty object, so lookups in it yield empty values
    // and a check fails instead of the test crashing.
    static QJsonObject document(const std::string& output)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
    }
    static std::string text(const QJsonObject& object, const char* key)
    {
        return object.value(QString::fromLatin1(key)).toString().toStdString();
    }

    std::vector<std::string> environment() const
    {
        auto variables = programfixture::programVariables(cards_->server(), root_);
        variables["QT_QPA_PLATFORM"] = "offscreen";
        return programfixture::environmentOf(variables);
    }

    testsupport::CommandResult verb(const std::vector<std::string>& arguments) const
    {
        return testsupport::runCommand(QUILLMERE_EXECUTABLE, arguments, environment(), 20s);
    }

    // Members are destroyed from the last to the first, so the folder outlives the processes that
    // work in it.
    QTemporaryDir directory_;
    std::filesystem::path root_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<Cards> cards_;
    std::unique_ptr<ChildProcess> program_;
};

namespace {
// Its constructor adds the suite before main() walks the list.
const RegisterSuite<CardOutputsProgramTests> registerCardOutputsProgramTests;
} // namespace

} // namespace quillmere::tests

#include "CardOutputsProgramTests.moc"
