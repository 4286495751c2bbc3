#include "app/program.h"

#include <QApplication>

#include "ui/closeprobe.h"
#include "ui/translations.h"
#include "client/settings.h"
#include "window/form.h"
#include "window/program_setup.h"

int RunVaskarol(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message windows and Qt's own dialogs too: a wide default face would cut
    // captions at their given widths.
    QApplication::setFont(LayoutFace());
    // Qt's own texts (edit menus, the calendar, standard buttons) in Portuguese like
    // the rest of the program, whatever the desktop's language.
    LoadPortugueseQtTexts();
    const ServerSettings settings = LoadServerSettings();
    // The window's own options: a blocked version ends the process at once, before
    // the window takes any input.
    TForm_KLV_Covid19 form(settings);
    form.show();
    InstallCloseProbe(&form);
    return app.exec();
}
