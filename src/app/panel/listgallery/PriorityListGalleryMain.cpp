// Renders the priority list in the states worth looking at, in the light and
// the dark appearance, to PNG files.
//
//   quillmere_priority_list_gallery [output-folder]     (default ./priority-list-gallery)

#include "panel/PriorityListView.h"
#include "panel/PriorityRow.h"
#include "panel/listgallery/ListSamples.h"

#include "AppearanceSettings.h"
#include "Palette.h"

#include "GalleryOutput.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QVBoxLayout>

#include <functional>

using namespace quillmere;
using namespace quillmere::samples;

namespace {

// The list on the panel's canvas, at the panel's content width.
class Host : public QWidget {
public:
    // The side margins leave 408 - 16 - 16 = 376 pixels for the list. The width is fixed here and
    // settle() asks for heights at the same 408, so the two numbers must change together.
    Host()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 16);
        setFixedWidth(408);
    }

protected:
    // The canvas colour is looked up at each paint rather than stored, so a host takes the
    // appearance in force when it is drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas(this));
    }
};

// Shows the host and brings it to the height its content needs at full width. The layout must
// already hold the view, since the height comes from it.
void settle(Host& host)
{
    host.show();
    // A resize can post further layout events that change the wanted height, so events are handled
    // and the height asked for again, three times over.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        host.resize(408, host.layout()->totalHeightForWidth(408));
    }
    // Pictured at rest: no control shows keyboard focus.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // Handles what the last resize and the lost focus have posted, before the caller grabs the
    // picture.
    QApplication::processEvents();
}

// Delivers the event directly, so the widget has handled it when this returns. The global position
// is worked out from the local one, which keeps the two in agreement for handlers that read
// either.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// `render` is called once for each appearance and builds its widgets then, so a picture must not
// be rendered before its appearance is set.
struct Picture {
    QString name;
    std::function<QImage()> render;
};

// Draws one list, after `stage` has acted on it if one is given. The list is taken by value: the
// view refers to its model, and a parameter outlives the local host that owns the view.
QImage renderList(SampleList list, bool routing, const std::function<void(PriorityListView&, Host&)>& stage = {})
{
    Host host;
    auto* view = new PriorityListView(*list.model, routing, &host);
    host.layout()->addWidget(view);
    settle(host);
    QImage image = host.grab().toImage();
    if (stage) {
        // The stage runs on a settled, visible list because it needs final row positions and
        // scroll ranges. Whatever it leaves open or half done is what the second grab shows.
        stage(*view, host);
        QApplication::processEvents();
        image = host.grab().toImage();
        // A popup menu is a window of its own: draw it where it opened.
        for (QMenu* menu : view->findChildren<QMenu*>()) {
            if (!menu->isVisible())
                continue;
            // A popup's position is in screen coordinates, so it is brought into the host's before
            // drawing.
            const QPoint at = host.mapFromGlobal(menu->pos());
            // Image sizes are in device pixels, menu positions in logical ones. At a ratio of 2, a
            // menu at y 300 that is 120 high needs (300 + 120 + 8) * 2 = 856 rows; a taller image
            // keeps its own height.
            QImage framed(image.width(),
                          std::max(image.height(), int((at.y() + menu->height() + 8) * image.devicePixelRatio())),
                          image.format());
            // Must precede the painter, which then works in logical coordinates and puts both the
            // list and the menu at the right scale.
            framed.setDevicePixelRatio(image.devicePixelRatio());
            framed.fill(Palette::canvas(&host));
            QPainter painter(&framed);
            painter.drawImage(QPoint(0, 0), image);
            painter.drawPixmap(at, menu->grab());
            painter.end();
            image = framed;
            menu->hide();
        }
    }
    return image;
}

// The output is on index 1, the Scarlett, which gets hardware id 11. Indexes 4, 5 and 7 are
// offline, and index 6 is connected but excluded, so five devices are plugged in.
SampleList eightDevices()
{
    return makeSampleList({{"WH-1000XM4", DeviceTransport::bluetooth, true, true},
                           {"Scarlett 2i2 USB", DeviceTransport::usb, true, true},
                           {"LG UltraFine HDMI / DisplayPort 2", DeviceTransport::display, true, true},
                           {"Built-in Audio Analog Stereo", DeviceTransport::builtIn, true, true},
                           {"Living Room Speaker", DeviceTransport::airPlay, false, true},
                           {"Jabra Evolve2 65 Wireless Headset with a name much too long for two lines of the list",
                            DeviceTransport::bluetooth, false, true},
                           {"Loopback Sink", DeviceTransport::virtual_, true, false},
                           {"Conference Room Display", DeviceTransport::display, false, true}},
                          1);
}

