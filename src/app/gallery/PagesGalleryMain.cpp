// Renders the application page, the picker, the profile editor, its delete
// confirmation and the profile selector well to PNG, one file per state.
//   quillmere_pages_gallery [output folder]   (default: gallery/pages)
#include "FakeRoutingEngine.h"

#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AppearanceSettings.h"
#include "Palette.h"
#include "editor/ProfileApplicationPicker.h"
#include "editor/ProfileEditorView.h"
#include "panel/ApplicationOutputsView.h"
#include "panel/ProfileSelectorView.h"

#include "core/ApplicationRoutingController.h"
#include "core/InMemoryDefaults.h"
#include "core/InMemoryPreferencesStore.h"
#include "core/LocalizedCompare.h"
#include "core/SwitcherModel.h"
#include "core/TaskQueue.h"

#include "GalleryOutput.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>

using namespace quillmere;

namespace {

const AudioDevice speakers{1, "speakers.uid", "Built-in Speakers", DeviceTransport::builtIn, std::nullopt};
const AudioDevice dac{7, "dac.uid", "Desk DAC", DeviceTransport::usb, std::nullopt};
const AudioDevice headphones{8, "bt.uid", "WH-1000XM4", DeviceTransport::bluetooth, std::nullopt};
const AudioDevice nullSink{9, "null.uid", "Null Output", DeviceTransport::virtual_, std::nullopt};

// Hardware whose devices the gallery sets.
class GalleryHardware final : public AudioHardwareControlling {
public:
    // The speakers come first, and defaultOutputID reports the front entry, so the default output
    // is ID 1 here. The list must never be empty, because front() needs an element.
    std::vector<AudioDevice> devices{speakers, dac, headphones, nullSink};
    std::vector<AudioDevice> outputDevices() override { return devices; }
    std::optional<std::uint32_t> defaultOutputID() override { return devices.front().id; }
    // Does nothing, so a switch made by the model never changes what defaultOutputID reports.
    void setOutput(const AudioDevice&, bool) override { }
    void startMonitoring(std::function<void(AudioChange)>) override { }
    void stopMonitoring() override { }
};

// Handling one batch of events can post more, such as a repaint after a layout change. Several
// turns let these follow-ups run, and the fixed count means the function always returns, even if a
// widget keeps posting events.
void processEvents()
{
    for (int turn = 0; turn < 6; ++turn)
        QApplication::processEvents();
}

// A folder of desktop entries with drawn icons.
class Entries {
public:
    // Writes a desktop entry for each row of the table, with an icon file where the row has a
    // colour, then lists them sorted by name.
    Entries()
    {
        const struct {
            const char* id;
            const char* name;
            QRgb colour;
        } apps[] = {
            {"org.example.Player", "Video Player", 0xFF3D7DD8},
            {"firefox", "Firefox Web Browser", 0xFFE66000},
            {"org.gnome.Rhythmbox", "Rhythmbox", 0xFFF2B134},
            {"org.kde.kate", "Kate", 0xFF1D99F3},
            {"com.spotify.Client", "Spotify", 0xFF1DB954},
            {"org.telegram.desktop", "Telegram", 0xFF2AA3DF},
            {"vlc", "VLC media player", 0xFFFF8800},
            {"org.gnome.Terminal", "Terminal", 0x00000000},
            {"org.example.Editor", "Text Editor", 0xFF7A5BC7},
        };
        for (const auto& app : apps) {
            const QString icon = dir_.filePath(QString::fromUtf8(app.id) + QStringLiteral(".png"));
            // A colour with alpha 0 stands for "no icon": Terminal's 0x00000000 gets neither a PNG
            // nor an Icon line, while 0xFF3D7DD8 has alpha 255 and gets both. This puts an
            // application without an icon in the pictures.
            if (qAlpha(app.colour) != 0) {
                QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
                // A new QImage holds undefined pixels, so the corners outside the rounded square
                // must be cleared first.
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(QColor(app.colour));
                painter.setPen(Qt::NoPen);
                painter.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
                painter.setPen(Qt::white);
                QFont font;
                font.setPixelSize(34);
                font.setBold(true);
                painter.setFont(font);
                painter.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, QString(QChar(app.name[0])));
                // Drawing has to be finished before the image is saved, and the painter would
                // otherwise stay active until the end of the block.
                painter.end();
                image.save(icon);
            }
            const std::string path =
                dir_.filePath(QString::fromUtf8(app.id) + QStringLiteral(".desktop")).toStdString();
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before its path goes into the list.
            std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << app.name << "\nExec=true\n"
                                << (qAlpha(app.colour) != 0 ? "Icon=" + icon.toStdString() + "\n" : "");
            all.push_back({app.id, app.name, path});
        }
        std::stable_sort(all.begin(), all.end(), [](const ProfileApplication& a, const ProfileApplication& b) {
            return localizedStandardLess(a.name, b.name);
        });
    }
    // The ID must be one from the table, as the search result is used directly. The reference
    // points into all, so it is valid only while that vector is unchanged.
    const ProfileApplication& byID(const std::string& id) const
    {
        return *std::find_if(all.begin(), all.end(), [&](const auto& app) { return app.id == id; });
    }
    std::vector<ProfileApplication> all;

private:
    // Deletes the folder with its entries and icons when destroyed, so this object has to outlive
    // the views that use the paths.
    QTemporaryDir dir_;
};

