#pragma once

#include <QWidget>

class QLineEdit;

namespace quillmere {

class AmpPushButton;

// A search field on a dark well: a magnifying glass, the text and, while
// there is text, a clear button that Tab reaches too. Escape in a field with
// text clears it and goes no further; in an empty field it goes on to the
// window (which may close).
class AmpSearchField : public QWidget {
    Q_OBJECT
public:
    // `placeholder` shows in the empty field; assistive technologies read
    // the field as `name` and the clear button as `clearName`.
    AmpSearchField(const QString& placeholder, const QString& name, const QString& clearName,
                   QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    AmpPushButton* clearButton() const { return clear_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
    AmpPushButton* clear_;
};

} // namespace quillmere
