#pragma once

class QWidget;

// Gives the focus to the control once the current event and focus change are
// over. A control hidden, disabled or destroyed by then is left alone.
void ForceFocus(QWidget* control);
