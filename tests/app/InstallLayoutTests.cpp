// How the launcher finds its helpers and the helpers find the launcher, in the
// build folder and under installed prefixes, in a temporary tree of real files.
#include "AppTestSuites.h"

#include "InstallLayout.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace quillmere::tests {

namespace {

namespace fs = std::filesystem;

// Files below root: a name ending in '/' is a folder, "*" marks an executable file.
void createTree(const fs::path& root, const QStringList& entries)
{
    for (const auto& entry : entries) {
        // The marker comes off before the name is used as a path, so "usr/bin/quillmere*" makes a
        // file called "quillmere". The folder check below also sees the name without its star.
        const bool executable = entry.endsWith(QLatin1Char('*'));
        const auto name = executable ? entry.chopped(1) : entry;
        const auto path = root / name.toStdString();
        if (name.endsWith(QLatin1Char('/'))) {
            fs::create_directories(path);
            continue;
        }
        // Parent folders are made on demand, and one that already exists is no error, so entries
        // may come in any order.
        fs::create_directories(path.parent_path());
        // The unnamed stream closes at the end of this statement, so the file is on disk before
        // its permissions are set.
        std::ofstream(path) << "#!/bin/sh\n";
        // Sets the exact mode whatever the umask: 0750 for an executable, 0640 otherwise. The
        // execute bits are what the "no program" and "not executable" rows depend on.
        fs::permissions(path,
                        executable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                   : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}

} // namespace

// Each test runs once per row of the function with its name plus "_data", and builds a fresh tree
// every time, so no row sees another's files.
class InstallLayoutTests : public QObject {
    Q_OBJECT

private slots:
    void helperIsFoundFromTheLauncher_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("launcherFolder");
        QTest::addColumn<QString>("helper");
        QTest::addColumn<bool>("isProgram");
        QTest::addColumn<QString>("expected"); // empty: not found

        // The module has no star, so it is readable but not executable. The rows sharing this tree
        // differ in the helper and the access they ask for.
        const QStringList usr{"usr/bin/quillmere*", "usr/libexec/quillmere/quillmere-gui*",
                              "usr/libexec/quillmere/quillmere-diagnose.so"};
        QTest::newRow("build folder: beside") << QStringList{"app/quillmere*", "app/quillmere-gui*"} << "app"
                                              << "quillmere-gui" << true << "app/quillmere-gui";
        QTest::newRow("/usr: the program") << usr << "usr/bin"
                                           << "quillmere-gui" << true << "usr/libexec/quillmere/quillmere-gui";
        QTest::newRow("/usr: the module")
            << usr << "usr/bin"
            << "quillmere-diagnose.so" << false << "usr/libexec/quillmere/quillmere-diagnose.so";
        // The helper exists under both prefixes, so a lookup that ignored the launcher's own
        // prefix would return the /usr copy and fail here.
        QTest::newRow("/usr/local") << QStringList{"usr/local/bin/quillmere*",
                                                   "usr/local/libexec/quillmere/quillmere-gui*",
                                                   "usr/libexec/quillmere/quillmere-gui*"}
                                    << "usr/local/bin"
                                    << "quillmere-gui" << true << "usr/local/libexec/quillmere/quillmere-gui";
        // The same file is found in the row for the module, where only read access is asked. Here
        // execute access is asked, so the result must be empty.
        QTest::newRow("a module is no program") << usr << "usr/bin"
                                                << "quillmere-diagnose.so" << true << "";
        // The trailing slash makes a folder. Folders normally carry execute bits, so an access
        // check alone would accept it.
        QTest::newRow("a folder of that name is no program")
            << QStringList{"usr/bin/quillmere*", "usr/libexec/quillmere/quillmere-gui/"} << "usr/bin"
            << "quillmere-gui" << true << "";
        QTest::newRow("missing") << QStringList{"usr/bin/quillmere*"} << "usr/bin"
                                 << "quillmere-gui" << true << "";
    }

    void helperIsFoundFromTheLauncher()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, launcherFolder);
        QFETCH(QString, helper);
        QFETCH(bool, isProgram);
        QFETCH(QString, expected);
        QTemporaryDir temporary;
        const fs::path root = temporary.path().toStdString();
        createTree(root, tree);

