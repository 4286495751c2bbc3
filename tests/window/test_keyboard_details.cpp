// What the keyboard does beyond the Tab order: Ctrl+Tab from any control, the
// strip showing its focus, Enter and Space on a focused button. Keys go through
// the window, as a person's do.
#include <QImage>
#include <QPlainTextEdit>
#include <QWindow>

#include "tests/window/test_road.h"

namespace {

// Fixture for the keyboard tests: it places the focus as a person would and sends keys to the
// native window, so each key goes through Qt's normal delivery to whichever widget holds the
// focus.
class KeyboardDetails : public RoadFixture {
protected:
    // Keys go to this QWindow rather than to a chosen widget, so the focus widget and its parents
    // decide what a key does.
    QWindow* Window() const { return form->windowHandle(); }

    // The focus where Tab or a click would have put it.
    void FocusOn(QWidget* control) {
        // The control's page is shown first because a widget on a hidden page cannot take the
        // focus; Activate then restores the active window, which a closed message window may have
        // left inactive.
        form->TabControl1->setCurrentIndex(PageOf(control));
        Activate();
        control->setFocus(Qt::TabFocusReason);
        Settle();
        // A child of the control is accepted because a composite control can pass the focus on to
        // an inner widget.
        ASSERT_TRUE(control == Focused() || control->isAncestorOf(Focused()));
    }
    // Returns the index of the first page that contains the control, or -1 when no page does.
    int PageOf(QWidget* control) const {
        for (int i = 0; i < form->TabControl1->count(); ++i)
            if (form->TabControl1->widget(i)->isAncestorOf(control)) return i;
        return -1;
    }
    // Settle lets the slots and queued events that the key set off run before the test reads the
    // window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Window(), key, modifiers);
        Settle();
    }
};

// Names the control focused before the key; step is the expected change of page index, +1 forward
// or -1 backward.
struct TabKeyCase {
    const char* name;
    const char* control;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
};

// Makes gtest print only the case name instead of the struct's raw bytes.
void PrintTo(const TabKeyCase& c, std::ostream* os) { *os << c.name; }

class TabKeyTest : public KeyboardDetails, public ::testing::WithParamInterface<TabKeyCase> {};

TEST_P(TabKeyTest, ChangesTheTabFromAnyControl) {
    const TabKeyCase& c = GetParam();
    StartReady();
    // The serology answers take input once a test was taken.
    w<QRadioButton>("teste_covid_colhida")->setChecked(true);
    w<QCheckBox>("teste_covid_sorologia")->setChecked(true);
    auto* control = w<QWidget>(c.control);
    ASSERT_NO_FATAL_FAILURE(FocusOn(control));
    const int from = form->TabControl1->currentIndex();
    const int count = form->TabControl1->count();
    Press(c.key, c.modifiers);
    // Adding count keeps the sum non-negative before the modulo. With 7 pages, from 6 with step +1
    // gives (6+1+7)%7 = 0, the wrap case, and from 0 with step -1 gives (0-1+7)%7 = 6.
    EXPECT_EQ(form->TabControl1->currentIndex(), (from + c.step + count) % count);
    // The switch must happen without any message window; the failure output lists any messages
    // that appeared.
    EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(u'|').toStdString();
}

constexpr auto kCtrl = Qt::ControlModifier;
// The backward cases send Key_Backtab together with Shift, which is how Shift+Tab arrives from a
// keyboard.
constexpr auto kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

