#pragma once

#include <functional>

class QObject;

// While a request is under way (a TBusyScope is alive) the window takes no input and
// no handler may run inside the one that made the request. Work queued with
// PostWhenIdle (exit handlers, tab clicks, ForceFocus) runs from the event loop once
// no request is under way, in the order it was queued; it is dropped when `context`
// is destroyed first.
class TBusyScope {
public:
    TBusyScope();
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};
bool IsBusy();
void PostWhenIdle(QObject* context, std::function<void()> work);
