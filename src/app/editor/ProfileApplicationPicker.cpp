/*
 * Shows a sheet of applications to pick from and reports the pick through chosen(), leaving the
 * closing to whoever opened it. Showing the sheet calls reload(), which refreshes apps_ from
 * installedSource_; rebuildRows() then passes apps_ through filtered() and makes a button per
 * match. Typing in the search field repeats just that second half, so the source is not asked
 * again. Browsing is a separate path: the file chooser's path goes to applicationFromEntryFile(),
 * which yields either an application for the same chosen() signal or a refusal text shown under
 * the list.
 */
#include "ProfileApplicationPicker.h"

#include "EngineText.h"

#include "AmpActionLabel.h"
#include "AmpMenuRow.h"
#include "AmpPushButton.h"
#include "AmpRackSection.h"
#include "AmpTextField.h"
#include "AppearanceSettings.h"
#include "ApplicationIcons.h"
#include "EditorParts.h"
#include "KitAccessibility.h"
#include "KitFonts.h"
#include "KitKeys.h"
#include "KitText.h"
#include "Palette.h"
#include "Symbols.h"

#include "InstalledApplications.h"
#include "core/BuildInfo.h"
#include "core/LocalizedCompare.h"
#include "desktop/ApplicationRoots.h"
#include "desktop/DesktopEntry.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Side of the square icon. With the padding and spacing of 10 used in paintEvent(), the text
// starts at 10 + 27 + 10 = 47.
constexpr qreal iconExtent = 27;

} // namespace

