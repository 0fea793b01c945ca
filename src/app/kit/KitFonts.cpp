/*
 * Builds the fonts the kit draws with. system() and monospaced() start from the application's and
 * the platform's fonts, title() from a family looked up once; each then gets its size through
 * applySize() and its weight. symbolFamily() hands back only a name, found by the same
 * loadFamily() search. The lookups need the font database, so a QGuiApplication must exist before
 * the first call.
 */
#include "KitFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

namespace quillmere::KitFonts {

namespace {

// Loads the first file found in the standard font folders; returns its family.
QString loadFamily(const QString& familyName, const QStringList& relativePaths)
{
    // A family the database already knows needs no file, so nothing is loaded twice.
    if (QFontDatabase::families().contains(familyName))
        return familyName;
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    folders << QStringLiteral("/usr/local/share/fonts") << QStringLiteral("/usr/share/fonts");
    for (const QString& folder : folders) {
        for (const QString& relative : relativePaths) {
            const QString path = QDir(folder).filePath(relative);
            if (!QFileInfo::exists(path))
                continue;
            // A negative id means the file could not be loaded; the search goes on with the next
            // path.
            const int id = QFontDatabase::addApplicationFont(path);
            if (id < 0)
                continue;
            // The name comes from the font file itself, so it can differ from familyName.
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
    }
    return {};
}

void applySize(QFont& font, qreal size)
{
    // Points at 96 per inch are device-independent pixels; a point size keeps
    // fractional sizes such as 11.5 that a pixel size would round.
    font.setPointSizeF(size * 72.0 / 96.0);
}

} // namespace

QFont system(qreal size, QFont::Weight weight, qreal tracking)
{
    QFont font = QGuiApplication::font();
    applySize(font, size);
    font.setWeight(weight);
    // Zero leaves the spacing of the base font as it is.
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont monospaced(qreal size, QFont::Weight weight, qreal tracking)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    applySize(font, size);
    font.setWeight(weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont title(qreal size, QFont::Weight weight)
{
    // Resolved on the first call and kept for the life of the process, an empty result included: a
    // font installed later is not picked up.
    static const QString family = [] {
        QString found = loadFamily(QStringLiteral("Dancing Script"),
                                   {QStringLiteral("opentype/dancingscript/DancingScript-Bold.otf"),
                                    QStringLiteral("opentype/dancingscript/DancingScript-Regular.otf"),
                                    QStringLiteral("truetype/dancingscript/DancingScript-Bold.ttf"),
                                    QStringLiteral("truetype/dancingscript/DancingScript-Regular.ttf")});
        if (!found.isEmpty())
            return found;
        // Takes the first family with "script" anywhere in its name, in any case, in the order the
        // database lists them.
        for (const QString& candidate : QFontDatabase::families()) {
            if (candidate.contains(QStringLiteral("Script"), Qt::CaseInsensitive))
                return candidate;
        }
        return QString();
    }();
    QFont font = family.isEmpty() ? QGuiApplication::font() : QFont(family);
    if (family.isEmpty())
        font.setStyleHint(QFont::Cursive);
    applySize(font, size);
    font.setWeight(weight);
    return font;
}

QString symbolFamily()
{
    static const QString family =
        loadFamily(QStringLiteral("Material Icons"),
                   {QStringLiteral("truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
                    QStringLiteral("opentype/material-design-icons-iconfont/MaterialIcons-Regular.otf")});
    return family;
}

} // namespace quillmere::KitFonts
