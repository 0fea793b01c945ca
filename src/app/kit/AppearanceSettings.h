#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace quillmere {

enum class Appearance { Light, Dark };

// Light/dark appearance and reduce motion for every kit component. Each value
// is the override when one is set, else what the desktop reader reports, else
// a fallback (appearance from the application palette, motion on). The app
// shell installs desktop readers (portal, GNOME or KDE settings) and calls
// desktopSettingsChanged() when the desktop reports a change.
class AppearanceSettings : public QObject {
    Q_OBJECT
public:
    using AppearanceReader = std::function<std::optional<Appearance>()>;
    using ReduceMotionReader = std::function<std::optional<bool>()>;

    static AppearanceSettings& shared();

    Appearance appearance() const;
    void setAppearanceOverride(std::optional<Appearance> appearance);
    std::optional<Appearance> appearanceOverride() const { return appearanceOverride_; }
    void setDesktopAppearanceReader(AppearanceReader reader);

    bool reduceMotion() const;
    void setReduceMotionOverride(std::optional<bool> reduceMotion);
    std::optional<bool> reduceMotionOverride() const { return reduceMotionOverride_; }
    void setDesktopReduceMotionReader(ReduceMotionReader reader);

    // Re-reads the desktop and redraws every widget.
    void desktopSettingsChanged();

    // The appearance a widget is drawn in: a fixed appearance set on it or an
    // ancestor with forceAppearance() wins over the shared one.
    static Appearance appearanceOf(const QWidget* widget);
    static void forceAppearance(QWidget* widget, Appearance appearance);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceSettings() = default;
    void publish();

    std::optional<Appearance> appearanceOverride_;
    std::optional<bool> reduceMotionOverride_;
    AppearanceReader appearanceReader_;
    ReduceMotionReader reduceMotionReader_;
};

} // namespace quillmere