// The row holds its own copy of the application, so it stays usable when reload() replaces apps_.
// The button text doubles as the name that paintEvent() draws, and the tooltip gives the id in
// full because the painted one may be shortened.
ApplicationPickerRow::ApplicationPickerRow(const ProfileApplication& application, QWidget* parent)
    : QAbstractButton(parent)
    , application_(application)
{
    KitAccessibility::install();
    setText(fromUtf8(application.name));
    setAccessibleName(QStringLiteral("Add ") + fromUtf8(application.name));
    setToolTip(fromUtf8(application.id));
    // Tab reaches the row but a click doesn't focus it, so picking with the mouse leaves the
    // keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ApplicationPickerRow::sizeHint() const
{
    // The width is merely a wish, since the row expands sideways. The fixed vertical policy makes
    // 41 the real height.
    return {480, 41};
}

// Draws back to front: face, focus edge, icon, plus, text. The plus is placed from the right edge
// before the text is measured, because the text gets the width left between icon and plus.
void ApplicationPickerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (AmpMenuRowStyle::showsFace(false, hovered_, hasFocus(), false, isDown()))
        AmpPushButtonFace::paint(painter, bounds, isDown(), true);
    if (AmpMenuRowStyle::showsEdge(hasFocus(), false)) {
        painter.setPen(QPen(QColor(Palette::brassLight), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the whole
        // stroke inside the widget and on pixel boundaries.
        painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    constexpr qreal padding = 10;
    constexpr qreal spacing = 10;
    // Centres the icon vertically: at a height of 41 its top is (41 - 27) / 2 = 7.
    const QRectF icon(padding, (height() - iconExtent) / 2, iconExtent, iconExtent);
    ApplicationIcons::shared().paint(painter, icon, application_.url);

    const qreal plusExtent = Symbols::extent(11);
    const QRectF plus(width() - padding - plusExtent, 0, plusExtent, height());
    Symbols::paint(painter, plus, QStringLiteral("plus"), 11, QColor(Palette::brassLight));

    const qreal left = icon.right() + spacing;
    // For a row 480 wide this is 413 less the width of the plus: 480 - 10 - 10 - 47.
    const qreal textWidth = plus.left() - spacing - left;
    const QFont nameFont = KitFonts::system(12, QFont::Medium);
    const QFont idFont = KitFonts::system(10);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF idMetrics(idFont);
    // Both lines and the one-pixel gap between them are centred as a single block.
    const qreal column = nameMetrics.height() + 1 + idMetrics.height();
    qreal y = (height() - column) / 2;
    painter.setFont(nameFont);
    painter.setPen(QColor(Palette::plateInk));
    painter.drawText(QRectF(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 1;
    painter.setFont(idFont);
    painter.setPen(Palette::secondaryInk.resolve(Appearance::Dark));
    // A long id is shortened in the middle, so its start and its end both stay readable, whereas a
    // long name loses its end.
    painter.drawText(QRectF(left, y, textWidth, idMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     idMetrics.elidedText(fromUtf8(application_.id), Qt::ElideMiddle, textWidth));
}

void ApplicationPickerRow::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

// Return and Enter pick the application, as Space does, rather than reach the dialog.
void ApplicationPickerRow::keyPressEvent(QKeyEvent* event)
{
    if (KitKeys::pressOnReturn(this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

void ApplicationPickerRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Builds the sheet without rows; apps_ stays empty until the sheet is shown or reload() is called.
ProfileApplicationPicker::ProfileApplicationPicker(const QString& profileName, InstalledApplications installed,
                                                   QWidget* parent)
    : QDialog(parent)
    , profileName_(profileName)
    , installedSource_(std::move(installed))
{
    // reload() calls the source unconditionally, and calling an empty std::function throws, so a
    // default is put in its place.
    if (!installedSource_)
        installedSource_ = desktopInstalledApplications;
    fileChooser_ = [](QWidget* owner, const QString& startFolder) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Choose an application"), startFolder,
                                            QStringLiteral("Desktop entries (*.desktop)"));
    };
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Add application"));
    AppearanceSettings::forceAppearance(this, Appearance::Dark);
    setAttribute(Qt::WA_StyledBackground, false);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* intro = new KitText(QStringLiteral("Use ") + profileName + QStringLiteral(" while this app is running."),
                              KitFonts::system(12), QColor(Palette::plateInk), content);
    intro->setWordWrap(true);
    column->addWidget(intro);

    search_ = new AmpTextField(QStringLiteral("Search applications"), content);
    search_->setAccessibleName(QStringLiteral("Search applications"));
    column->addWidget(search_);
    // rebuildRows() uses rowsLayout_ and noMatches_, which are made further down, so the search
    // text must not change before the constructor has created them.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildRows(); });

    scroll_ = new QScrollArea(content);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows of 41 with gaps of 3 take 44 apiece, so six fit whole (264) and 21 pixels of a seventh
    // show that the list goes on.
    scroll_->setFixedHeight(285);
    scroll_->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(3);
    rowsLayout_->setAlignment(Qt::AlignTop);
    noMatches_ = new KitText(QStringLiteral("No matching applications."), KitFonts::system(12), Palette::secondaryInk,
                             rowsHost_);
    noMatches_->hide();
    // The message stays in the layout as its first item for good; rebuildRows() toggles its
    // visibility and appends the rows after it.
    rowsLayout_->addWidget(noMatches_);
    scroll_->setWidget(rowsHost_);
    // Must come after setWidget(), which switches the background fill on and would hide the
    // gradient painted behind the list.
    rowsHost_->setAutoFillBackground(false);
    useSlimScrollIndicator(scroll_, true);
    column->addWidget(scroll_);

    browseMessage_ = new KitText(QString(), KitFonts::system(11), Palette::alert, content);
    browseMessage_->setWordWrap(true);
    browseMessage_->hide();
    column->addWidget(browseMessage_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* browseButton = new AmpPushButton(content);
    browseButton->setActionLabel({QStringLiteral("Browse…"), QStringLiteral("folder")});
    browseButton->setAccessibleName(QStringLiteral("Browse…"));
    connect(browseButton, &QAbstractButton::clicked, this, &ProfileApplicationPicker::browse);
    buttons->addWidget(browseButton);
    buttons->addStretch(1);
    auto* cancel = new AmpPushButton(QStringLiteral("Cancel"), content);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    auto* section = new AmpRackSection(QStringLiteral("Add application"), QString(), content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    setFixedWidth(530);
}

QString ProfileApplicationPicker::searchText() const
{
    return search_->text();
}

void ProfileApplicationPicker::setSearchText(const QString& text)
{
    search_->setText(text);
}

void ProfileApplicationPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns. Skipping them keeps the rows and the scroll position as they were.
    if (!event->spontaneous())
        reload();
}

void ProfileApplicationPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(Palette::plateTop));
    fill.setColorAt(1, QColor(Palette::plateBottom));
    painter.fillRect(rect(), fill);
}

void ProfileApplicationPicker::reload()
{
    apps_ = installedSource_();
    rebuildRows();
}

// Keeps the order of apps. A match in either field is enough: "edit" finds an application named
// "Text Editor" as well as one named "Scribe" with the id "text-edit". An empty search returns the
// whole list.
std::vector<ProfileApplication> ProfileApplicationPicker::filtered(const std::vector<ProfileApplication>& apps,
                                                                   const QString& search)
{
    if (search.isEmpty())
        return apps;
    const LocalizedContains contains(search.toStdString());
    std::vector<ProfileApplication> matches;
    for (const auto& application : apps) {
        if (contains(application.name) || contains(application.id))
            matches.push_back(application);
    }
    return matches;
}

void ProfileApplicationPicker::rebuildRows()
{
    // Hidden widgets take no room in the layout, so the old rows vanish at once. Their deletion
    // waits for the event loop, because a rebuild may be reached from a row's own clicked signal
    // and the sender must outlive it.
    for (ApplicationPickerRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const auto matches = filtered(apps_, search_->text());
    for (const auto& application : matches) {
        auto* row = new ApplicationPickerRow(application, rowsHost_);
        connect(row, &QAbstractButton::clicked, this, [this, row] { emit chosen(row->application()); });
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    // Also shown when the source returned no applications at all, whatever the search text.
    noMatches_->setVisible(matches.empty());
}

std::vector<ApplicationPickerRow*> ProfileApplicationPicker::rows() const
{
    return rows_;
}

bool ProfileApplicationPicker::showsNoMatches() const
{
    // isHidden() reads the label's own flag, so the answer holds even while the sheet isn't on
    // screen; isVisible() would be false then.
    return !noMatches_->isHidden();
}

QString ProfileApplicationPicker::browseMessage() const
{
    return browseMessage_->isHidden() ? QString() : browseMessage_->text();
}

// Tries the folders in the order ApplicationRoots lists them and falls back to the home folder
// when none is a directory.
QString ProfileApplicationPicker::firstApplicationsFolder()
{
    for (const auto& folder : ApplicationRoots::fromEnvironment().applicationDirectories) {
        if (QFileInfo(fromUtf8(folder)).isDir())
            return fromUtf8(folder);
    }
    return QDir::homePath();
}

// Checks the suffix, then the content, then works out the id and tests that. The refusal text is
// written just when the result is absent, so a caller that reads it after a success must have
// started with an empty one.
std::optional<ProfileApplication> ProfileApplicationPicker::applicationFromEntryFile(const QString& path,
                                                                                     QString* refusal)
{
    const auto refuse = [&](const QString& why) -> std::optional<ProfileApplication> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    const QFileInfo file(path);
    // The comparison is case-sensitive and looks at the text after the last dot: "tool.desktop"
    // passes, "tool.DESKTOP" doesn't.
    if (file.suffix() != QLatin1String("desktop"))
        return refuse(QStringLiteral("Choose a desktop entry (a .desktop file)."));
    const auto entry = readDesktopEntryFile(path.toStdString(), DesktopLocale::fromEnvironment());
    // An entry that states no type is accepted; one with another type, such as "Link", is refused.
    if (!entry || (!entry->type.empty() && entry->type != "Application"))
        return refuse(QStringLiteral("That file isn't a readable application entry."));

    // The desktop-file id: the path below an applications folder with "/" as "-",
    // else the file name.
    QString id = file.completeBaseName();
    // Symbolic links are resolved in both the file and the folders, so the prefix test compares
    // real locations.
    const QString canonical = file.canonicalFilePath();
    for (const auto& folder : ApplicationRoots::fromEnvironment().applicationDirectories) {
        const QString root = QFileInfo(fromUtf8(folder)).canonicalFilePath();
        // The added slash keeps "/usr/share/applications-old" from counting as inside
        // "/usr/share/applications". A missing folder has an empty canonical path, which would
        // turn the prefix into "/" and match any file.
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'))) {
            QString relative = canonical.mid(root.size() + 1);
            // With the root "/usr/share/applications", the file
            // "/usr/share/applications/tools/viewer.desktop" leaves "tools/viewer.desktop";
            // cutting the suffix and replacing the slash gives "tools-viewer".
            relative.chop(int(std::char_traits<char>::length(".desktop")));
            id = relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            break;
        }
    }
    // The dot ends the prefix, so an id that merely starts with the same letters isn't refused.
    if (id.toStdString().starts_with(buildInfo::organisationPrefix() + "."))
        return refuse(QStringLiteral("Quillmere can't be added to its own rules."));
    const std::string name = entry->name.empty() ? file.completeBaseName().toStdString() : entry->name;
    // The stored path is the chosen one made absolute with its links left in place, although the
    // id was derived from the resolved path.
    return ProfileApplication{id.toStdString(), name, file.absoluteFilePath().toStdString()};
}

void ProfileApplicationPicker::browse()
{
    const QString path = fileChooser_(this, firstApplicationsFolder());
    // Cancelling leaves an earlier refusal on screen.
    if (path.isEmpty())
        return;
    QString refusal;
    const auto application = applicationFromEntryFile(path, &refusal);
    // After a success refusal is still empty, so this clears the old message. It is done before
    // chosen() is emitted because the receiver may close the sheet.
    browseMessage_->setText(refusal);
    browseMessage_->setVisible(!application);
    if (application)
        emit chosen(*application);
}

} // namespace quillmere
