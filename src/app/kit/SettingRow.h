#pragma once

#include <QWidget>

namespace quillmere {

class AmpToggle;
class KitText;

// A titled, captioned setting with a lever switch at its right.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString& title, const QString& caption, QWidget* parent = nullptr);

    bool isOn() const;
    // Sets the switch without emitting toggled by the user.
    void setOn(bool on);
    AmpToggle* toggle() const { return toggle_; }
    QString caption() const;
    // The caption under the title, also the switch's tooltip.
    void setCaption(const QString& caption);

signals:
    // The user flipped the switch.
    void toggled(bool on);

private:
    KitText* title_;
    KitText* caption_;
    AmpToggle* toggle_;
};

} // namespace quillmere