// Each entry builds its own sample list inside the lambda, so scrolling, dragging or opening a
// menu in one picture leaves no trace in the next.
std::vector<Picture> pictures()
{
    return {
        {QStringLiteral("three-devices"),
         [] {
             return renderList(makeSampleList({{"WH-1000XM4", DeviceTransport::bluetooth, true, true},
                                               {"Scarlett 2i2 USB", DeviceTransport::usb, false, true},
                                               {"Built-in Audio Analog Stereo", DeviceTransport::builtIn, true, true}}),
                               true);
         }},
        {QStringLiteral("eight-devices-scrolling"), [] { return renderList(eightDevices(), true); }},
        {QStringLiteral("eight-devices-scrolled-down"),
         [] {
             return renderList(eightDevices(), true, [](PriorityListView& view, Host&) {
                 QScrollBar* bar = view.scrollArea()->verticalScrollBar();
                 // The maximum is known only once the list has been laid out, which renderList()
                 // has done by now.
                 bar->setValue(bar->maximum());
             });
         }},
        {QStringLiteral("drag-a-over-c"),
         [] {
             return renderList(makeSampleList(lettered(4)), true, [](PriorityListView& view, Host&) {
                 PriorityRow* a = view.row(SampleList::uidOf(0));
                 PriorityRow* c = view.row(SampleList::uidOf(2));
                 QWidget* label = a->label();
                 const QPointF press(60, label->height() / 2.0);
                 const QPointF pressGlobal = label->mapToGlobal(press);
                 // Six pixels below the middle of row C, so the pointer ends in that row's lower
                 // half.
                 const QPointF overC = c->mapToGlobal(QPointF(70, c->height() / 2.0 + 6));
                 sendMouse(label, QEvent::MouseButtonPress, press, Qt::LeftButton);
                 // One move half way and one at the end: from y 20 to y 140 they fall at 80 and
                 // 140. No release follows, so the drag is still under way when the picture is
                 // taken.
                 for (const qreal step : {0.5, 1.0}) {
                     const QPointF global = pressGlobal + (overC - pressGlobal) * step;
                     // Mapped afresh for each move, so the local point stays right even if the
                     // label has shifted with its row since the press.
                     sendMouse(label, QEvent::MouseMove, label->mapFromGlobal(global), Qt::LeftButton);
                 }
             });
         }},
        {QStringLiteral("offline-excluded-menu"),
         [] {
             // Row 1 is both unplugged and excluded. showMenu() has to return with the menu still
             // open, as renderList() looks for visible menus afterwards.
             return renderList(makeSampleList({{"WH-1000XM4", DeviceTransport::bluetooth, true, true},
                                               {"Scarlett 2i2 USB", DeviceTransport::usb, false, false},
                                               {"Built-in Audio Analog Stereo", DeviceTransport::builtIn, true, true}}),
                               true, [](PriorityListView& view, Host&) { view.row(SampleList::uidOf(1))->showMenu(); });
         }},
        {QStringLiteral("empty"), [] { return renderList(makeSampleList({}), true); }},
        {QStringLiteral("waiting-notice"),
         [] {
             // With no current index there is no default output, and the one connected device is
             // excluded.
             return renderList(makeSampleList({{"Scarlett 2i2 USB", DeviceTransport::usb, false, true},
                                               {"Built-in Audio Analog Stereo", DeviceTransport::builtIn, true, false}},
                                              std::nullopt),
                               false);
         }},
    };
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which reads its platform and scaling settings while it is
    // constructed.
    gallery::renderOffscreen(2);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto madeFolder = gallery::outputFolder(arguments, QStringLiteral("priority-list-gallery"));
    if (!madeFolder)
        return 1;
    const QDir folder = *madeFolder;
    AppearanceSettings::shared().setReduceMotionOverride(true);
    int written = 0;
    for (const auto& [appearance, name] :
         {std::pair{Appearance::Light, QStringLiteral("light")}, std::pair{Appearance::Dark, QStringLiteral("dark")}}) {
        // Set before pictures() renders anything, so each host is built and painted under this
        // appearance.
        AppearanceSettings::shared().setAppearanceOverride(appearance);
        for (const Picture& picture : pictures()) {
            // File names join appearance and picture, as in light-empty.png; seven pictures in two
            // appearances make fourteen files. The first failed save ends the run with status 1
            // and leaves the earlier files in place.
            if (!picture.render().save(
                    folder.filePath(name + QLatin1Char('-') + picture.name + QStringLiteral(".png")))) {
                QTextStream(stderr) << "Couldn't write a picture into " << folder.path() << ".\n";
                return 1;
            }
            ++written;
        }
    }
    QTextStream(stdout) << "Wrote " << written << " pictures to " << folder.absolutePath() << ".\n";
    return 0;
}
