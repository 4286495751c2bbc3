#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include "window/accessibility.h"

namespace {

// The width `control` needs so that `text`, laid out by the style in the rect
// `textRect` of a control `width` wide, shows whole.
int NeededWidth(const QWidget* control, const QString& text, const QRect& textRect, int width) {
    return text.trimmed().isEmpty() ? 0
                                    : width - textRect.width() + control->fontMetrics().horizontalAdvance(text) + 1;
}

int NeededWidth(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return NeededWidth(box, box->text(), text, box->width());
}

int NeededWidth(QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect text = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    return NeededWidth(button, button->text(), text, button->width());
}

// A combo box shows its selected item in its edit field, which the style paints
// one pixel in from each side; every item must fit there.
int NeededWidth(QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    int needed = 0;
    for (int i = 0; i < combo->count(); ++i)
        needed = std::max(needed, NeededWidth(combo, combo->itemText(i), field.adjusted(1, 0, -1, 0), combo->width()));
    return needed;
}

int NeededWidth(QLabel* label) {
    if (label->wordWrap() || label->text().trimmed().isEmpty()) return 0;
    return NeededWidth(label, label->text(), label->contentsRect(), label->width());
}

int NeededWidth(QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The style sizes the label to the text itself; what must fit is the label inside the box.
    return box->title().trimmed().isEmpty() ? 0 : label.x() + box->fontMetrics().horizontalAdvance(box->title()) + 4;
}

int NeededWidth(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect text = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return NeededWidth(button, button->text(), text, button->width());
}

int NeededWidth(QWidget* w) {
    if (auto* box = qobject_cast<QCheckBox*>(w)) return NeededWidth(box);
    if (auto* radio = qobject_cast<QRadioButton*>(w)) return NeededWidth(radio);
    if (auto* combo = qobject_cast<QComboBox*>(w)) return NeededWidth(combo);
    if (auto* label = qobject_cast<QLabel*>(w)) return NeededWidth(label);
    if (auto* group = qobject_cast<QGroupBox*>(w)) return NeededWidth(group);
    if (auto* button = qobject_cast<QPushButton*>(w)) return NeededWidth(button);
    return 0;
}

}  // namespace

void FitCaptions(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow()) continue;
        const int needed = NeededWidth(w);
        if (needed > w->width()) w->resize(needed, w->height());
    }
}
