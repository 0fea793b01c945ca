#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillmere {

class AmpPushButton;
class KitText;

// One hidden device as the line below the list shows it.
struct HiddenDeviceFacts {
    std::string uid;
    QString name;
    QString detail; // transport · state

    bool operator==(const HiddenDeviceFacts&) const = default;
};

// "Hidden devices (n)": a disclosure line that opens to show each one with its own name,
// and a "Show" button that gives it back its place in the list.
class HiddenDevicesToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit HiddenDevicesToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class HiddenDevicesView : public QWidget {
    Q_OBJECT
public:
    explicit HiddenDevicesView(QWidget* parent = nullptr);

    // Updates the rows in place, keyed by uid, in the list's order; hides itself while there are none.
    void setDevices(const std::vector<HiddenDeviceFacts>& devices);
    bool isExpanded() const;
    void setExpanded(bool expanded);

    QAbstractButton* toggle() const;
    AmpPushButton* showButton(const std::string& uid) const;

signals:
    void showRequested(const QString& uid);
    // Rows came or went, or the line opened or closed: the Tab order follows.
    void rowsChanged();

private:
    class Row;

    HiddenDevicesToggle* toggle_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    std::map<std::string, Row*> rows_;
    std::vector<std::string> order_;
};

} // namespace quillmere
