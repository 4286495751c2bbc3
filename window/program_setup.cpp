/*
 * Builds the layout font; ends the process with quick_exit after flushing all C output streams.
 */
#include "window/program_setup.h"

#include <cstdio>
#include <cstdlib>

QFont LayoutFace() {
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setStyleHint(QFont::SansSerif);
    return face;
}

void EndProcess(int status) {
    std::fflush(nullptr);
    std::quick_exit(status);
}
