#pragma once

#include <QStringList>
#include <vector>

class QWidget;

// What assistive technology reads for the controls of the tab pages: the label
// or question the physician sees beside each control. A row without a name
// keeps the control's own caption (a check box, a radio button) and adds the
// question it answers as the description.
struct AccessibleText {
    QStringList controls;
    QString name;
    QString description;
};
const std::vector<AccessibleText>& AccessibleTexts();

// Applies the table to the controls of `window`. A drop-down is named by its
// question and the item chosen ("SEXO/GÊNERO: Feminino"), kept up to date.
void NameControls(QWidget* window);

// Grows, to the right, every label, check box, radio button, group-box title,
// button and combo box of `window` whose text the face needs more room for
// than the laid-out width gives; nothing ever shrinks.
void FitCaptions(QWidget* window);
