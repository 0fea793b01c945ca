/*
 * Draws application icons through two caches, from entry path to icon name and from name, size and
 * pixel ratio to pixmap. paint runs both lookups in turn and draws the placeholder when they yield
 * no picture. Failed lookups are cached like successful ones, so a missing icon costs one attempt
 * until clear is called.
 */
#include "ApplicationIcons.h"

#include "desktop/DesktopEntry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace quillmere {

ApplicationIcons& ApplicationIcons::shared()
{
    static ApplicationIcons icons;
    // A static initialiser runs once, so the cleanup is registered a single time however often
    // shared is called.
    static const bool releasedWithApplication = [] {
        // Pixmaps must go while the application object still exists.
        qAddPostRoutine([] { shared().clear(); });
        return true;
    }();
    Q_UNUSED(releasedWithApplication);
    return icons;
}

QString ApplicationIcons::iconName(const std::string& entryPath)
{
    const QString key = QString::fromStdString(entryPath);
    const auto found = namesByEntry_.constFind(key);
    // An entry cached with an empty name is found here too and is not read again.
    if (found != namesByEntry_.constEnd())
        return *found;
    QString name;
    if (!entryPath.empty()) {
        ++entriesRead_;
        // The locale is taken from the environment at the first read and kept for the rest of the
        // process.
        static const DesktopLocale locale = DesktopLocale::fromEnvironment();
        if (const auto entry = readDesktopEntryFile(entryPath, locale))
            name = QString::fromStdString(entry->icon);
    }
    namesByEntry_.insert(key, name);
    return name;
}

QPixmap ApplicationIcons::pixmap(const QString& iconName, int size, qreal devicePixelRatio)
{
    if (iconName.isEmpty())
        return {};
    // The ratio is part of the key because the same size needs more pixels on a denser screen:
    // folder@32x1 and folder@32x2 are separate pictures.
    const QString key =
        iconName + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(devicePixelRatio);
    const auto found = pixmaps_.constFind(key);
    if (found != pixmaps_.constEnd())
        return *found;
    QIcon icon;
    if (QFileInfo(iconName).isAbsolute()) {
        // Only image files: an entry may point anywhere.
        if (QFileInfo(iconName).isFile())
            icon = QIcon(iconName);
    } else {
        icon = QIcon::fromTheme(iconName);
    }
    QPixmap picture;
    if (!icon.isNull())
        picture = icon.pixmap(QSize(size, size), devicePixelRatio);
    pixmaps_.insert(key, picture);
    return picture;
}

void ApplicationIcons::paint(QPainter& painter, const QRectF& rect, const std::string& entryPath)
{
    // Only the width sets the requested size, rounded to a whole number, so 31.6 asks for 32.
    const QPixmap picture = pixmap(iconName(entryPath), qRound(rect.width()), painter.device()->devicePixelRatioF());
    if (picture.isNull()) {
        paintPlaceholder(painter, rect);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle covers the whole pixmap in its own pixels, so the picture is scaled to
    // fill the target even when the theme returned a smaller one.
    painter.drawPixmap(rect, picture, QRectF(picture.rect()));
    painter.restore();
}

void ApplicationIcons::paintPlaceholder(QPainter& painter, const QRectF& rect)
{
    // A neutral rounded tile with a small window outline.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // An inset of 6% on each side turns a 32-unit square into a tile of 28.16, with a corner
    // radius of about 6.2.
    const QRectF tile =
        rect.adjusted(rect.width() * 0.06, rect.height() * 0.06, -rect.width() * 0.06, -rect.height() * 0.06);
    const qreal radius = tile.width() * 0.22;
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor(0x8C8A84));
    fill.setColorAt(1, QColor(0x5E5C57));
    painter.setPen(QPen(QColor(0, 0, 0, 90), 0.8));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, radius, radius);
    const QRectF window =
        tile.adjusted(tile.width() * 0.24, tile.height() * 0.28, -tile.width() * 0.24, -tile.height() * 0.26);
    // The outline scales with the tile but is never thinner than 1: a tile of 28.16 gives about
    // 1.56, and one of 14.08 gives 1.
    painter.setPen(QPen(QColor(255, 255, 255, 170), qMax<qreal>(1, tile.width() / 18)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(window, 1.5, 1.5);
    painter.drawLine(QPointF(window.left(), window.top() + window.height() * 0.28),
                     QPointF(window.right(), window.top() + window.height() * 0.28));
    painter.restore();
}

// entriesRead_ is not reset, so it goes on counting reads across clears.
void ApplicationIcons::clear()
{
    namesByEntry_.clear();
    pixmaps_.clear();
}

} // namespace quillmere
