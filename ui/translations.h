#pragma once

// Installs Qt's own Brazilian Portuguese texts (edit menus, the calendar, standard
// buttons) whatever the desktop's language; false when they are not installed.
bool LoadPortugueseQtTexts();
