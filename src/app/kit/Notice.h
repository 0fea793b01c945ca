#pragma once

#include "Palette.h"

#include <QWidget>

namespace quillmere {

// A tinted box with a symbol, a title and a wrapping message; read as one element.
class Notice : public QWidget {
    Q_OBJECT
public:
    Notice(const QString& symbol, KitColor tint, const QString& title, const QString& message,
           QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString message() const { return message_; }
    void setContent(const QString& symbol, KitColor tint, const QString& title, const QString& message);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal messageHeight(qreal width) const;

    QString symbol_;
    KitColor tint_;
    QString title_;
    QString message_;
};

} // namespace quillmere
