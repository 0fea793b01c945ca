/*
 * Starts a dbus-daemon for a test and hands out named connections to it. PrivateBus writes a
 * configuration, starts the daemon and reads the bus address from its standard output; an empty
 * address means that the bus did not come up. PrivateBusTest checks for that in SetUp(), and
 * closes its connections in TearDown(), while the daemon still runs, because members are destroyed
 * only afterwards.
 */
#pragma once

#include "FixtureTree.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace quillmere::testing {

// A private message bus in a temporary folder, gone with the object. It has
// no service folders, so nothing installed on the machine is ever started on it.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& folder)
    {
        const auto config = folder + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << folder
                              << "/bus</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Without forking, the daemon stays the direct child that terminate() and kill() reach.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + QString::fromStdString(config), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.terminate();
        // The second wait lets the killed process be collected before its QProcess is destroyed.
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// A test with its own private bus; the connections it opens are closed after each test.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus member was already built by now and has no address if the program is missing, so
        // this check must come before the assertion or the test would fail instead of being
        // skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(bus.address().isEmpty());
    }
    void TearDown() override
    {
        for (const auto& name : connectionNames_)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name)
    {
        // Names must differ within a test: for a name in use, QtDBus returns the existing
        // connection.
        connectionNames_.append(name);
        return QDBusConnection::connectToBus(bus.address(), name);
    }

    // Must stay declared before bus, which is built from its path. Destruction runs in reverse, so
    // the daemon ends before its folder is deleted.
    FixtureTree tree;
    PrivateBus bus{tree.path()};

private:
    QStringList connectionNames_;
};

} // namespace quillmere::testing
