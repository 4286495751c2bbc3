// Linked into a program for the start-up benchmark: once the first window has been
// painted and flushed, prints "<CLOCK_MONOTONIC ns> <VmRSS kB>" and ends the process.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "tests/support/resident_memory.h"

namespace {

class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            m_seen = true;
            // Queued: runs once this paint and the flush to the screen are done.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count();
                    std::printf("%lld %ld\n", static_cast<long long>(ns), ResidentKb());
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installProbe() { qApp->installEventFilter(new FirstFrame); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
