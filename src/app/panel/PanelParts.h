#pragma once

#include "AmpPushButton.h"
#include "Palette.h"

#include <QFont>
#include <QScrollArea>
#include <QWidget>

#include <optional>

// Small pieces the panel's sections share.
namespace quillmere {

class KitText;

// A push button sized as the panel's Parts give it: its text in a font,
// padded left and right, at a height.
AmpPushButton* makeTextButton(const QString& text, const QFont& font, qreal horizontalPadding, int height,
                              QWidget* parent = nullptr);

// A rounded box filled with one colour and bordered inside with another;
// its children go in its layout.
class PanelBox : public QWidget {
    Q_OBJECT
public:
    PanelBox(KitColor fill, qreal radius, std::optional<KitColor> border = std::nullopt, qreal borderWidth = 1,
             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitColor fill_;
    qreal radius_;
    std::optional<KitColor> border_;
    qreal borderWidth_;
};

// One line of text whose digits all take the same width.
class TabularText : public QWidget {
    Q_OBJECT
public:
    TabularText(const QString& text, const QFont& font, KitColor color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    KitColor color_;
};

// Text wrapped onto at most a number of lines; what doesn't fit is cut in the
// middle or at the end with an ellipsis, so the whole name stays recognisable.
class TruncatingText : public QWidget {
    Q_OBJECT
public:
    enum class Truncation { Middle, Tail };

    TruncatingText(const QString& text, const QFont& font, KitColor color, int maximumLines, Truncation truncation,
                   QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The text as drawn at a width.
    QString fittedText(int width) const;
    static QString fitted(const QString& text, const QFont& font, qreal width, int maximumLines, Truncation truncation);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    QFont font_;
    KitColor color_;
    int maximumLines_;
    Truncation truncation_;
};

// A vertical scroll area whose height follows its content up to a maximum
// (0: no maximum), with thin indicators; its content is laid out at its width.
class PanelScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget* content, int maximumHeight = 0, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight(int width) const;

    int maximumContentHeight_;
};

// The thin scroll indicators of the panel's scrolling areas.
void stylePanelScrollBar(QScrollArea* area);

} // namespace quillmere
