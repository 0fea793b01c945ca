#include "desktop/SettingsDefaults.h"

#include "core/BuildInfo.h"

#include <QSettings>
#include <QStandardPaths>

namespace quillmere {

namespace {

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    : settings_(std::make_unique<QSettings>(toQString(filePath), QSettings::IniFormat))
{
    settings_->setFallbacksEnabled(false);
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
    settings_->setValue(toQString(key), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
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
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
        settings_->setFallbacksEnabled(false);
        throw SettingsWriteError("The settings file " + path.toStdString() + " couldn't be written.");
    }
}

} // namespace quillmere
