// Every caption, item and text of the pages shows whole at its laid-out place,
// and check boxes and radio buttons take clicks over their whole laid-out size.
#include <QAbstractItemView>
#include <QGroupBox>
#include <QSet>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include "tests/window/window_fixture.h"

namespace {

class Captions : public WindowFixture {
protected:
    void SetUp() override { StartReady(); }

    QList<QWidget*> PageWidgets() const {
        QList<QWidget*> all;
        for (int i = 0; i < form->TabControl1->count(); ++i)
            all += form->TabControl1->widget(i)->findChildren<QWidget*>();
        return all;
    }

    // The room the style leaves for the text of `w`, and the text(s) it must hold.
    static QRect TextRoom(QWidget* w) {
        QStyle* style = w->style();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton o;
            o.initFrom(box);
            o.text = box->text();
            return style->subElementRect(QStyle::SE_CheckBoxContents, &o, box);
        }
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton o;
            o.initFrom(radio);
            o.text = radio->text();
            return style->subElementRect(QStyle::SE_RadioButtonContents, &o, radio);
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton o;
            o.initFrom(button);
            o.text = button->text();
            return style->subElementRect(QStyle::SE_PushButtonContents, &o, button);
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox o;
            o.initFrom(combo);
            // The style paints the item one pixel in from each side of the field.
            return style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, combo)
                .adjusted(1, 0, -1, 0);
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox o;
            o.initFrom(group);
            o.text = group->title();
            o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect label = style->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, group);
            return QRect(label.topLeft(), QPoint(group->width() - 1, label.bottom()));
        }
        if (auto* label = qobject_cast<QLabel*>(w)) return label->contentsRect();
        return {};
    }
    static QStringList Texts(QWidget* w) {
        QStringList texts;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
        if (auto* group = qobject_cast<QGroupBox*>(w)) texts << group->title();
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        texts.removeIf([](const QString& t) { return t.trimmed().isEmpty(); });
        return texts;
    }
};

TEST_F(Captions, EveryTextFitsTheRoomItsControlGivesIt) {
    QSet<QString> looked;
    for (QWidget* w : PageWidgets()) {
        const QRect room = TextRoom(w);
        for (const QString& text : Texts(w)) {
            SCOPED_TRACE(w->objectName().toStdString() + " \"" + text.toStdString() + "\"");
            looked << w->objectName();
            auto* label = qobject_cast<QLabel*>(w);
            if (label && label->wordWrap()) {
                // A wrapped text must fit its height.
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
                continue;
            }
            EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room.width());
            EXPECT_TRUE(w->rect().contains(room)) << "text room outside the control";
        }
    }
    // The walk reached the controls seen cut before.
    for (const char* seen : {"sexo_genero", "paciente_regiao_moradia", "teste_covid_sorologia_resultado",
                             "teste_covid_PCR_resultado", "usava_dmd_acet_glat", "Label33", "termo_aceite"})
        EXPECT_TRUE(looked.contains(QString::fromLatin1(seen))) << seen;

    // The tab captions, each in its own size, inside their buttons.
    QTabBar* bar = form->TabControl1->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        QFont f = bar->font();
        f.setPixelSize(i == 0 ? 16 : 14);
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(bar->tabText(i)), bar->tabRect(i).width()) << i;
    }
}

struct Laid {
    const char* control;
    QRect given;  // position and size of the layout
};

TEST_F(Captions, ControlsKeepTheirPlaceAndGrowOnlyToTheRight) {
    const Laid rows[] = {
        {"medicosus", {18, 21, 55, 19}},
        {"paciente_tavore_sim", {10, 13, 57, 19}},
        {"atendido_pelo_sus", {16, 24, 65, 19}},
        {"usava_dmd_acet_glat", {48, 119, 155, 19}},
        {"est_grip_dispneia", {43, 216, 120, 19}},
        {"sexo_genero", {494, 240, 93, 27}},
        {"paciente_regiao_moradia", {394, 389, 99, 27}},
        {"teste_covid_sorologia_resultado", {214, 56, 118, 27}},
        {"Label33", {33, 169, 672, 17}},
    };
    for (const Laid& row : rows) {
        SCOPED_TRACE(row.control);
        QWidget* control = w<QWidget>(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->pos(), row.given.topLeft());
        EXPECT_EQ(control->height(), row.given.height());
        EXPECT_GE(control->width(), row.given.width());
    }
}

// The rightmost point of `button`'s middle line that the window gives to the
// button itself (a neighbour laid over its end takes the clicks there).
QPoint RightmostReachable(QWidget* top, QAbstractButton* button) {
    for (int x = button->width() - 2; x >= 0; --x) {
        const QPoint at = button->mapTo(top, QPoint(x, button->height() / 2));
        if (top->childAt(at) == button) return QPoint(x, button->height() / 2);
    }
    return {-1, -1};
}

TEST_F(Captions, ChecksAndRadiosTakeAClickPastTheirCaptionThroughTheWindow) {
    for (int tab = 1; tab <= 7; ++tab) {
        form->TabControl1->setCurrentIndex(tab - 1);
        Settle();
        for (QAbstractButton* button : form->TabControl1->widget(tab - 1)->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) continue;
            if (!button->isEnabled() || button->isChecked()) continue;
            SCOPED_TRACE(button->objectName().toStdString());
            // Past the end of the caption, as far right as the window lets the mouse reach.
            const QPoint edge = RightmostReachable(form.get(), button);
            const int captionEnd = TextRoom(button).left() + button->fontMetrics().horizontalAdvance(button->text());
            // A neighbour may cover the end of the rectangle, never the caption or the room just past it.
            EXPECT_GE(edge.x(), captionEnd);
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, button->mapTo(form.get(), edge));
            Settle();
            EXPECT_TRUE(button->isChecked());
        }
    }
}

TEST_F(Captions, TheStateListOpensWithAboutTenRows) {
    form->TabControl1->setCurrentIndex(1);
    Settle();
    auto* estado = w<QComboBox>("paciente_estado_moradia");
    ASSERT_EQ(estado->count(), 27);
    PersonClick(estado);
    QAbstractItemView* list = estado->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    Settle();
    const int row = list->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    const double rows = double(list->viewport()->height()) / row;
    EXPECT_GE(rows, 9.5);
    EXPECT_LE(rows, 11.0);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);  // the other states scroll into view
    PersonKey(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !list->isVisible(); }));
}

}  // namespace
