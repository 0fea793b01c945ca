/*
 * Keeps a single editor window and reuses it for as long as the same model is passed in. open
 * builds the window if there is none, then shows and raises it; destroy deletes it and clears the
 * state, after which open can build it again.
 */
#include "ProfileEditorWindow.h"

#include "AppearanceSettings.h"
#include "ProfileEditorView.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace quillmere {

ProfileEditorWindow& ProfileEditorWindow::shared()
{
    static ProfileEditorWindow editor;
    return editor;
}

QWidget* ProfileEditorWindow::open(SwitcherModel& model)
{
    // The view refers to the model it was built with, so another model needs a new window.
    if (window_ && model_ != &model)
        destroy();
    if (!window_) {
        model_ = &model;
        auto* window = new QWidget(nullptr,
                                   Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                       | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
        window->setWindowTitle(QStringLiteral("Quillmere · Profiles"));
        // Closing the editor must not count as closing the program's last window.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        AppearanceSettings::forceAppearance(window, Appearance::Dark);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new ProfileEditorView(model, {}, window);
        layout->addWidget(view_);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        window->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        // The program ends with the event loop; the window goes with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] { shared().destroy(); });
        window_ = window;
    }
    window_->show();
    // Brings a minimised window back to its normal state.
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    return window_;
}

ProfileEditorView* ProfileEditorWindow::view() const
{
    return view_;
}

void ProfileEditorWindow::destroy()
{
    // Deletes the view too, as the window's child.
    delete window_.data();
    window_ = nullptr;
    view_ = nullptr;
    model_ = nullptr;
}

} // namespace quillmere
