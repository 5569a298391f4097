// Saves what an X display shows as a PNG: `screenshot FILE.png`, for the
// display in $DISPLAY (such as the virtual one run.sh starts). Built with
// the project, so a machine without image tools can still take a look.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: DISPLAY=:N %s FILE.png\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen on this display\n");
        return 1;
    }
    // Window 0 is the root window: everything on the screen.
    if (!screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
