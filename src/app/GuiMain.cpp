// The program's graphical modes. The quillmere executable starts this one for
// every mode except --diagnose, which never loads a GUI library.
#include "AppDelegate.h"
#include "InstallLayout.h"
#include "Modes.h"
#include "StartMarks.h"
#include "TerminationSignals.h"

#include "core/BuildInfo.h"
#include "desktop/InstanceBus.h"
#include "desktop/QtDiagnostics.h"
#include "desktop/SwitcherBusAdapter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    quillmere::markStart("gui main");
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto options = quillmere::decideLaunchOptions(arguments, quillmere::buildInfo::isDevelopmentBuild());

    // Without a display Qt would abort with a message about plugins; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::cerr << "Quillmere needs a graphical session: no display was found.\n";
        return 1;
    }

    QApplication application(argc, argv);
    quillmere::markStart("application");
    // No display name of its own: Qt would append it to every window title
    // ("Quillmere Preview — Quillmere"); the name serves in its place.
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setDesktopFileName(QString::fromStdString(quillmere::buildInfo::organisationPrefix() + ".app"));
    QApplication::setApplicationVersion(QString::fromStdString(quillmere::buildInfo::version()));
    QApplication::setQuitOnLastWindowClosed(false);
    // Silent unless QT_LOGGING_RULES turns quillmere.* on; outlives the engine.
    quillmere::QtDiagnostics diagnostics;

    // One instance per user and build; previews run beside it with their fake devices.
    quillmere::SingleInstance instance;
    if (!options.isPreview) {
        switch (instance.claim(QDBusConnection::sessionBus())) {
        case quillmere::SingleInstance::Claim::handedOver:
            return 0;
        case quillmere::SingleInstance::Claim::noAnswer:
            std::cerr << "Quillmere is already running but does not answer.\n";
            return 1;
        case quillmere::SingleInstance::Claim::alreadyRunning:
            std::cerr << "Quillmere is already running; without a session bus it can't be asked to show itself.\n";
            return 1;
        case quillmere::SingleInstance::Claim::primary:
        case quillmere::SingleInstance::Claim::noBus:
            break;
        }
    }

    quillmere::markStart("instance");
    quillmere::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &quillmere::TerminationSignals::received, &application,
                     &QCoreApplication::quit);

    int status = 0;
    {
        // The program a user starts, which the login item starts too.
        const auto launcher = quillmere::installLayout::findLauncher(quillmere::installLayout::ownFolder());
        quillmere::AppDelegate delegate(options, launcher.string());
        QObject::connect(&instance, &quillmere::SingleInstance::showRequested, &delegate,
                         &quillmere::AppDelegate::openPanel);
        // Quitting from the menu, a signal or the session's end all end here.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &quillmere::AppDelegate::terminate);
        delegate.launch();
        quillmere::markStart("launched");
        QTimer::singleShot(0, [] { quillmere::markStart("event loop"); });
        // Scripts, shortcuts and status bars reach the engine through the instance's name.
        quillmere::SwitcherBusAdapter control(delegate.model());
        instance.attach(&control);
        status = QApplication::exec();
        instance.attach(nullptr);
        delegate.terminate();
    }
    return status;
}
