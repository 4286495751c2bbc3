#include "helpers/libcovid19.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

void ForceFocus(QWidget* control) {
    if (!control)
        return;
    // Queued on the UI thread: a focus request made inside a focus change (an
    // exit handler) would be lost, so it waits until that change is over.
    QPointer<QWidget> target(control);
    QTimer::singleShot(0, control, [target] {
        if (target && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    });
}
