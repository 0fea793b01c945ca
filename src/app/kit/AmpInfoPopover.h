#pragma once

#include <QWidget>

namespace quillmere {

// A pop-up rack section holding an explanation, always dark, that closes on
// a click outside or Escape. Placed by its owner (PopupPlacement).
class AmpInfoPopover : public QWidget {
    Q_OBJECT
public:
    AmpInfoPopover(const QString& title, const QString& number, QWidget* content, int width, QWidget* parent = nullptr);

signals:
    // It closed, by its owner or by a click outside.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;
};

} // namespace quillmere
