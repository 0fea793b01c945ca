// Renders every component of the kit in each of its states, in the light and
// the dark appearance, to PNG files for side-by-side review.
//
//   quillmere_kit_gallery [output-folder]     (default ./gallery)

#include "AmpLampButton.h"
#include "AmpPushButton.h"
#include "AmpRackSection.h"
#include "AmpSegmentButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpTextField.h"
#include "AmpToggle.h"
#include "AmpToggleHardware.h"
#include "AppearanceSettings.h"
#include "FooterLabelStyle.h"
#include "KitFonts.h"
#include "KitText.h"
#include "Lamps.h"
#include "Notice.h"
#include "Palette.h"
#include "SectionLabel.h"
#include "SettingRow.h"
#include "Surfaces.h"

#include "GalleryOutput.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace quillmere;

namespace {

// What Host paints behind a component. Each value has its own case in Host::paintEvent(), so a new
// one needs a case there as well.
enum class Backing { Canvas, Surface, Tolex, Plate, Brass };

// A top-level window holding one component on a backing, as the app would.
class Host : public QWidget {
public:
    explicit Host(Backing backing)
        : backing_(backing)
    {
        setAttribute(Qt::WA_DontShowOnScreen, false);
        auto* layout = new QHBoxLayout(this);
        // The margins let the backing show around the component in the grabbed picture.
        layout->setContentsMargins(14, 12, 14, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        switch (backing_) {
        case Backing::Canvas:
            painter.fillRect(rect(), Palette::canvas(this));
            break;
        case Backing::Surface:
            painter.fillRect(rect(), Palette::surface(this));
            break;
        case Backing::Tolex:
            // Tolex and brass come from the kit's own static paint functions, so these backings
            // follow any change made there.
            AmpTolex::paint(painter, rect());
            break;
        case Backing::Plate: {
            // The gradient runs over the window's current height, so both end colours show however
            // tall the component makes the window.
            QLinearGradient plate(0, 0, 0, height());
            plate.setColorAt(0, QColor(Palette::plateTop));
            plate.setColorAt(1, QColor(Palette::plateBottom));
            painter.fillRect(rect(), plate);
            break;
        }
        case Backing::Brass:
            AmpBrassSurface::paint(painter, rect());
            break;
        }
    }

private:
    Backing backing_;
};

// A finished picture and its caption. The pixmap is a copy of the window's look, so the component
// may be gone by the time Sheet::save() runs.
struct Cell {
    QString caption;
    QPixmap picture;
};

// Collects captioned pictures under one name and lays them out in a single PNG. Components exist
// only while add() runs; save() works from the stored pictures and changes nothing in the sheet.
class Sheet {
public:
    explicit Sheet(QString name)
        : name_(std::move(name))
    {
    }

    // Builds the component in a window of its own, brings it into the state,
    // and keeps a picture of the window.
    void add(const QString& caption, Backing backing, const std::function<QWidget*()>& make,
             const std::function<void(QWidget*)>& state = {}, QSize size = {})
    {
        // The host lives on the stack and becomes the component's parent through the layout, so
        // the component is deleted when add() returns. make() must therefore return a fresh widget
        // from new, and no one may keep a pointer to it.
        Host host(backing);
        QWidget* component = make();
        host.layout()->addWidget(component);
        // A default QSize is invalid and leaves the component at its own size. A given size has to
        // be set before adjustSize(), which fits the window around it.
        if (size.isValid())
            component->setFixedSize(size);
        host.adjustSize();
        host.show();
        // A widget gets the keyboard focus only while its window is active, so the focus states
        // depend on this. Processing events then lets showing, layout and activation finish.
        host.activateWindow();
        QApplication::setActiveWindow(&host);
        QApplication::processEvents();
        // Wrapping text: the window takes the height its width needs.
        if (host.layout()->hasHeightForWidth())
            host.resize(host.width(), host.layout()->totalHeightForWidth(host.width()));
        // Lets the resize take effect before the focus is cleared and the state is applied.
        QApplication::processEvents();
        // Activation hands the focus to the first control; only focus cells keep it.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        // Has to come after the focus is cleared, or a state that sets the focus would be undone
        // at once.
        if (state)
            state(component);
        QApplication::processEvents();
        // Grabbed while the window is still shown, before hiding can end the hover or focus.
        cells_.push_back({caption, host.grab()});
        host.hide();
    }

