#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "server/settings.h"
#include "window/form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const ServerSettings settings = LoadServerSettings();
    TForm_KLV_Covid19 form(settings);
    // A blocked version ends the process at once, before the window takes any input.
    form.Terminate = [](int status) {
        std::fflush(nullptr);
        std::quick_exit(status);
    };
    form.show();
    return app.exec();
}
