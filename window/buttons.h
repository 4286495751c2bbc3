#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

// The answer controls of the tab pages. Each takes its whole laid-out rectangle
// as its click area: the style's own hit test covers only the box and caption,
// which makes a short caption a small target.

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override;
};

// A radio button that stays a Tab stop of its own whichever button of its group
// is selected, and answers its group with the arrow keys.
class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A combo box that assistive technology names by its label, never by the item
// it happens to show (the value is reported apart).
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
};
