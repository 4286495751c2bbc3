#include "ui/closeprobe.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

void InstallCloseProbe(QWidget* window) {
    if (qEnvironmentVariableIsEmpty("VASKAROL_CLOSE_ON_STDIN_END")) return;
    const QPointer<QWidget> target(window);
    QTimer::singleShot(0, window, [target] {
        if (!target || !target->isVisible()) return;
        std::printf("shown: %s %dx%d\n", target->windowTitle().toUtf8().constData(), target->width(),
                    target->height());
        std::fflush(stdout);
    });
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [notifier, target] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;  // only the end counts
        notifier->setEnabled(false);
        if (!target) return;
        // A close made while a request is under way is refused like the user's:
        // ask again until the window has gone.
        auto* retry = new QTimer(target);
        retry->setInterval(100);
        QObject::connect(retry, &QTimer::timeout, target, [target] {
            if (target->isVisible()) target->close();
        });
        retry->start();
        target->close();
    });
}
