#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "helpers/closeprobe.h"
#include "server/settings.h"
#include "window/form.h"

int main(int argc, char** argv) {
    // Answered before any display is opened, so it works on a machine without one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("VaskarolCovid19 %s\n", VK_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // The layout's sizes were made for a narrow sans-serif face; a wide default
    // face would cut captions at their given widths.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setStyleHint(QFont::SansSerif);
    QApplication::setFont(face);
    const ServerSettings settings = LoadServerSettings();
    TForm_KLV_Covid19 form(settings);
    // A blocked version ends the process at once, before the window takes any input.
    form.Terminate = [](int status) {
        std::fflush(nullptr);
        std::quick_exit(status);
    };
    form.show();
    InstallCloseProbe(&form);
    return app.exec();
}
