#pragma once

#include "core/ProfileApplication.h"

#include <QAbstractButton>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class AmpPushButton;
class AmpTextField;
class KitText;

// One application of the picker: icon, name and id, and a plus.
class ApplicationPickerRow : public QAbstractButton {
    Q_OBJECT
public:
    ApplicationPickerRow(const ProfileApplication& application, QWidget* parent = nullptr);

    const ProfileApplication& application() const { return application_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProfileApplication application_;
    bool hovered_ = false;
};

// The sheet that adds an application rule: the desktop's applications with a
// search, and "Browse…" for a desktop entry stored anywhere. Emits chosen()
// once per pick; the caller closes it. Cancel and Escape close it.
class ProfileApplicationPicker : public QDialog {
    Q_OBJECT
public:
    using InstalledApplications = std::function<std::vector<ProfileApplication>()>;
    // Asks for a desktop entry; an empty text when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;

    ProfileApplicationPicker(const QString& profileName, InstalledApplications installed = {},
                             QWidget* parent = nullptr);

    QString profileName() const { return profileName_; }
    QString searchText() const;
    void setSearchText(const QString& text);
    // Fills the list again (done each time the sheet is shown).
    void reload();

    const std::vector<ProfileApplication>& applications() const { return apps_; }
    // The rows shown for the search, in order.
    std::vector<ApplicationPickerRow*> rows() const;
    bool showsNoMatches() const;
    // A refusal of the last browsed file; empty when there is none.
    QString browseMessage() const;

    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Runs the file dialog and, when the file is a usable desktop entry, emits chosen().
    void browse();
    // The application a desktop entry file names; absent when it can't be read
    // or is one of this program's own builds.
    static std::optional<ProfileApplication> applicationFromEntryFile(const QString& path, QString* refusal = nullptr);
    // Where the file dialog starts: the first applications folder that exists.
    static QString firstApplicationsFolder();

    // Names are matched as typed, letter case ignored under the user's locale.
    static std::vector<ProfileApplication> filtered(const std::vector<ProfileApplication>& apps, const QString& search);

signals:
    void chosen(const ProfileApplication& application);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();

    QString profileName_;
    InstalledApplications installedSource_;
    FileChooser fileChooser_;
    std::vector<ProfileApplication> apps_;
    AmpTextField* search_;
    QScrollArea* scroll_;
    QWidget* rowsHost_;
    QVBoxLayout* rowsLayout_;
    KitText* noMatches_;
    KitText* browseMessage_;
    std::vector<ApplicationPickerRow*> rows_;
};

} // namespace quillmere
