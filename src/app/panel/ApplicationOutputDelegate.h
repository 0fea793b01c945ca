#pragma once

#include "ApplicationOutputsModel.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;

namespace quillmere {

class AmpSelector;
class KitText;

// One application's row as drawn: icon, name, output selector and status
// line. The delegate lays one out per row it paints.
class ApplicationOutputRow : public QWidget {
public:
    explicit ApplicationOutputRow(QWidget* parent = nullptr);

    void setState(const ApplicationOutputState& state, const AmpChoices& choices);
    // Lays the row out at a size. Its texts hear of no resize while it is
    // hidden, so their heights for the width are set here.
    void layOut(QSize size);
    AmpSelector* selector() const { return selector_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Icon;
    class StatusLine;

    ApplicationOutputState state_;
    Icon* icon_;
    KitText* name_;
    AmpSelector* selector_;
    StatusLine* status_;
};

// Draws the application page's rows and opens a row's output list when its
// selector is clicked.
class ApplicationOutputDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int selectorWidth = 184;

    explicit ApplicationOutputDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the row's selector is, in the view's viewport.
    QRect selectorRect(const QModelIndex& index) const;
    // The row whose output list is open, drawn with its selector pressed.
    void setOpenRow(std::optional<int> row);

signals:
    void outputListRequested(const QModelIndex& index);

private:
    const ApplicationOutputsModel* model() const;
    // Lays the drawn row out for a row of the list at a size.
    ApplicationOutputRow& laidOut(const QModelIndex& index, QSize size) const;
    int rowHeight(const ApplicationOutputState& state, int width) const;

    QListView* view_;
    ApplicationOutputRow* row_;
    KitText* nameMeasure_;
    KitText* statusMeasure_;
    int selectorHeight_ = 0;
    std::optional<int> openRow_;
    struct Measured {
        ApplicationOutputState state;
        int width = -1;
        int height = 0;
    };
    mutable QHash<QString, Measured> measured_;
};

} // namespace quillmere
