// Draws the application icon into a hicolor tree at the sizes given:
// quillmere-render-icons <hicolor folder> <icon name> <size>...
#include "QuillmereArtwork.h"

#include <QDir>
#include <QImage>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    // The program name counts in argc, so 4 arguments means a folder, a name and at least one
    // size.
    if (argc < 4) {
        std::cerr << "usage: quillmere-render-icons <hicolor folder> <icon name> <size>...\n";
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int index = 3; index < argc; ++index) {
        const int size = std::stoi(argv[index]);
        // A single arg(size) fills both %2 marks, so size 48 gives <root>/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder)) {
            std::cerr << "Couldn't create " << folder.toStdString() << "\n";
            return 1;
        }
        // The extension is added here, so the icon name is passed without it.
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // A failed save ends the run at once, and the sizes already written stay on disk.
        if (!quillmere::QuillmereArtwork::applicationIconImage(size).save(file, "PNG")) {
            std::cerr << "Couldn't write " << file.toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
