#pragma once

#include "AmpChoice.h"

#include <QFrame>

#include <optional>

class QScrollArea;

namespace quillmere {

class AmpMenuKeyboardInput;
class AmpMenuRow;

// The pop-up list of a selector: a brass header and one row per choice, worked
// by pointer or keyboard. Always drawn dark. Closes when clicked outside. The
// keyboard highlight is the real keyboard focus.
class AmpSelectionList : public QFrame {
    Q_OBJECT
public:
    AmpSelectionList(const QString& title, const QString& selection, const AmpChoices& options,
                     QWidget* parent = nullptr);

    static constexpr int Width = 290;
    // Height of the scrolling area for a number of rows: 55 × n + 14, at most 320.
    static int scrollHeight(qsizetype optionCount);
    // The keyboard highlight after a step, or none when there is nothing to move to.
    static std::optional<QString> movedFocus(const AmpChoices& options, const std::optional<QString>& focused,
                                             int step);
    // The id a select chooses, or none when there is nothing to choose.
    static std::optional<QString> chosenID(const AmpChoices& options, const std::optional<QString>& focused);

    std::optional<QString> focusedID() const { return focusedID_; }
    void setFocusedID(const std::optional<QString>& id);
    void moveFocus(int step);
    void select();
    void cancel();

    const QList<AmpMenuRow*>& rows() const { return rows_; }
    AmpMenuRow* row(const QString& id) const;
    QScrollArea* scrollArea() const { return scrollArea_; }
    AmpMenuKeyboardInput* keyboardInput() const { return keyboardInput_; }
    QString title() const { return title_; }

signals:
    // A row was clicked, or Return, Enter or Space pressed on the highlighted row.
    void chosen(const QString& id);
    // Escape was pressed.
    void cancelled();
    // The list went away without a choice or after one (outside click included).
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centreOnSelection();
    // Keyboard focus goes to the highlighted row, so assistive technologies
    // announce it; to the key catcher when no row is highlighted.
    void focusHighlightedRow();

    QString title_;
    QString selection_;
    AmpChoices options_;
    std::optional<QString> focusedID_;
    QList<AmpMenuRow*> rows_;
    QScrollArea* scrollArea_;
    AmpMenuKeyboardInput* keyboardInput_;
};

} // namespace quillmere
