#pragma once

#include <QFont>

// What the program and its window set up alike, kept here once.

// The face the layout's widths and heights were made for: a narrow sans-serif, so
// that every desktop measures the captions the same way and none is cut.
QFont LayoutFace();

// Ends the process at once with `status`, its output flushed: a blocked version
// must take no input, and no handler may run on after it.
[[noreturn]] void EndProcess(int status);
