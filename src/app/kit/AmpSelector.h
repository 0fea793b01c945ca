#pragma once

#include "AmpChoice.h"
#include "AmpPushButton.h"

#include <QPointer>

#include <optional>

namespace quillmere {

class AmpSelectionList;

// A drop-down: a push button showing the chosen option that opens a list of
// the options below itself.
class AmpSelector : public AmpPushButton {
    Q_OBJECT
public:
    AmpSelector(const QString& title, const QString& selection, const AmpChoices& options,
                const std::optional<QString>& displayTitle = std::nullopt, QWidget* parent = nullptr);

    QString title() const { return title_; }
    // The list's header and the name read to assistive technologies.
    void setTitle(const QString& title);
    QString selection() const { return selection_; }
    void setSelection(const QString& selection);
    AmpChoices options() const { return options_; }
    void setOptions(const AmpChoices& options);
    std::optional<QString> displayTitle() const { return displayTitle_; }
    void setDisplayTitle(const std::optional<QString>& displayTitle);

    // The text on the selector: the display title, else the chosen option's
    // title, else "Choose…".
    QString shownText() const;
    static QString shownText(const AmpChoices& options, const QString& selection,
                             const std::optional<QString>& displayTitle);

    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);
    // The list while it is open.
    AmpSelectionList* selectionList() const { return list_; }

    QSize sizeHint() const override;

signals:
    // A choice was made; written even when it equals the current selection.
    void selectionChosen(const QString& id);
    void selectionChanged(const QString& id);
    void openChanged(bool open);

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& color, bool isShadow) override;

private:
    void choose(const QString& id);

    QString title_;
    QString selection_;
    AmpChoices options_;
    std::optional<QString> displayTitle_;
    bool isOpen_ = false;
    QPointer<AmpSelectionList> list_;
};

} // namespace quillmere
