#pragma once

#include <QLineEdit>

namespace quillmere {

// A single-line text field on a dark well with a brass edge.
class AmpTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit AmpTextField(const QString& title, QWidget* parent = nullptr);

    QString title() const { return placeholderText(); }
    // Edge colour: full brass while the field has the keyboard focus.
    QColor edgeColor() const;

    QSize sizeHint() const override;

signals:
    // Return was pressed in the field.
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace quillmere
