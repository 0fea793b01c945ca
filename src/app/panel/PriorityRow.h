#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <string>

class QAction;
class QMenu;

namespace quillmere {

class AmpPushButton;
class DeviceLamp;
class SpringValue;

// What a row shows, derived from one entry of the active list.
struct PriorityRowFacts {
    QString name;
    QString transportLabel;
    // "output" or "input", as the list says.
    QString kind = QStringLiteral("output");
    int index = 0; // zero-based
    int count = 1;
    bool connected = false;
    bool current = false;
    bool enabled = true;
    // The model refuses to change the output just now.
    bool outputBlocked = false;
    // The user gave the device a name; ownName is the device's.
    bool renamed = false;
    QString ownName;

    bool isFirst() const { return index == 0; }
    bool isLast() const { return index == count - 1; }
    // A click uses the device now.
    bool isClickable() const { return connected && !outputBlocked; }
    // "<name>, priority <n>"
    QString accessibleName() const;
    // Transport, state and exclusion, joined with ", ".
    QString accessibleValue() const;
    QString toolTip() const;
    // The one-line detail as plain text.
    QString detailText() const;

    bool operator==(const PriorityRowFacts&) const = default;
};

class PriorityRow;

// The main part of a row: rank, lamp, name and detail. A click uses the
// device now; a drag moves the row.
class PriorityRowLabel : public QWidget {
    Q_OBJECT
public:
    explicit PriorityRowLabel(PriorityRow* row);

    PriorityRow* row() const { return row_; }
    DeviceLamp* lamp() const { return lamp_; }
    const PriorityRowFacts& facts() const;
    void factsChanged();

    // Where the name editor goes, in the label's coordinates.
    QRect nameEditorRect() const;

    // Runs a named accessibility action ("Move up", "Move down", "Make first priority", press).
    void performAction(const QString& name);

    static constexpr qreal minimumDragDistance = 6;
    static const QString moveUpAction;
    static const QString moveDownAction;
    static const QString makeFirstAction;

signals:
    void activated();
    // Global pointer positions where the drag began and where it is now.
    void dragMoved(QPointF pressGlobal, QPointF global);
    void dragReleased(QPointF global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Beside the rank, whose width follows the list's length.
    void placeLamp();

    PriorityRow* row_;
    DeviceLamp* lamp_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressGlobal_;
};

// The "⋯" button that opens a row's menu.
class PriorityRowMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PriorityRowMenuButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Edits a row's name in place: Return keeps the text, Escape drops it;
// leaving it with Tab or a click keeps the text too.
class PriorityRowNameEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit PriorityRowNameEditor(QWidget* parent);
    static constexpr int editorHeight = 24;

signals:
    void finished(bool keep);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// One entry of the priority list, keyed by its UID for its whole life: the
// list moves, updates and removes it in place.
class PriorityRow : public QWidget {
    Q_OBJECT
public:
    PriorityRow(std::string uid, QWidget* clipFrame, QWidget* parent);

    const std::string& uid() const { return uid_; }
    const PriorityRowFacts& facts() const { return facts_; }
    void setFacts(const PriorityRowFacts& facts);

    // Height at a width: at least 56, more for a name on two lines.
    static int heightFor(const PriorityRowFacts& facts, int width);
    // heightFor() of this row, remembered until its facts change.
    int heightAt(int width) const;

    // Drag looks: lifted while dragged, washed while it is the drop target.
    void setLifted(bool lifted);
    bool isLifted() const { return lifted_; }
    void setDropHighlighted(bool highlighted, bool animated);
    bool isDropHighlighted() const { return dropHighlighted_; }

    // The row's place in its container; y moves with the row spring when animated.
    void place(int width, int height, qreal y, bool animated);
    qreal targetY() const;
    bool isMoving() const;

    PriorityRowLabel* label() const { return label_; }
    AmpPushButton* upButton() const { return up_; }
    AmpPushButton* downButton() const { return down_; }
    PriorityRowMenuButton* menuButton() const { return menuButton_; }
    // The row menu, brought up to date with the row.
    QMenu* menu();
    void showMenu();

    // The menu's items (the menu is built on first use).
    QAction* useNowAction();
    QAction* makeFirstAction();
    QAction* includeAction();
    QAction* forgetAction();
    QAction* renameAction();
    QAction* useOwnNameAction();
    QAction* hideAction();

    // The name editor over the name, focused with the name selected.
    void startRenaming();
    void stopRenaming();
    bool isRenaming() const;
    PriorityRowNameEditor* nameEditor() const { return nameEditor_; }

    // Asks the list for a change; the model does it.
    void requestUseNow() { emit useNowRequested(); }
    void requestMove(int offset) { emit moveRequested(offset); }
    void requestMakeFirst() { emit makeFirstRequested(); }

signals:
    void useNowRequested();
    void moveRequested(int offset);
    void makeFirstRequested();
    void enabledChangeRequested(bool enabled);
    void forgetRequested();
    // An empty name asks for the device's own name.
    void renameRequested(const QString& name);
    void hideRequested();
    void dragMoved(QPointF pressGlobal, QPointF global);
    void dragReleased(QPointF global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    void placeNameEditor();
    void ensureMenu();
    void updateMenu();
    void updateTexts();

    std::string uid_;
    PriorityRowFacts facts_;
    QPointer<QWidget> clipFrame_;
    PriorityRowLabel* label_;
    AmpPushButton* up_;
    AmpPushButton* down_;
    PriorityRowMenuButton* menuButton_;
    QMenu* menu_ = nullptr;
    QAction* useNow_ = nullptr;
    QAction* makeFirst_ = nullptr;
    QAction* include_ = nullptr;
    QAction* forgetSeparator_ = nullptr;
    QAction* forget_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* useOwnName_ = nullptr;
    QAction* hide_ = nullptr;
    PriorityRowNameEditor* nameEditor_ = nullptr;
    SpringValue* y_;
    SpringValue* highlight_;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
    bool hasFacts_ = false;
    bool lifted_ = false;
    bool dropHighlighted_ = false;
};

} // namespace quillmere
