#pragma once

#include <vector>

#include "window/binding.h"

class QWidget;

// Gives each control of a tab's table the name and description its row says
// (see Spoken).
void NameControls(const std::vector<FieldBinding>& table);
// The same for one control that answers no record property.
void NameControl(QWidget* control, const Spoken& spoken);

// Grows, to the right, every label, check box, radio button, group-box title,
// button and combo box of `window` whose text the face needs more room for
// than the laid-out width gives; nothing ever shrinks.
void FitCaptions(QWidget* window);
