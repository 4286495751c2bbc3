// Linked into a program for the start-up benchmark: once the first window has been
// painted and flushed, prints "<CLOCK_MONOTONIC ns> <VmRSS kB>" and ends the process.
//
// The moment is taken at the first event of any kind after the first paint pass
// of a window began: painting a window and its children and flushing the result
// to the screen send nothing but paint events, so the next event marks the frame
// as done. Waiting for the next pass of the event loop instead would also count
// whatever the program posted before the frame (the version check starts there).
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
        if (!m_painting) {
            m_painting = event->type() == QEvent::Paint && watched->isWidgetType() &&
                         static_cast<QWidget*>(watched)->isWindow();
            // An event that surely follows the frame, for a program that has nothing
            // more to do once it is drawn.
            if (m_painting) QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
            return false;
        }
        if (event->type() == QEvent::Paint) return false;
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        std::printf("%lld %ld\n", static_cast<long long>(ns), ResidentKb());
        std::fflush(stdout);
        _exit(0);
    }

private:
    bool m_painting = false;
};

void installProbe() { qApp->installEventFilter(new FirstFrame); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
