#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// The program's two drawn icons: the application icon and the tray's status
// icon (an audio plug, with a pause mark while switching is paused). Both are
// vector drawings, rendered at whatever size is asked for.
namespace quillmere::QuillmereArtwork {

// Draws the application icon into rect (a 1024-unit design square scaled to it).
void drawApplicationIcon(QPainter& painter, const QRectF& rect);
// The application icon at any size, made once.
const QIcon& applicationIcon();
// The application icon as a square image of edge pixels.
QImage applicationIconImage(int edge);

// The status icon's size in points: 19 × 19 running, 27 × 19 paused.
QSizeF menuBarIconSize(bool paused);
// "Quillmere" running, "Quillmere — paused" paused.
QString menuBarIconDescription(bool paused);
// The status icon as a template: opaque black shapes on transparency, scale pixels per point.
QImage menuBarIcon(bool paused, qreal scale);
// The template filled with ink, as a tray shows it.
QImage inkedMenuBarIcon(bool paused, const QColor& ink, qreal scale);
// The status icon for a tray at the usual tray sizes.
QIcon trayIcon(bool paused, const QColor& ink);

// Dark ink on a light tray, light ink on a dark one.
QColor trayInk(bool trayIsDark);

} // namespace quillmere::QuillmereArtwork
