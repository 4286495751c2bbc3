#pragma once

class QWidget;

// For smoke tests of an installed program only; does nothing unless the
// environment variable VASKAROL_CLOSE_ON_STDIN_END is set. Then, once the event
// loop runs with `window` shown, one line "shown: TITLE WxH" goes to standard
// output, and when standard input ends the window is closed as its close box
// closes it, so the test sees the program's own way out.
void InstallCloseProbe(QWidget* window);
