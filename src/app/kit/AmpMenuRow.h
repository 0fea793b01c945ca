#pragma once

#include "AmpButtonBase.h"

#include <optional>

namespace quillmere {

// The look decisions of a list row.
namespace AmpMenuRowStyle {
// Whether the highlighted push-button face is drawn behind the label.
bool showsFace(bool selected, bool hovered, bool focused, bool keyboardFocused, bool pressed);
// Whether the brass edge is drawn.
bool showsEdge(bool focused, bool keyboardFocused);
} // namespace AmpMenuRowStyle

// A row of a selection list: a check mark, the title and an optional detail.
class AmpMenuRow : public AmpButtonBase {
    Q_OBJECT
public:
    AmpMenuRow(const QString& id, const QString& title, const std::optional<QString>& detail,
               QWidget* parent = nullptr);

    QString id() const { return id_; }
    QString detail() const { return detail_.value_or(QString()); }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isKeyboardFocused() const { return keyboardFocused_; }
    void setKeyboardFocused(bool focused);
    bool showsFace() const;
    bool showsEdge() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintButton(QPainter& painter) override;

private:
    qreal textColumnHeight(qreal width) const;

    QString id_;
    std::optional<QString> detail_;
    bool selected_ = false;
    bool keyboardFocused_ = false;
};

} // namespace quillmere
