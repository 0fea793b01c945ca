/*
 * Checks that two model options survive from one run to the next through a defaults store. A
 * settings object loads stored values into the model when built and afterwards writes an option
 * when it changes. Both sides share the same store, so a second model with new settings stands for
 * the next run.
 */
#include "SwitcherModelFixture.h"

#include "core/InMemoryDefaults.h"
#include "core/SwitcherSettings.h"

namespace quillmere::testing {
namespace {

class SwitcherSettingsTest : public SwitcherModelTest {
protected:
    // Belongs to the fixture, so it outlives the models and settings built within a test.
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();

    void SetUp() override { makeModel(); }
};

TEST_F(SwitcherSettingsTest, BothAreOnUntilTurnedOffAndAreKeptForTheNextRun)
{
    {
        SwitcherSettings settings(*model, defaults);
        EXPECT_TRUE(model->waitsForSleepingDisplay());
        EXPECT_TRUE(model->notifiesOutputChanges());
        EXPECT_EQ(defaults->writeCount(), 0) << "defaults are not written";

        model->setNotifiesOutputChanges(false);
        model->setAutomaticSwitching(false); // another change: nothing more is written
        EXPECT_EQ(defaults->writeCount(), 1);
        EXPECT_EQ(defaults->boolean(SwitcherSettings::notifiesOutputChangesKey), false);
        model->setWaitsForSleepingDisplay(false);
        EXPECT_EQ(defaults->boolean(SwitcherSettings::waitsForSleepingDisplayKey), false);
    }

    // The inner block has ended the first settings object before the model it refers to is
    // replaced.
    makeModel();
    SwitcherSettings settings(*model, defaults);
    EXPECT_FALSE(model->notifiesOutputChanges());
    EXPECT_FALSE(model->waitsForSleepingDisplay());
}

TEST_F(SwitcherSettingsTest, AValueOfAnotherTypeCountsAsMissing)
{
    // The text is not converted to false; the option keeps its default of true.
    defaults->setText(SwitcherSettings::notifiesOutputChangesKey, "no");
    SwitcherSettings settings(*model, defaults);
    EXPECT_TRUE(model->notifiesOutputChanges());
}

} // namespace
} // namespace quillmere::testing
