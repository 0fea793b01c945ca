#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string>

class QPainter;

namespace quillmere {

// Application icons from desktop entries: the entry's Icon key, a theme name
// or an absolute file, drawn through the icon theme. Each entry is read once
// and each icon loaded once per name and size, so long lists scroll without
// touching the disk again. Main thread only.
class ApplicationIcons {
public:
    static ApplicationIcons& shared();

    // The Icon value of the desktop entry at `entryPath`; empty when it has none.
    QString iconName(const std::string& entryPath);
    // Null when neither the theme nor the file has the icon.
    QPixmap pixmap(const QString& iconName, int size, qreal devicePixelRatio);
    // The application's icon in the rectangle, or the neutral placeholder.
    void paint(QPainter& painter, const QRectF& rect, const std::string& entryPath);
    static void paintPlaceholder(QPainter& painter, const QRectF& rect);

    int entriesRead() const { return entriesRead_; }
    void clear();

private:
    QHash<QString, QString> namesByEntry_;
    QHash<QString, QPixmap> pixmaps_;
    int entriesRead_ = 0;
};

} // namespace quillmere
