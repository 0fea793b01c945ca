#include "desktop/SettingsDefaults.h"

#include "core/BuildInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
//
// The lock left behind is the record of the killed save: a copy is that save's
// only when the lock was left and the copy was made while it was held (a save
// takes its lock, then writes its copy at once). Any other file of the copies'
// form, such as a user's "<file>.backup", is not ours to remove.
void clearLeftoversOfKilledSaves(const QString& path)
{
    const QFileInfo file(path);
    if (!file.dir().exists())
        return;
    const QString lockPath = path + QLatin1String(".lock");
    const QFileInfo leftLock(lockPath);
    const QDateTime killedSaveBegan = leftLock.exists() ? leftLock.lastModified() : QDateTime();
    QLockFile lock(lockPath);
    qint64 holder = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&holder, &host, &application) && holder == QCoreApplication::applicationPid())
        lock.removeStaleLockFile();
    if (!lock.tryLock(100))
        return; // another program is saving; its leftovers are its own
    const auto madeByTheKilledSave = [&](const QString& name) {
        if (!killedSaveBegan.isValid())
            return false;
        const auto made = QFileInfo(file.dir().filePath(name)).lastModified();
        // File times may be coarser than the moments between taking the lock and writing.
        return made >= killedSaveBegan.addSecs(-2) && made <= killedSaveBegan.addSecs(30);
    };
    const auto names = file.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const auto& name : names) {
        if (name.startsWith(file.fileName() + QLatin1String(".lock.rmlock"))
            || (isTemporaryCopyName(name, file.fileName()) && madeByTheKilledSave(name)))
            QFile::remove(file.dir().filePath(name));
    }
}

bool isOwnKey(const std::string& key)
{
    return key.rfind(SettingsDefaults::ownKeyPrefix, 0) == 0;
}

// What a look at the file tells before QSettings reads it.
struct FileInspection {
    std::string refusal; // why it must not be read; empty when it may be
    bool isCut = false;
    std::string cutEntryKey;
};

