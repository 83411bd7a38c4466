// make-art: paints the album and shelf artwork and writes the PNG files that the programs load
// through their Qt resources.
//
//   make-art RESOURCES              writes RESOURCES/{album,shelf,common}/*.png
//   make-art RESOURCES --preview DIR   also writes composite previews into DIR
//   make-art RESOURCES --preview-only DIR   only the previews, from the files already written

#include "assets.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Offscreen is enough: nothing is shown, but fonts and painting need a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make-art RESOURCES [--preview DIR | --preview-only DIR]\n");
        return 2;
    }
    const QString resources = QDir(args[1]).absolutePath();
    QString preview;
    bool previewOnly = false;
    for (int i = 2; i + 1 < args.size(); ++i) {
        if (args[i] == "--preview" || args[i] == "--preview-only") {
            preview = args[i + 1];
            previewOnly = args[i] == "--preview-only";
        }
    }
    if (!previewOnly) {
        QDir().mkpath(resources + "/album");
        QDir().mkpath(resources + "/shelf");
        QDir().mkpath(resources + "/common");
        art::writeAlbumArt(resources + "/album");
        art::writeCommonArt(resources + "/common");
        art::writeAnimations(resources + "/common");
        art::writeShelfArt(resources + "/shelf");
    }
    if (!preview.isEmpty())
        art::writePreviews(resources, preview);
    return 0;
}
