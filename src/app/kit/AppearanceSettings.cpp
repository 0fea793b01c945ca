/*
 * Answers whether the interface is light or dark and whether motion is reduced, and announces when
 * an answer may have changed. Nothing is cached: each query goes from override to reader to
 * fallback, so a reader runs on every query that reaches it. The setters and the palette filter
 * all end in publish(), which repaints the widgets and emits the signal. A widget's own appearance
 * is searched for among its ancestors before the shared answer is used.
 */
#include "AppearanceSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace quillmere {

namespace {
constexpr const char* ForcedAppearanceProperty = "quillmereForcedAppearance";
}

// The filter is installed only on the first call, so the application object must exist by then for
// palette changes to be noticed.
AppearanceSettings& AppearanceSettings::shared()
{
    static AppearanceSettings* settings = [] {
        auto* created = new AppearanceSettings;
        // The platform theme changing its palette may be the desktop turning dark.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(created);
        return created;
    }();
    return *settings;
}

bool AppearanceSettings::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter sees the events of every object; this check publishes only for the
    // application's own. The event is then passed on, not consumed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        publish();
    return QObject::eventFilter(watched, event);
}

Appearance AppearanceSettings::appearance() const
{
    if (appearanceOverride_)
        return *appearanceOverride_;
    if (appearanceReader_) {
        if (const auto read = appearanceReader_())
            return *read;
    }
    // The platform theme's window colour is the best guess without a reader.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        // A window colour of #202020 has a lightness of about 0.13 and counts as dark; exactly 0.5
        // counts as light.
        return window.lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
    }
    return Appearance::Light;
}

void AppearanceSettings::setAppearanceOverride(std::optional<Appearance> appearance)
{
    appearanceOverride_ = appearance;
    publish();
}

void AppearanceSettings::setDesktopAppearanceReader(AppearanceReader reader)
{
    appearanceReader_ = std::move(reader);
    publish();
}

bool AppearanceSettings::reduceMotion() const
{
    // An override of false counts as set, so it keeps motion on even when the desktop asks for
    // less.
    if (reduceMotionOverride_)
        return *reduceMotionOverride_;
    if (reduceMotionReader_) {
        if (const auto read = reduceMotionReader_())
            return *read;
    }
    return false;
}

void AppearanceSettings::setReduceMotionOverride(std::optional<bool> reduceMotion)
{
    reduceMotionOverride_ = reduceMotion;
    publish();
}

void AppearanceSettings::setDesktopReduceMotionReader(ReduceMotionReader reader)
{
    reduceMotionReader_ = std::move(reader);
    publish();
}

void AppearanceSettings::desktopSettingsChanged()
{
    publish();
}

void AppearanceSettings::publish()
{
    // Palette colours are resolved at every paint, so a repaint recolours all.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::allWidgets())
            widget->update();
    }
    emit changed();
}

// The nearest forced ancestor wins, starting with the widget itself, so a light panel inside a
// dark one stays light.
Appearance AppearanceSettings::appearanceOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant forced = w->property(ForcedAppearanceProperty);
        if (forced.isValid())
            return forced.toInt() == int(Appearance::Dark) ? Appearance::Dark : Appearance::Light;
    }
    return shared().appearance();
}

void AppearanceSettings::forceAppearance(QWidget* widget, Appearance appearance)
{
    widget->setProperty(ForcedAppearanceProperty, int(appearance));
    widget->update();
}

} // namespace quillmere