    // For pictures made without a Host: those drawn by static paint functions and those of lists
    // shown as windows of their own.
    void addPicture(const QString& caption, const QPixmap& picture) { cells_.push_back({caption, picture}); }

    // Works in two passes. The first places the pictures in rows and so finds the height; the
    // second makes an image of that height and paints into it. Returns false when the file can't
    // be written.
    bool save(const QDir& folder, const QString& appearance) const
    {
        constexpr int gap = 16;
        constexpr int captionHeight = 18;
        constexpr int width = 1000;
        int x = gap;
        // The title occupies 8 to 30, so the first row starts below it at 16 + 26 = 42.
        int y = gap + 26;
        int rowHeight = 0;
        // Points into cells_, which must not change while the placed list is in use.
        struct Placed {
            QPoint at;
            const Cell* cell;
        };
        std::vector<Placed> placed;
        for (const Cell& cell : cells_) {
            const QSize size = cell.picture.deviceIndependentSize().toSize();
            // Wraps when the picture would pass 1000 - 16 = 984: at x = 700 one 300 wide would end
            // at 1000, so it moves to the next row. At the start of a row it never wraps, since a
            // picture too wide for the sheet would gain nothing from another row.
            if (x + size.width() > width - gap && x > gap) {
                x = gap;
                // A row takes its tallest picture, the caption and a gap: with pictures up to 60
                // high the next row starts 60 + 18 + 16 = 94 lower.
                y += rowHeight + captionHeight + gap;
                rowHeight = 0;
            }
            placed.push_back({QPoint(x, y), &cell});
            // A narrow picture still takes 90, to leave room for its caption: a lamp picture 50
            // wide moves x on by 106.
            x += qMax(size.width(), 90) + gap;
            rowHeight = qMax(rowHeight, size.height());
        }
        // The loop adds a row's height only when it wraps, so the last row is added here.
        const int height = y + rowHeight + captionHeight + gap;
        const qreal ratio = qApp->devicePixelRatio();
        // The layout is in logical units and the image in device pixels: with a ratio of 2 it is
        // 2000 pixels wide, and the painter still works in a width of 1000.
        QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // The appearance text does two jobs: "dark" picks the dark page and ink, any other text
        // the light ones, and it also begins the file name.
        const bool dark = appearance == QLatin1String("dark");
        image.fill(dark ? QColor(0x0E0F0D) : QColor(0xD9D3C7));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(dark ? QColor(0xF1ECE1) : QColor(0x1F201C));
        painter.setFont(KitFonts::system(14, QFont::DemiBold));
        painter.drawText(QRect(gap, 8, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         name_ + QStringLiteral(" · ") + appearance);
        painter.setFont(KitFonts::system(10));
        for (const Placed& item : placed) {
            painter.drawPixmap(item.at, item.cell->picture);
            const QSize size = item.cell->picture.deviceIndependentSize().toSize();
            // The caption starts 2 below the picture and stops 2 short of the next cell: under a
            // picture 50 wide it has 90 + 16 - 2 = 104.
            painter.drawText(
                QRect(item.at.x(), item.at.y() + size.height() + 2, qMax(size.width(), 90) + gap - 2, captionHeight),
                Qt::AlignLeft | Qt::AlignTop, item.cell->caption);
        }
        painter.end();
        // The sheet "lamps" in the dark appearance becomes dark-lamps.png. Sheet names must
        // differ, or a later sheet would replace an earlier one.
        return image.save(folder.filePath(appearance + QLatin1Char('-') + name_ + QStringLiteral(".png")));
    }

private:
    QString name_;
    std::vector<Cell> cells_;
};

// Sends the enter event straight to the widget, so no real pointer has to move. sendEvent()
// delivers before it returns, which is why the event can live on the stack.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// The Tab reason tells the control that the focus came from the keyboard, for controls that treat
// this differently from a click.
void focus(QWidget* widget)
{
    widget->setFocus(Qt::TabFocusReason);
}

// setDown() gives the pressed look without emitting a click, so no action runs. The cast isn't
// checked: the widget must derive from QAbstractButton.
void press(QWidget* widget)
{
    static_cast<QAbstractButton*>(widget)->setDown(true);
}

// Puts a shown button or switch into the hovered, pressed and focused states asked for.
std::function<void(QWidget*)> interaction(bool hovered, bool pressed, bool focused)
{
    // The flags are captured by value because the returned function runs later, inside
    // Sheet::add(), once the window is up.
    return [=](QWidget* widget) {
        if (hovered)
            hover(widget);
        if (pressed)
            press(widget);
        if (focused)
            focus(widget);
    };
}

// Makes the given number of choices with ids from device-0 upwards. The names start again after
// the eighth, but the ids stay distinct. A count of zero gives an empty list.
AmpChoices sampleChoices(int count)
{
    static const QStringList names{QStringLiteral("Studio Monitors"),   QStringLiteral("USB Headset"),
                                   QStringLiteral("Built-in Speakers"), QStringLiteral("HDMI Display"),
                                   QStringLiteral("Bluetooth Speaker"), QStringLiteral("Line Out"),
                                   QStringLiteral("Dock Audio"),        QStringLiteral("Virtual Sink")};
    AmpChoices choices;
    for (int i = 0; i < count; ++i) {
        AmpChoice choice{QStringLiteral("device-%1").arg(i), names[i % names.size()], std::nullopt};
        // Each second choice gets a detail line, so a list shows both kinds: of three choices only
        // device-1 has one.
        if (i % 2 == 1)
            choice.detail = QStringLiteral("Connected · USB");
        choices.append(choice);
    }
    return choices;
}

// Shows the list as a window of its own, applies the state between two rounds of events, and
// returns a picture of it. The list stays the caller's, who must delete it.
QPixmap grabList(AmpSelectionList* list, const std::function<void(AmpSelectionList*)>& state = {})
{
    list->show();
    QApplication::processEvents();
    if (state)
        state(list);
    QApplication::processEvents();
    QPixmap picture = list->grab();
    list->hide();
    return picture;
}

// Builds each component and takes its picture on the spot, so the sheets show the appearance in
// force during this call. main() calls it again for each appearance. Each sheet is moved into the
// result once it is complete and must not be used after that.
std::vector<Sheet> buildSheets()
{
    std::vector<Sheet> sheets;

    Sheet surfaces(QStringLiteral("surfaces"));
    // The empty braces stand for no state; they are needed to reach the size argument after it.
    surfaces.add(QStringLiteral("AmpTolex 408 × 160"), Backing::Canvas, [] { return new AmpTolex; }, {}, {408, 160});
    surfaces.add(QStringLiteral("AmpBrassSurface 300 × 60"), Backing::Canvas, [] { return new AmpBrassSurface; }, {},
                 {300, 60});
    surfaces.add(QStringLiteral("AmpGrilleSurface 300 × 60"), Backing::Canvas, [] { return new AmpGrilleSurface; }, {},
                 {300, 60});
    surfaces.add(QStringLiteral("AmpPanelScrew"), Backing::Brass, [] { return new AmpPanelScrew; });
    surfaces.add(QStringLiteral("AmpPanelScrew on plate"), Backing::Plate, [] { return new AmpPanelScrew; });
    sheets.push_back(std::move(surfaces));

    Sheet lamps(QStringLiteral("lamps"));
    for (bool on : {true, false}) {
        // The flag is captured by value, so the maker doesn't depend on the loop variable.
        lamps.add(on ? QStringLiteral("AmpPilotLamp on") : QStringLiteral("AmpPilotLamp off"), Backing::Plate, [on] {
            auto* lamp =
                new AmpPilotLamp(QStringLiteral("Automatic switching"), QStringLiteral("AUTO"), QStringLiteral("HOLD"));
            lamp->setOn(on);
            return lamp;
        });
    }
    struct LampState {
        const char* caption;
        bool current, connected, hovered;
    };
    // Covers the three pairs of current and connected used here, each without and with the hover.
    // A lamp that is current but not connected isn't pictured.
    for (const LampState& s :
         {LampState{"DeviceLamp current", true, true, false}, LampState{"current, hovered", true, true, true},
          LampState{"connected", false, true, false}, LampState{"connected, hovered", false, true, true},
          LampState{"disconnected", false, false, false}, LampState{"disconnected, hovered", false, false, true}}) {
        lamps.add(
            QString::fromLatin1(s.caption), Backing::Surface,
            [s] {
                auto* lamp = new DeviceLamp;
                lamp->setState(s.current, s.connected);
                return lamp;
            },
            [s](QWidget* w) {
                // Applied to the shown lamp and not in the maker, which runs before the window is
                // up.
                if (s.hovered)
                    hover(w);
            });
    }
    // The number encodes the look: 2 and above is pressed, odd is hovered. State 3 passes 1 and 1
    // and takes the caption "pressed, hovered", so the captions must keep this order.
    for (int state = 0; state < 4; ++state) {
        static const char* captions[] = {"AmpIncandescentLamp", "hovered", "pressed", "pressed, hovered"};
        // This lamp is drawn by a static paint function, so there is no window to grab. The ratio
        // has to be set by hand: at 2 the pixmap has 100 by 100 pixels but is painted in units of
        // 50 by 50.
        QPixmap picture(QSize(50, 50) * qApp->devicePixelRatio());
        picture.setDevicePixelRatio(qApp->devicePixelRatio());
        // A new pixmap holds undefined pixels, so it is filled before anything is painted on it.
        picture.fill(QColor(0xB48841));
        QPainter painter(&picture);
        AmpBrassSurface::paint(painter, QRectF(0, 0, 50, 50));
        AmpIncandescentLamp::paint(painter, QPointF(25, 25), state >= 2 ? 1 : 0, state % 2 == 1 ? 1 : 0);
        // Painting has to end before the pixmap is copied into the sheet.
        painter.end();
        lamps.addPicture(QString::fromLatin1(captions[state]), picture);
    }
    sheets.push_back(std::move(lamps));

    Sheet buttons(QStringLiteral("buttons"));
    // The tables fill these fields by position: "focused" with false, false, false, true, true is
    // not selected, hovered or pressed, but focused and enabled. A new flag in the middle would
    // shift the meaning of all the rows.
    struct ButtonState {
        const char* caption;
        bool selected, hovered, pressed, focused, enabled;
    };
    const std::vector<ButtonState> buttonStates{
        {"AmpPushButton", false, false, false, false, true},   {"hovered", false, true, false, false, true},
        {"pressed", false, false, true, false, true},          {"selected", true, false, false, false, true},
        {"selected, pressed", true, false, true, false, true}, {"focused", false, false, false, true, true},
        {"disabled", false, false, false, false, false},       {"disabled, hovered", false, true, false, false, false}};
    for (const ButtonState& s : buttonStates) {
        buttons.add(
            QString::fromLatin1(s.caption), Backing::Tolex,
            [s] {
                auto* button = new AmpPushButton;
                button->setActionLabel({QStringLiteral("Create from current"), QStringLiteral("plus")});
                // Selection and enabling are plain properties and can be set before the window
                // shows; hover, press and focus follow through interaction() afterwards.
                button->setSelected(s.selected);
                button->setEnabled(s.enabled);
                return button;
            },
            interaction(s.hovered, s.pressed, s.focused));
    }
    buttons.add(QStringLiteral("symbol button"), Backing::Tolex, [] {
        auto* button = new AmpPushButton;
        button->setSymbol(QStringLiteral("gearshape"), 11, QFont::Medium);
        // Fixed in the maker instead of through the size argument of add(). Both take effect
        // before the window fits itself to the component.
        button->setFixedSize(32, 36);
        return button;
    });
    buttons.add(QStringLiteral("symbol button selected"), Backing::Tolex, [] {
        auto* button = new AmpPushButton;
        button->setSymbol(QStringLiteral("gearshape"), 11, QFont::Medium);
        button->setSelected(true);
        button->setFixedSize(32, 36);
        return button;
    });
    buttons.add(QStringLiteral("text button"), Backing::Tolex,
                [] { return new AmpPushButton(QStringLiteral("Cancel")); });

    // The selected flag is false in each of these rows, and the maker doesn't read it.
    for (const ButtonState& s : std::vector<ButtonState>{{"AmpLampButton", false, false, false, false, true},
                                                         {"hovered", false, true, false, false, true},
                                                         {"pressed", false, false, true, false, true},
                                                         {"focused", false, false, false, true, true},
                                                         {"disabled", false, false, false, false, false}}) {
        buttons.add(
            QString::fromLatin1(s.caption), Backing::Brass,
            [s] {
                auto* button = new AmpLampButton(QStringLiteral("Quit"));
                button->setEnabled(s.enabled);
                return button;
            },
            interaction(s.hovered, s.pressed, s.focused));
    }
    // Here the selected flag is used but the enabled one isn't: it is true in each row, so a
    // disabled row would also need a setEnabled() call in the maker.
    for (const ButtonState& s : std::vector<ButtonState>{{"AmpSegmentButton selected", true, false, false, false, true},
                                                         {"unselected", false, false, false, false, true},
                                                         {"hovered", false, true, false, false, true},
                                                         {"pressed", false, false, true, false, true},
                                                         {"focused", false, false, false, true, true},
                                                         {"selected, focused", true, false, false, true, true}}) {
        buttons.add(
            QString::fromLatin1(s.caption), Backing::Plate,
            [s] {
                auto* segment = new AmpSegmentButton(QStringLiteral("OUTPUT"));
                segment->setSelected(s.selected);
                segment->setFixedSize(110, 30);
                return segment;
            },
            interaction(s.hovered, s.pressed, s.focused));
    }
    sheets.push_back(std::move(buttons));

    Sheet switches(QStringLiteral("switches"));
    // Filled by position like ButtonState, with on in the place of selected.
    struct SwitchState {
        const char* caption;
        bool on, hovered, pressed, focused, enabled;
    };
    for (const SwitchState& s : std::vector<SwitchState>{{"AmpToggle on", true, false, false, false, true},
                                                         {"off", false, false, false, false, true},
                                                         {"on, hovered", true, true, false, false, true},
                                                         {"off, pressed", false, false, true, false, true},
                                                         {"on, focused", true, false, false, true, true},
                                                         {"on, disabled", true, false, false, false, false},
                                                         {"off, disabled", false, false, false, false, false}}) {
        // Each state is shown on both backings under the same caption, so the seven rows give
        // fourteen cells in neighbouring pairs.
        for (Backing backing : {Backing::Canvas, Backing::Surface}) {
            switches.add(
                QString::fromLatin1(s.caption), backing,
                [s] {
                    auto* toggle = new AmpToggle(QStringLiteral("Sound effects follow"));
                    toggle->setChecked(s.on);
                    toggle->setEnabled(s.enabled);
                    return toggle;
                },
                interaction(s.hovered, s.pressed, s.focused));
        }
    }
    {
        // The hardware is drawn by a static paint function, so it gets a pixmap of its own, sized
        // by the device ratio like the lamp pictures.
        QPixmap picture(QSize(160, 64) * qApp->devicePixelRatio());
        picture.setDevicePixelRatio(qApp->devicePixelRatio());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.fillRect(QRectF(0, 0, 160, 64), QColor(0x22241F));
        // Three levers side by side: i = 2 gives x = 108 and a travel of -12 + 24 = 12. The last
        // one ends at 108 + 44 = 152, inside the width of 160.
        for (int i = 0; i < 3; ++i)
            AmpToggleHardware::paint(painter, QRectF(8 + 50.0 * i, 11, 44, 42), -12 + 12.0 * i);
        painter.end();
        switches.addPicture(QStringLiteral("lever travel −12, 0, +12"), picture);
    }
    for (const SwitchState& s : std::vector<SwitchState>{{"AmpCompactToggle on", true, false, false, false, true},
                                                         {"off", false, false, false, false, true},
                                                         {"focused", true, false, false, true, true},
                                                         {"disabled", true, false, false, false, false}}) {
        switches.add(
            QString::fromLatin1(s.caption), Backing::Surface,
            [s] {
                auto* toggle = new AmpCompactToggle(QStringLiteral("App routing"));
                toggle->setChecked(s.on);
                toggle->setEnabled(s.enabled);
                toggle->setFixedWidth(220);
                return toggle;
            },
            [s](QWidget* w) {
                // Hover and press are off in each of these rows, so the focus is the only state to
                // apply.
                if (s.focused)
                    focus(w);
            });
    }
    sheets.push_back(std::move(switches));

    Sheet small(QStringLiteral("rows-and-notices"));
    small.add(QStringLiteral("SectionLabel"), Backing::Canvas,
              [] { return new SectionLabel(QStringLiteral("Priority")); });
    for (bool on : {true, false}) {
        small.add(on ? QStringLiteral("SettingRow on") : QStringLiteral("SettingRow off"), Backing::Surface, [on] {
            auto* row = new SettingRow(QStringLiteral("System sounds follow"),
                                       QStringLiteral("Alerts and sound effects play on the current output."));
            row->setOn(on);
            // Only the width is fixed. If the height depends on it, as with wrapping text, add()
            // works out the height from the layout.
            row->setFixedWidth(360);
            return row;
        });
    }
    small.add(QStringLiteral("Notice brass"), Backing::Canvas, [] {
        auto* notice =
            new Notice(QStringLiteral("pause.circle"), Palette::brass, QStringLiteral("Waiting for an eligible device"),
                       QStringLiteral("The output is left unchanged until an enabled device in the list "
                                      "connects."));
        // Fixes the width alone, so that a longer message can make the notice taller.
        notice->setFixedWidth(400);
        return notice;
    });
    small.add(QStringLiteral("Notice alert"), Backing::Canvas, [] {
        auto* notice = new Notice(QStringLiteral("exclamationmark.triangle.fill"), Palette::alert,
                                  QStringLiteral("Couldn't switch output"),
                                  QStringLiteral("The sound server hasn't switched to USB Headset yet."));
        notice->setFixedWidth(400);
        return notice;
    });
    {
        // Another static paint function, so this too is drawn on a pixmap without a Host.
        QPixmap picture(QSize(220, 30) * qApp->devicePixelRatio());
        picture.setDevicePixelRatio(qApp->devicePixelRatio());
        picture.fill(QColor(0x1C1E1A));
        QPainter painter(&picture);
        FooterLabelStyle::paint(painter, QRectF(0, 0, 220, 30), QStringLiteral("slider.horizontal.3"),
                                QStringLiteral("SOUND SETTINGS…"), KitFonts::system(9, QFont::Bold, 0.6),
                                QColor(Palette::plateInk));
        painter.end();
        small.addPicture(QStringLiteral("FooterLabelStyle"), picture);
    }
    small.add(QStringLiteral("title face"), Backing::Canvas,
              [] { return new KitText(QStringLiteral("Quillmere"), KitFonts::title(26), Palette::brass); });
    sheets.push_back(std::move(small));

    Sheet selectors(QStringLiteral("selectors"));
    // The makers below capture this list by value, so each has a copy of its own. three[1] is "USB
    // Headset", the one choice of the three with a detail line.
    const AmpChoices three = sampleChoices(3);
    selectors.add(QStringLiteral("AmpSelector"), Backing::Tolex,
                  [three] { return new AmpSelector(QStringLiteral("Output"), three[1].id, three); }, {}, {240, 34});
    // Only the selected look is set on the selector here; the lists have pictures of their own
    // further down.
    selectors.add(
        QStringLiteral("open (selected look)"), Backing::Tolex,
        [three] { return new AmpSelector(QStringLiteral("Output"), three[1].id, three); },
        [](QWidget* w) { static_cast<AmpSelector*>(w)->setSelected(true); }, {240, 34});
    // The ids run from device-0 to device-2, so "gone" matches none of them: the case of a current
    // choice that is no longer in the list.
    selectors.add(QStringLiteral("unlisted selection"), Backing::Tolex,
                  [three] { return new AmpSelector(QStringLiteral("Output"), QStringLiteral("gone"), three); }, {},
                  {240, 34});
    selectors.add(QStringLiteral("display title"), Backing::Tolex,
                  [three] {
                      // The selection is a listed one, but a separate title is passed along with
                      // it.
                      return new AmpSelector(QStringLiteral("Output"), three[0].id, three,
                                             QStringLiteral("System default"));
                  },
                  {}, {240, 34});
    selectors.add(QStringLiteral("disabled"), Backing::Tolex,
                  [three] {
                      auto* selector = new AmpSelector(QStringLiteral("Output"), three[0].id, three);
                      selector->setEnabled(false);
                      return selector;
                  },
                  {}, {240, 34});
    {
        // The list has no parent and grabList() doesn't take it over, so it is deleted here. The
        // picture is already a copy by then.
        auto* list = new AmpSelectionList(QStringLiteral("Output for Firefox"), three[1].id, three);
        selectors.addPicture(QStringLiteral("AmpSelectionList, 3 options"), grabList(list));
        delete list;
    }
    {
        auto* list = new AmpSelectionList(QStringLiteral("Output for Firefox"), three[1].id, three);
        // Passed as a state so that the move happens after the list is shown and before the
        // picture is taken.
        selectors.addPicture(QStringLiteral("after Down"),
                             grabList(list, [](AmpSelectionList* l) { l->moveFocus(1); }));
        delete list;
    }
    {
        // Index 5 is the sixth choice, "Line Out", which leaves five choices before it and two
        // after.
        const AmpChoices eight = sampleChoices(8);
        auto* list = new AmpSelectionList(QStringLiteral("Profile"), eight[5].id, eight);
        selectors.addPicture(QStringLiteral("8 options, centred on the 6th"), grabList(list));
        delete list;
    }
    {
        // With no choices at all, the id "x" can match nothing.
        auto* list = new AmpSelectionList(QStringLiteral("Profile"), QStringLiteral("x"), {});
        selectors.addPicture(QStringLiteral("no options"), grabList(list));
        delete list;
    }
    sheets.push_back(std::move(selectors));

    Sheet forms(QStringLiteral("form-controls"));
    forms.add(QStringLiteral("AmpTextField empty"), Backing::Plate,
              [] { return new AmpTextField(QStringLiteral("New profile name")); }, {}, {260, 34});
    forms.add(QStringLiteral("with text"), Backing::Plate,
              [] {
                  auto* field = new AmpTextField(QStringLiteral("New profile name"));
                  // The text is set in the maker, so the window already holds it when it is first
                  // laid out.
                  field->setText(QStringLiteral("Evening"));
                  return field;
              },
              {}, {260, 34});
    forms.add(
        QStringLiteral("focused"), Backing::Plate,
        [] {
            auto* field = new AmpTextField(QStringLiteral("New profile name"));
            field->setText(QStringLiteral("Evening"));
            return field;
        },
        [](QWidget* w) { focus(w); }, {260, 34});
    forms.add(QStringLiteral("AmpRackSection"), Backing::Canvas, [] {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        // Without margins of its own, the body adds no space to what the section puts around it.
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the text and the field children of body, so they are deleted along with
        // it.
        layout->addWidget(new KitText(QStringLiteral("Profiles keep their own priority list."), KitFonts::system(11),
                                      KitColor(Palette::plateInk, 0.8)));
        auto* field = new AmpTextField(QStringLiteral("New profile name"));
        layout->addWidget(field);
        auto* section = new AmpRackSection(QStringLiteral("Profiles"), QStringLiteral("02"), body);
        section->setFixedWidth(420);
        return section;
    });
    forms.add(QStringLiteral("empty number"), Backing::Canvas, [] {
        // The empty second argument is the point of this cell: a section without a number. Its
        // body is a single text and not a widget with a layout.
        auto* section = new AmpRackSection(
            QStringLiteral("Delete profile"), QString(),
            new KitText(QStringLiteral("Delete “Evening”?"), KitFonts::system(12), QColor(Palette::plateInk)));
        section->setFixedWidth(420);
        return section;
    });
    forms.add(QStringLiteral("AmpActionLabel with symbol"), Backing::Tolex, [] {
        auto* button = new AmpPushButton;
        // The first part is the text, the second a symbol name as the program writes it, not the
        // font's ligature.
        button->setActionLabel({QStringLiteral("Delete"), QStringLiteral("trash")});
        return button;
    });
    forms.add(QStringLiteral("without symbol"), Backing::Tolex, [] {
        auto* button = new AmpPushButton;
        // An empty symbol name gives the case of a label with text only.
        button->setActionLabel({QStringLiteral("Manage"), QString()});
        return button;
    });
    sheets.push_back(std::move(forms));
    return sheets;
}

} // namespace

// Builds and saves the sheets once for each appearance. Returns 0 only when all the pictures are
// written, and 1 when there is no output folder or a picture can't be saved.
int main(int argc, char** argv)
{
    // Must stay ahead of the QApplication, because Qt settles its platform and scaling while that
    // object is constructed.
    gallery::renderOffscreen(2);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // An empty result means there is no folder to write to, and the program ends before building
    // anything.
    const auto madeFolder = gallery::outputFolder(arguments, QStringLiteral("gallery"));
    if (!madeFolder)
        return 1;
    const QDir folder = *madeFolder;
    int written = 0;
    for (const auto& [appearance, name] :
         {std::pair{Appearance::Light, QStringLiteral("light")}, std::pair{Appearance::Dark, QStringLiteral("dark")}}) {
        // Has to be set before buildSheets(), since the pictures are taken while the sheets are
        // built and saving them doesn't render the components again.
        AppearanceSettings::shared().setAppearanceOverride(appearance);
        // With motion reduced, a picture taken right after a change of state is meant to show its
        // end and not a moment on the way.
        AppearanceSettings::shared().setReduceMotionOverride(true);
        // All the sheets of one appearance are built before the first is saved. The loop keeps the
        // returned vector alive until it ends, so the reference stays valid.
        for (const Sheet& sheet : buildSheets()) {
            if (!sheet.save(folder, name)) {
                // Stops at the first failure; pictures written before it stay in the folder.
                QTextStream(stderr) << "Couldn't write a picture into " << folder.path() << ".\n";
                return 1;
            }
            ++written;
        }
    }
    // Seven sheets in two appearances make 14 pictures.
    QTextStream(stdout) << "Wrote " << written << " pictures to " << folder.absolutePath() << ".\n";
    return 0;
}
