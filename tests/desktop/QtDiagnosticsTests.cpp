/*
 * Checks which diagnostics reach Qt's logging while a QtDiagnostics object lives. The fixture
 * installs a message handler that stores category and text in its messages member, and the tests
 * switch categories with filter rules before they call diagnostics::report().
 */
#include "desktop/QtDiagnostics.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillmere {
namespace {

// A Qt message handler is a plain function and can't carry a fixture, so it finds the running
// test's list through this pointer.
std::vector<std::pair<std::string, std::string>>* captured = nullptr;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Messages of other categories, Qt's own included, are dropped here so that they can't upset
    // the exact comparisons.
    if (captured && context.category && std::string_view(context.category).starts_with("quillmere."))
        captured->emplace_back(context.category, message.toStdString());
}

class QtDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured = &messages;
        previous = qInstallMessageHandler(&capture);
    }
    void TearDown() override
    {
        // Filter rules and the message handler are process-wide; left in place, they would reach
        // into the next test.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        captured = nullptr;
    }

    std::vector<std::pair<std::string, std::string>> messages;
    QtMessageHandler previous = nullptr;
};

TEST_F(QtDiagnosticsTest, SilentUntilALoggingRuleTurnsACategoryOn)
{
    using diagnostics::Category;
    QtDiagnostics sink;
    for (const auto category : {Category::audio, Category::routing, Category::switching, Category::desktop}) {
        EXPECT_FALSE(diagnostics::enabled(category));
        diagnostics::report(category, "unheard");
    }
    EXPECT_TRUE(messages.empty());

    QLoggingCategory::setFilterRules(QStringLiteral("quillmere.routing=true"));
    EXPECT_TRUE(diagnostics::enabled(Category::routing));
    EXPECT_FALSE(diagnostics::enabled(Category::audio));
    diagnostics::report(Category::audio, "still unheard");
    // The pieces, the number among them, have to arrive joined as one message.
    diagnostics::report(Category::routing, "Couldn't unload module ", 17, ": Connection refused");

    // Replaces the earlier rule instead of adding to it. This one turns on debug messages alone,
    // for all the quillmere categories.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmere.*.debug=true"));
    diagnostics::report(Category::desktop, "Couldn't save the settings");

    const std::vector<std::pair<std::string, std::string>> expected{
        {"quillmere.routing", "Couldn't unload module 17: Connection refused"},
        {"quillmere.desktop", "Couldn't save the settings"},
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(QtDiagnosticsTest, GoesSilentWhenTheSinkEnds)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillmere.*=true"));
    {
        // The rule stays on after this scope, so the silence that follows comes from the missing
        // sink.
        QtDiagnostics sink;
        EXPECT_TRUE(diagnostics::enabled(diagnostics::Category::switching));
    }
    EXPECT_FALSE(diagnostics::enabled(diagnostics::Category::switching));
    diagnostics::report(diagnostics::Category::switching, "after the sink");
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace quillmere
