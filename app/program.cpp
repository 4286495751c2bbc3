#include "app/program.h"

#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>

#include "ui/closeprobe.h"
#include "ui/translations.h"
#include "client/settings.h"
#include "window/form.h"

int RunVaskarol(int argc, char** argv) {
    QApplication app(argc, argv);
    // The layout's sizes were made for a narrow sans-serif face; a wide default
    // face would cut captions at their given widths.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setStyleHint(QFont::SansSerif);
    QApplication::setFont(face);
    // Qt's own texts (edit menus, the calendar, standard buttons) in Portuguese like
    // the rest of the program, whatever the desktop's language.
    LoadPortugueseQtTexts();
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
