#include "ui/busy.h"

#include <QPointer>
#include <QTimer>
#include <utility>
#include <vector>

namespace {

int g_busy = 0;

struct Pending {
    QPointer<QObject> context;
    std::function<void()> work;
};
std::vector<Pending>& pending() {
    static std::vector<Pending> list;
    return list;
}

void post(QObject* context, std::function<void()> work) {
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, work = std::move(work)] {
        if (!guard) return;
        if (g_busy > 0)
            pending().push_back({guard, work});  // runs once the request has ended
        else
            work();
    });
}

}  // namespace

TBusyScope::TBusyScope() { ++g_busy; }

TBusyScope::~TBusyScope() {
    if (--g_busy > 0) return;
    // Queued again in the order they were asked for: they run after the handler
    // that made the request, as they would have without it.
    std::vector<Pending> later;
    later.swap(pending());
    for (Pending& p : later)
        if (p.context) post(p.context, std::move(p.work));
}

bool IsBusy() { return g_busy > 0; }

void PostWhenIdle(QObject* context, std::function<void()> work) {
    if (context) post(context, std::move(work));
}