FileInspection inspect(const std::string& path)
{
    FileInspection inspection;
    // Checked before opening, so a device or a pipe is never opened, let alone read.
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return inspection; // nothing stored yet, or QSettings reports why not
    const auto refusalFor = [&](const struct stat& file) -> std::string {
        if (!S_ISREG(file.st_mode))
            return "The settings file " + path + " is not a regular file.";
        if (file.st_size > SettingsDefaults::maximumFileBytes)
            return "The settings file " + path + " is larger than 1 MB.";
        return {};
    };
    if (inspection.refusal = refusalFor(status); !inspection.refusal.empty())
        return inspection;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return inspection;
    QFile file;
    if (::fstat(descriptor, &status) != 0 || !(inspection.refusal = refusalFor(status)).empty()
        || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return inspection;
    }
    const auto contents = file.read(SettingsDefaults::maximumFileBytes);
    // Every write ends the file with a line feed; without it the file was cut
    // short (a crash, a full disk) somewhere in its last entry.
    if (!contents.isEmpty() && !contents.endsWith('\n')) {
        inspection.isCut = true;
        const auto lastLine = contents.sliced(contents.lastIndexOf('\n') + 1);
        if (const auto equals = lastLine.indexOf('='); equals >= 0)
            inspection.cutEntryKey = lastLine.first(equals).trimmed().toStdString();
    }
    return inspection;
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

std::string SettingsDefaults::unreadableCopyPath(const std::string& filePath, int number)
{
    return filePath + ".unreadable" + (number > 1 ? "." + std::to_string(number) : std::string());
}

SettingsDefaults::SettingsDefaults(const std::string& filePath)
    : path_(filePath)
{
    clearLeftoversOfKilledSaves(toQString(filePath));
    open();
}

SettingsDefaults::~SettingsDefaults() = default;

void SettingsDefaults::open()
{
    auto inspection = inspect(path_);
    settings_.reset(); // first, or a new object would share the old one's state
    refusal_ = std::move(inspection.refusal);
    isCut_ = inspection.isCut;
    cutEntryKey_ = std::move(inspection.cutEntryKey);
    if (refusal_.empty())
        settings_ = openSettings(toQString(path_));
}

std::string SettingsDefaults::filePath() const
{
    return path_;
}

std::optional<std::string> SettingsDefaults::data(const std::string& key) const
{
    if (!isOwnKey(key))
        return std::nullopt;
    if (!settings_)
        throw UnreadableValueError(refusal_);
    const auto value = settings_->value(toQString(key));
    if (value.typeId() == QMetaType::QByteArray) {
        const auto bytes = value.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    const auto cutShort = "The value of " + key + " in the settings file " + path_ + " is cut short.";
    // Data whose closing parenthesis was cut off reads back as text in QSettings's
    // form for data; a text of the program's own never starts so (it writes none,
    // and QSettings doubles a leading @).
    const QLatin1String dataForm("@ByteArray(");
    if (value.typeId() == QMetaType::QString && value.toString().startsWith(dataForm)) {
        const auto remains = value.toString().sliced(dataForm.size()).toLatin1();
        throw UnreadableValueError(
            cutShort, remains.isEmpty() ? std::nullopt : std::optional<std::string>(remains.toStdString()));
    }
    // In a cut file a value that is missing may have been lost: never take it for no data.
    if (isCut_ && (!value.isValid() || key == cutEntryKey_))
        throw UnreadableValueError(cutShort);
    return std::nullopt;
}

void SettingsDefaults::setData(const std::string& key, const std::string& bytes)
{
    if (!isOwnKey(key))
        throw std::invalid_argument("Not a key of the program's own: " + key);
    const QByteArray value(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Replacing the file with the document it already holds only costs a synced
    // write: a use-now of a paused list, for one, saves what is already saved.
    if (settings_) {
        const auto stored = settings_->value(toQString(key));
        if (stored.typeId() == QMetaType::QByteArray && stored.toByteArray() == value
            && QFileInfo::exists(settings_->fileName()))
            return;
    }
    prepareWrite();
    settings_->setValue(toQString(key), value);
    writeThrough();
}

std::optional<bool> SettingsDefaults::boolean(const std::string& key) const
{
    if (!isOwnKey(key) || !settings_)
        return std::nullopt;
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
    if (!isOwnKey(key))
        throw std::invalid_argument("Not a key of the program's own: " + key);
    prepareWrite();
    settings_->setValue(toQString(key), value);
    writeThrough();
}

void SettingsDefaults::remove(const std::string& key)
{
    if (!isOwnKey(key))
        return;
    prepareWrite();
    settings_->remove(toQString(key));
    writeThrough();
}

void SettingsDefaults::prepareWrite()
{
    // lstat: a symbolic link is not followed, so what it points to is never replaced.
    struct stat status { };
    if (::lstat(path_.c_str(), &status) != 0) {
        if (!settings_)
            open(); // the refused file is gone; start afresh
        return;
    }
    if (!S_ISREG(status.st_mode))
        throw SettingsWriteError("The settings file " + path_ + " is not a regular file, so it is left as it is.");
    if (status.st_size > maximumFileBytes) {
        moveRefusedFileAside();
        open();
    } else if (!settings_) {
        open();
    }
    if (!settings_)
        throw SettingsWriteError(refusal_);
}

// Refused as unreadable, never lost: kept beside the new file, and never over
// an earlier copy (a hard link fails rather than replace what is there).
void SettingsDefaults::moveRefusedFileAside()
{
    constexpr int mostCopies = 1000;
    for (int number = 1; number <= mostCopies; ++number) {
        const auto copy = unreadableCopyPath(path_, number);
        if (::link(path_.c_str(), copy.c_str()) == 0) {
            if (::unlink(path_.c_str()) == 0)
                return;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    throw SettingsWriteError("The settings file " + path_ + " couldn't be moved aside: " + std::strerror(errno));
}

void SettingsDefaults::writeThrough()
{
    // Keys of others go: they are never read, and would make every save rewrite them.
    for (const auto& key : settings_->allKeys()) {
        if (!key.startsWith(QLatin1String(ownKeyPrefix)))
            settings_->remove(key);
    }
    settings_->sync();
    if (settings_->status() == QSettings::AccessError) {
        // QSettings keeps its first error for good; a fresh object lets a later write succeed.
        open();
        throw SettingsWriteError("The settings file " + path_ + " couldn't be written.");
    }
}

} // namespace quillmere