        // Programs are looked up with execute permission, modules with read permission only.
        const auto found = installLayout::findHelper(root / launcherFolder.toStdString(), helper.toStdString(),
                                                     isProgram ? X_OK : R_OK);
        // An empty expectation is handled apart because root / "" gives the root with a trailing
        // slash, not an empty path.
        QCOMPARE(QString::fromStdString(found.string()),
                 expected.isEmpty() ? QString() : QString::fromStdString((root / expected.toStdString()).string()));
    }

    void launcherIsFoundFromTheHelpers_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("link"); // "name>target" below root, or empty
        QTest::addColumn<QString>("helperFolder");
        QTest::addColumn<QString>("expected"); // empty: not found

        QTest::newRow("build folder: beside") << QStringList{"app/quillmere*", "app/quillmere-gui*"} << ""
                                              << "app"
                                              << "app/quillmere";
        QTest::newRow("/usr") << QStringList{"usr/bin/quillmere*", "usr/libexec/quillmere/quillmere-gui*"} << ""
                              << "usr/libexec/quillmere"
                              << "usr/bin/quillmere";
        // The launcher in usr/bin is a decoy: the helper's own prefix, usr/local, must win.
        QTest::newRow("/usr/local") << QStringList{"usr/bin/quillmere*", "usr/local/bin/quillmere*",
                                                   "usr/local/libexec/quillmere/quillmere-gui*"}
                                    << ""
                                    << "usr/local/libexec/quillmere"
                                    << "usr/local/bin/quillmere";
        // "usr/bin/" is listed only so that the link has a folder to go in. The target is relative
        // to that folder: "../../" climbs from usr/bin to root, then descends into opt.
        QTest::newRow("a linked launcher is named by its target")
            << QStringList{"opt/quillmere/bin/quillmere*", "usr/libexec/quillmere/quillmere-gui*", "usr/bin/"}
            << "usr/bin/quillmere>../../opt/quillmere/bin/quillmere"
            << "usr/libexec/quillmere"
            << "opt/quillmere/bin/quillmere";
        QTest::newRow("not executable") << QStringList{"usr/bin/quillmere", "usr/libexec/quillmere/quillmere-gui*"}
                                        << ""
                                        << "usr/libexec/quillmere"
                                        << "";
        QTest::newRow("missing") << QStringList{"usr/libexec/quillmere/quillmere-gui*"} << ""
                                 << "usr/libexec/quillmere"
                                 << "";
    }

    void launcherIsFoundFromTheHelpers()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, link);
        QFETCH(QString, helperFolder);
        QFETCH(QString, expected);
        QTemporaryDir temporary;
        // The tree's own path may pass through links (a linked /tmp): compare resolved paths.
        const fs::path root = fs::canonical(temporary.path().toStdString());
        createTree(root, tree);
        // Section 0 is the link's name and section 1 its target. The target is stored as written,
        // without root, and the link needs the folders createTree has just made.
        if (!link.isEmpty())
            fs::create_symlink(link.section(QLatin1Char('>'), 1).toStdString(),
                               root / link.section(QLatin1Char('>'), 0, 0).toStdString());

        const auto found = installLayout::findLauncher(root / helperFolder.toStdString());
        QCOMPARE(QString::fromStdString(found.string()),
                 expected.isEmpty() ? QString() : QString::fromStdString((root / expected.toStdString()).string()));
    }
};

namespace {
// Nothing uses this object by name; its construction at program start is what matters.
const RegisterSuite<InstallLayoutTests> registerInstallLayoutTests;
}

} // namespace quillmere::tests

#include "InstallLayoutTests.moc"