// A model and a routing controller over scripted fakes.
struct Engine : testing::FakeRoutingEngine<GalleryHardware> {
    explicit Engine(SwitchPreferences preferences = {})
    {
        // Overrides whatever the caller put in the preferences, so every gallery engine starts
        // with automatic switching on.
        preferences.automaticSwitching = true;
        start(hardware->devices, std::move(preferences), "gallery.outputs");
    }
};

// A window backed by the panel's canvas colour holding one widget.
class Host : public QWidget {
public:
    // The layout makes the content a child of this widget, which then deletes it. That is why
    // callers create the content with new and keep only the Host on the stack.
    Host(QWidget* content, int padding, bool canvas = true)
        : canvas_(canvas)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!canvas_)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas(this));
    }

private:
    bool canvas_;
};

class Gallery {
public:
    explicit Gallery(QDir folder)
        : folder_(std::move(folder))
    {
    }

    // A failed write is remembered in ok_ and never reset. The callers in this gallery ignore the
    // result and carry on with the next picture; main reads ok() at the end.
    bool save(const QString& name, const QPixmap& picture)
    {
        const QString path = folder_.filePath(name + QStringLiteral(".png"));
        if (!picture.save(path)) {
            std::fprintf(stderr, "Couldn't write %s\n", qPrintable(path));
            ok_ = false;
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

    bool grabWindow(const QString& name, QWidget* window, QSize size = {})
    {
        // A default QSize is invalid, so leaving out the size makes the window fit its content.
        if (size.isValid())
            window->resize(size);
        else
            window->adjustSize();
        window->show();
        // Focus arrives through events, so they must run before the focused widget can be found.
        // The second round below repaints the window without the focus.
        processEvents();
        // Showing a window focuses its first control; pictures show the resting state.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        processEvents();
        const bool saved = save(name, window->grab());
        return saved;
    }

    bool ok() const { return ok_; }

private:
    QDir folder_;
    bool ok_ = true;
};

QString suffix(Appearance appearance)
{
    return appearance == Appearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");
}

void applicationPages(Gallery& gallery, const Entries& entries, Appearance appearance)
{
    // This setting is shared by the whole process, so it is made before any view of this group is
    // built and holds until the next group changes it.
    AppearanceSettings::shared().setAppearanceOverride(appearance);
    const QString tail = suffix(appearance);
    // The 32 is the Host's padding of 16 above and below, which leaves the page 440 in height. The
    // width is not enlarged, so the page gets 408 - 32 = 376.
    const QSize pageSize(408, 440 + 32);
    // Each call returns a fresh copy of the list, but the lambda refers to entries, which must
    // outlive the view that holds it.
    const auto installed = [&] { return entries.all; };
    const auto& player = entries.byID("org.example.Player");
    const auto& firefox = entries.byID("firefox");
    const auto& terminal = entries.byID("org.gnome.Terminal");
    const auto& rhythmbox = entries.byID("org.gnome.Rhythmbox");
    const auto& spotify = entries.byID("com.spotify.Client");

    {
        // The engine is declared before the Host, so it is destroyed after it. The view inside the
        // Host refers to the engine's model and routing and must go first.
        Engine engine;
        // Together with the assignments below this gives a mix: Video Player and Spotify run and
        // are assigned, Firefox and Terminal only run, and Rhythmbox is assigned without running.
        engine.running({player, firefox, terminal, spotify});
        engine.routing->assign(player, dac);
        // This device is not in the hardware's list, so the page has an assignment whose output is
        // absent.
        engine.routing->assign(rhythmbox, AudioDevice{42, "studio.uid", "Studio Monitors", DeviceTransport::usb, {}});
        engine.routing->assign(spotify, nullSink);
        engine.settle();
        auto* view = new ApplicationOutputsView(*engine.routing, *engine.model, installed);
        Host host(view, 16);
        gallery.grabWindow(QStringLiteral("application-page-routing-off") + tail, &host, pageSize);

        // Routing starts only after the first picture, so the same view is shown in both states.
        engine.routing->start();
        engine.routing->setEnabled(true);
        // Only two of the four running applications get a stream. Firefox and Terminal run without
        // one.
        engine.backend->processes = {
            PlaybackStream{10, 100, player.id, "player", std::nullopt, true},
            PlaybackStream{11, 101, spotify.id, "spotify", std::nullopt, true},
        };
        engine.backend->moving = {player.id, spotify.id};
        engine.tick(2);
        processEvents();
        gallery.grabWindow(QStringLiteral("application-page-routing-on") + tail, &host, pageSize);

        // The keyboard on the list: the focused row rings its selector.
        view->list()->setFocus(Qt::TabFocusReason);
        // Rows count from 0, so this is the second one.
        view->list()->setCurrentIndex(view->model()->index(1));
        processEvents();
        // Saved directly, because grabWindow clears the focus that this picture is meant to show.
        gallery.save(QStringLiteral("application-page-keyboard-focus") + tail, host.grab());
        view->list()->clearFocus();

        // The selector's options: Unchanged, the devices, virtual ones last.
        if (view->openOutputList(QString::fromStdString(player.id))) {
            processEvents();
            if (AmpSelectionList* list = view->outputList())
                gallery.save(QStringLiteral("application-page-output-choices") + tail, list->grab());
            view->outputList()->cancel();
            processEvents();
        }

        view->setInfoShown(true);
        processEvents();
        gallery.save(QStringLiteral("application-page-information") + tail, view->infoPopover()->grab());
        view->setInfoShown(false);

        // Kate, Telegram and Text Editor contain this letter but are neither running nor assigned,
        // so the search has applications to find that are merely installed.
        view->setSearchText(QStringLiteral("e"));
        processEvents();
        gallery.grabWindow(QStringLiteral("application-page-search-installed") + tail, &host, pageSize);

        // Occurs in no name or ID of the table.
        view->setSearchText(QStringLiteral("zzz"));
        processEvents();
        gallery.grabWindow(QStringLiteral("application-page-no-match") + tail, &host, pageSize);
    }
    {
        Engine engine;
        engine.running({});
        auto* view = new ApplicationOutputsView(*engine.routing, *engine.model, installed);
        Host host(view, 16);
        gallery.grabWindow(QStringLiteral("application-page-empty") + tail, &host, pageSize);
    }
    {
        Engine engine;
        engine.running({player, firefox});
        engine.routing->assign(firefox, headphones);
        engine.routing->start();
        engine.routing->setEnabled(true);
        // Set before the tick, and the view is built after it, so the page is created on an engine
        // that has already met the failure.
        engine.backend->readFailure = "Read audio list: PulseAudio 3.";
        engine.tick(1);
        auto* view = new ApplicationOutputsView(*engine.routing, *engine.model, installed);
        Host host(view, 16);
        gallery.grabWindow(QStringLiteral("application-page-error") + tail, &host, pageSize);
    }
    {
        Engine engine;
        engine.running({player, firefox});
        engine.routing->assign(firefox, speakers);
        auto* view = new ApplicationOutputsView(*engine.routing, *engine.model, installed);
        // Said to the view alone, before it is first shown; routing is never started in this
        // block.
        view->setRoutingAvailable(false);
        Host host(view, 16);
        gallery.grabWindow(QStringLiteral("application-page-routing-unavailable") + tail, &host, pageSize);
    }
}

SwitchPreferences profilesWithRules()
{
    SwitchPreferences preferences;
    preferences.profiles = {AudioProfile{"P1", "Desk", {}, false}, AudioProfile{"P2", "Travel", {}, false},
                            AudioProfile{"P3", "Late night", {}, false}};
    // R1 and R4 share profile P1, and R3 is the one rule switched off, so the list shows a profile
    // used twice and both switch positions.
    preferences.appRules = {
        ApplicationProfileRule{"R1", "org.example.Player", "Video Player", "P1", true},
        ApplicationProfileRule{"R2", "firefox", "Firefox Web Browser", "P2", true},
        ApplicationProfileRule{"R3", "com.spotify.Client", "Spotify", "P3", false},
        ApplicationProfileRule{"R4", "vlc", "VLC media player", "P1", true},
    };
    return preferences;
}

void selectorWells(Gallery& gallery, Appearance appearance)
{
    AppearanceSettings::shared().setAppearanceOverride(appearance);
    const QString tail = suffix(appearance);
    Engine engine(profilesWithRules());
    // Firefox alone is running, so R2 is the one rule that applies, and it leads to P2, "Travel".
    engine.model->updateRunningApplications({"firefox"});
    engine.main->runReady();
    auto* well = new ProfileSelectorView(*engine.model);
    Host host(well, 16);
    gallery.grabWindow(QStringLiteral("profile-selector-rule-matches") + tail, &host,
                       QSize(408, 0).expandedTo(host.sizeHint()));
    // Firefox is still running and its rule names P2, so choosing P1 makes the manual choice
    // differ from the rule's.
    engine.model->selectProfile(std::string("P1"));
    processEvents();
    gallery.grabWindow(QStringLiteral("profile-selector-manual") + tail, &host,
                       QSize(408, 0).expandedTo(host.sizeHint()));
    engine.model->useApplicationRules();
    // With no application running, none of the four rules can apply.
    engine.model->updateRunningApplications({});
    processEvents();
    gallery.grabWindow(QStringLiteral("profile-selector-no-rule") + tail, &host,
                       QSize(408, 0).expandedTo(host.sizeHint()));
}

void editorWindows(Gallery& gallery, const Entries& entries)
{
    // The editor is pictured in dark only, matching ProfileEditorWindow, which forces that
    // appearance on its window. The file names therefore carry no suffix.
    AppearanceSettings::shared().setAppearanceOverride(Appearance::Dark);
    const auto installed = [&] { return entries.all; };
    {
        Engine engine;
        // Lives on the stack without a Host, after the engine, so it is destroyed before the model
        // it refers to.
        ProfileEditorView view(*engine.model, installed);
        gallery.grabWindow(QStringLiteral("profile-editor-no-profiles"), &view);
    }
    {
        Engine engine(profilesWithRules());
        engine.model->updateRunningApplications({"firefox"});
        engine.main->runReady();
        // Makes P1 the selected profile before the editor is built and the delete question is
        // asked.
        engine.model->selectProfile(std::string("P1"));
        ProfileEditorView view(*engine.model, installed);
        gallery.grabWindow(QStringLiteral("profile-editor-four-rules"), &view);

        view.askToDelete();
        processEvents();
        // The pointer is tested each time, as the sheet may not have opened or may be gone once
        // events have run.
        if (view.deleteSheet())
            gallery.grabWindow(QStringLiteral("profile-editor-delete-confirmation"), view.deleteSheet());
        // Closes the question before the picker is opened on the same view.
        if (view.deleteSheet())
            view.deleteSheet()->reject();

        view.showPicker();
        processEvents();
        if (view.picker()) {
            gallery.grabWindow(QStringLiteral("application-picker"), view.picker());
            // No name in the table contains this word, but the IDs org.gnome.Rhythmbox and
            // org.gnome.Terminal do in lower case. A hit therefore has to come from the ID and
            // ignore case.
            view.picker()->setSearchText(QStringLiteral("GNOME"));
            processEvents();
            gallery.grabWindow(QStringLiteral("application-picker-search-by-id"), view.picker());
            view.picker()->setSearchText(QStringLiteral("nothing like it"));
            processEvents();
            gallery.grabWindow(QStringLiteral("application-picker-no-match"), view.picker());
            view.picker()->reject();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, because Qt chooses its platform when that object is made.
    gallery::renderOffscreen(0);
    QApplication app(argc, argv);
    const auto madeFolder = gallery::outputFolder(app.arguments(), QStringLiteral("gallery/pages"));
    if (!madeFolder)
        return 1;
    const QDir folder = *madeFolder;
    Gallery gallery(folder);
    // Made after QApplication, since drawing the icon letters needs Qt's fonts, and kept until the
    // end so the icon files exist for every picture.
    Entries entries;
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        applicationPages(gallery, entries, appearance);
        selectorWells(gallery, appearance);
    }
    editorWindows(gallery, entries);
    // One picture that could not be written is enough for exit code 1, though the others are still
    // attempted.
    return gallery.ok() ? 0 : 1;
}