INSTANTIATE_TEST_SUITE_P(
    Window, TabKeyTest,
    ::testing::Values(TabKeyCase{"CtrlTabFromADropDown", "sexo_genero", Qt::Key_Tab, kCtrl, 1},
                      TabKeyCase{"CtrlShiftTabFromADropDown", "cor_raca", Qt::Key_Backtab, kCtrlShift, -1},
                      TabKeyCase{"CtrlTabFromAResultDropDown", "teste_covid_sorologia_resultado", Qt::Key_Tab,
                                 kCtrl, 1},
                      TabKeyCase{"CtrlTabFromAMemo", "medic_conc_coment", Qt::Key_Tab, kCtrl, 1},
                      TabKeyCase{"CtrlShiftTabFromAMemo", "tomo_alt_desc_padrao", Qt::Key_Backtab, kCtrlShift, -1},
                      TabKeyCase{"CtrlTabFromAnEdit", "nome_paciente", Qt::Key_Tab, kCtrl, 1},
                      TabKeyCase{"CtrlTabFromARadioButton", "usava_dmd_sim", Qt::Key_Tab, kCtrl, 1},
                      TabKeyCase{"CtrlShiftTabFromACheckBox", "usava_dmd_acet_glat", Qt::Key_Backtab, kCtrlShift,
                                 -1},
                      TabKeyCase{"CtrlTabFromADateEdit", "data_ini_sint_grip", Qt::Key_Tab, kCtrl, 1},
                      TabKeyCase{"CtrlPageDownFromADropDown", "paciente_regiao_moradia", Qt::Key_PageDown, kCtrl, 1},
                      TabKeyCase{"CtrlPageUpFromADropDown", "paciente_estado_moradia", Qt::Key_PageUp, kCtrl, -1},
                      TabKeyCase{"CtrlTabFromTheLastTabWraps", "Button1", Qt::Key_Tab, kCtrl, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With consent unchecked, Ctrl+Tab from a drop-down must hit the consent check, show its message
// and end on page 0.
TEST_F(KeyboardDetails, CtrlTabFromADropDownGoesThroughTheConsentCheck) {
    StartReady();
    w<QCheckBox>("termo_aceite")->setChecked(false);
    ASSERT_NO_FATAL_FAILURE(FocusOn(w<QComboBox>("cor_raca")));
    Press(Qt::Key_Tab, kCtrl);
    // Polled, because the message window may appear after the key event has already returned.
    ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty(); }));
    EXPECT_EQ(modals.messages(),
              QStringList{QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados.")});
    EXPECT_EQ(form->TabControl1->currentIndex(), 0);
    // The drop-down kept its answer: the key chose no item.
    EXPECT_EQ(w<QComboBox>("cor_raca")->currentIndex(), -1);
}

// Focus on the tab strip shows only in how it is painted, so the test compares grabbed pixels of
// the current tab.
TEST_F(KeyboardDetails, TheTabStripShowsWhenItHasTheFocus) {
    StartReady();
    QTabBar* bar = form->TabControl1->tabBar();
    // Grabs only the rectangle of the current tab, so changes elsewhere on the strip do not count.
    const auto current = [&] { return bar->grab(bar->tabRect(bar->currentIndex())).toImage(); };
    ASSERT_NO_FATAL_FAILURE(FocusOn(w<QLineEdit>("data_inicio_doenca_neuro")));
    const QImage without = current();
    bar->setFocus(Qt::TabFocusReason);  // where Tab reaches it
    Settle();
    ASSERT_EQ(Focused(), bar);
    const QImage with = current();
    EXPECT_NE(with, without);
    // The arrow keys move the shown focus along with the tab.
    Press(Qt::Key_Right);
    // The Right arrow moves one page forward, so reaching 3 means the date field sat on page 2.
    ASSERT_EQ(form->TabControl1->currentIndex(), 3);
    ASSERT_EQ(Focused(), bar);
    const QImage secondWith = current();
    // Moving the focus to a control on another page takes it off the strip, so the current tab
    // must now be drawn without the focus look.
    FocusOn(w<QCheckBox>("usava_dmd_acet_glat"));
    EXPECT_NE(secondWith, current());
}

struct ButtonKeyCase {
    const char* name;
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The only message expected; the test compares it with the full list.
    const char* message;  // what pressing the button shows
};

void PrintTo(const ButtonKeyCase& c, std::ostream* os) { *os << c.name; }

class ButtonKeyTest : public KeyboardDetails, public ::testing::WithParamInterface<ButtonKeyCase> {};

TEST_P(ButtonKeyTest, PressesTheFocusedButton) {
    const ButtonKeyCase& c = GetParam();
    StartReady();
    // An empty CRM makes Enviar stop at its CRM check, and the CPF enables Cancelar, which then
    // asks its question.
    Identify(QString(), QString::fromLatin1(kCpf));  // "Cancelar" takes input; no CRM to send
    ASSERT_NO_FATAL_FAILURE(FocusOn(w<QPushButton>(c.button)));
    Press(c.key, c.modifiers);
    ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty(); }));
    EXPECT_EQ(modals.messages(), QStringList{QString::fromUtf8(c.message)});
    // Neither button may reach the server: Enviar stops at the CRM and Cancelar waits at its
    // question.
    EXPECT_TRUE(server.requests().empty());
}

// Return, keypad Enter (with KeypadModifier) and Space must each press the focused button, and
// each shows that button's message.
INSTANTIATE_TEST_SUITE_P(
    Window, ButtonKeyTest,
    ::testing::Values(ButtonKeyCase{"ReturnOnEnviar", "Button1", Qt::Key_Return, {}, "Atenção, informe o CRM!"},
                      ButtonKeyCase{"KeypadEnterOnEnviar", "Button1", Qt::Key_Enter, Qt::KeypadModifier,
                                    "Atenção, informe o CRM!"},
                      ButtonKeyCase{"SpaceOnEnviar", "Button1", Qt::Key_Space, {}, "Atenção, informe o CRM!"},
                      ButtonKeyCase{"ReturnOnCancelar", "btnCancelar", Qt::Key_Return, {},
                                    "Deseja cancelar as alterações?"},
                      ButtonKeyCase{"SpaceOnCancelar", "btnCancelar", Qt::Key_Space, {},
                                    "Deseja cancelar as alterações?"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
