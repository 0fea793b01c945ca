#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// What every gallery executable does before it draws: render offscreen unless
// told otherwise, and write into a folder named on the command line.
namespace quillmere::gallery {

// Before the application object exists; a scale of 0 keeps Qt's own.
inline void renderOffscreen(int scale)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scale > 0 && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

// The first argument, or fallback; absent (after saying why) when it can't be made.
inline std::optional<QDir> outputFolder(const QStringList& arguments, const QString& fallback)
{
    const QString path = arguments.size() > 1 ? arguments.at(1) : fallback;
    QDir folder(path);
    if (!folder.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "Couldn't create the folder " << path << ".\n";
        return std::nullopt;
    }
    return folder;
}

} // namespace quillmere::gallery
