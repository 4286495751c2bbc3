#pragma once

#include <QEvent>

// True for the events by which a person acts on a window: mouse buttons and wheel,
// keys and shortcuts, the context menu, touch and tablet. Moves, hovers and focus
// changes are not among them.
bool IsUserInput(QEvent::Type type);
