// VaskarolConfigurar: the window that tries and writes the program's server settings.
#include <QApplication>
#include <sys/stat.h>

#include "configure/config_window.h"
#include "ui/closeprobe.h"
#include "client/settings.h"

int main(int argc, char** argv) {
    // Whatever this program creates holds a password.
    ::umask(077);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VaskarolConfigurar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Configurar servidor"));
    QApplication::setDesktopFileName(QStringLiteral("org.vaskarol.KLVCovid19"));
    ServerConfigWindow window(SettingsFilePath());
    window.show();
    InstallCloseProbe(&window);
    return app.exec();
}
