#include "desktop/SettingsDefaults.h"

#include "core/BuildInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

namespace quillmere {

namespace {

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::unique_ptr<QSettings> openSettings(const QString& path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    // A save replaces the file whole (a new file renamed over the old), so a
    // program killed half-way leaves the old document; never write in place.
    settings->setAtomicSyncRequired(true);
    return settings;
}

bool isTemporaryCopyName(const QString& name, const QString& fileName)
{
    // QSaveFile's copies are named <file>.XXXXXX.
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName + u'.'))
        return false;
    for (const auto character : QStringView(name).sliced(fileName.size() + 1)) {
        if (!(character.isLetterOrNumber() && character.unicode() < 0x80))
            return false;
    }
    return true;
}

// A save that was killed leaves its lock behind, sometimes the lock's removal
// guard or a named copy of the new document too. A lock of a process that is
// gone is taken over at once, but one that names this very process (its id
// reused after a restart) would hold every save for half a minute.
void clearLeftoversOfKilledSaves(const QString& path)
{
    const QFileInfo file(path);
    if (!file.dir().exists())
        return;
    QLockFile lock(path + QLatin1String(".lock"));
    qint64 holder = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&holder, &host, &application) && holder == QCoreApplication::applicationPid())
        lock.removeStaleLockFile();
    if (!lock.tryLock(100))
        return; // another program is saving; its leftovers are its own
    const auto names = file.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const auto& name : names) {
        if (name.startsWith(file.fileName() + QLatin1String(".lock.rmlock")) ||
            isTemporaryCopyName(name, file.fileName()))
            QFile::remove(file.dir().filePath(name));
    }
}

} // namespace

std::string releaseDomain()
{
    return buildInfo::organisationPrefix() + ".app";
}

std::string standardDomain(bool isDevelopment)
{
    return isDevelopment ? releaseDomain() + ".dev" : releaseDomain();
}

std::unique_ptr<SettingsDefaults> SettingsDefaults::forDomain(const std::string& domain)
{
    // ~/.config/<prefix>/<domain>.conf; XDG_CONFIG_HOME is honoured.
    const auto folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const auto path = folder + "/" + toQString(buildInfo::organisationPrefix()) + "/" + toQString(domain) + ".conf";
    return std::make_unique<SettingsDefaults>(path.toStdString());
}

SettingsDefaults::SettingsDefaults(const std::string& filePath)
{
    clearLeftoversOfKilledSaves(toQString(filePath));
    settings_ = openSettings(toQString(filePath));
}

SettingsDefaults::~SettingsDefaults() = default;

std::string SettingsDefaults::filePath() const
{
    return settings_->fileName().toStdString();
}

std::optional<std::string> SettingsDefaults::data(const std::string& key) const
{
    const auto value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const auto bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void SettingsDefaults::setData(const std::string& key, const std::string& bytes)
{
    const QByteArray value(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Replacing the file with the document it already holds only costs a synced
    // write: a use-now of a paused list, for one, saves what is already saved.
    const auto stored = settings_->value(toQString(key));
    if (stored.typeId() == QMetaType::QByteArray && stored.toByteArray() == value &&
        QFileInfo::exists(settings_->fileName()))
        return;
    settings_->setValue(toQString(key), value);
    writeThrough();
}

std::optional<bool> SettingsDefaults::boolean(const std::string& key) const
{
    const auto value = settings_->value(toQString(key));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The file keeps Booleans as the words true and false; read back they are text.
    if (value.typeId() == QMetaType::QString) {
        const auto text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

void SettingsDefaults::setBoolean(const std::string& key, bool value)
{
    settings_->setValue(toQString(key), value);
    writeThrough();
}

void SettingsDefaults::remove(const std::string& key)
{
    settings_->remove(toQString(key));
    writeThrough();
}

void SettingsDefaults::writeThrough()
{
    settings_->sync();
    if (settings_->status() == QSettings::AccessError) {
        // QSettings keeps its first error for good; a fresh object lets a later write succeed.
        const auto path = settings_->fileName();
        settings_.reset(); // first, or the new object inherits the failed state
        settings_ = openSettings(path);
        throw SettingsWriteError("The settings file " + path.toStdString() + " couldn't be written.");
    }
}

} // namespace quillmere
