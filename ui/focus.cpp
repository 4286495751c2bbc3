#include "ui/focus.h"
#include "ui/busy.h"

#include <QPointer>
#include <QWidget>

void ForceFocus(QWidget* control) {
    if (!control)
        return;
    // Queued on the UI thread: a focus request made inside a focus change (an
    // exit handler) would be lost, so it waits until that change is over, and
    // until any request under way has ended.
    QPointer<QWidget> target(control);
    PostWhenIdle(control, [target] {
        if (target && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    });
}
