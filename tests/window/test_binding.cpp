// The binding conventions, once per kind of control, on a small form of their own.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "window/binding.h"
#include "window/widgets.h"

namespace {

using F = Covid19Field;

class BindingTest : public ::testing::Test {
protected:
    QWidget root;
    QLineEdit* edit = make<QLineEdit>("edit");
    QLineEdit* id = make<QLineEdit>("ID");
    QPlainTextEdit* memo = make<QPlainTextEdit>("memo");
    QComboBox* combo = make<QComboBox>("combo");
    TDateEdit* date = make<TDateEdit>("date");
    QRadioButton* sim = make<QRadioButton>("sim");
    QRadioButton* nao = make<QRadioButton>("nao");
    QButtonGroup group;

    template <class W>
    W* make(const char* name) {
        auto* w = new W(&root);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    void SetUp() override {
        edit->setMaxLength(7);
        combo->addItems({"Branca", "Amarela/asiática ", "SP"});
        combo->setCurrentIndex(-1);
        sim->setText("Sim");
        nao->setText("Não");
        group.addButton(sim);
        group.addButton(nao);
    }
    const Binding radio{BindKind::Radio, F::Fpaciente_tavore, {"sim", "nao"}};
};

TEST_F(BindingTest, MemoLinesGoOutWithCrLfAndComeBackFromAnyBreak) {
    const Binding b{BindKind::Memo, F::Fmedic_conc_coment, {"memo"}};
    struct Row { const char* name; QString stored; QString shown; QString sentBack; };
    const Row rows[] = {
        {"CrLf", "a\r\nb", "a\nb", "a\r\nb"},
        {"LoneCr", "a\rb", "a\nb", "a\r\nb"},
        {"LoneLf", "a\nb", "a\nb", "a\r\nb"},
        {"TrailingBreakGivesEmptyLastLine", "a\r\n", "a\n", "a\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCovid19 stored;
        stored.SetMedic_conc_coment(r.stored);
        LoadBinding(&root, b, stored);
        EXPECT_EQ(memo->toPlainText(), r.shown);
        TCovid19 sent;
        SendBinding(&root, b, sent);
        EXPECT_EQ(sent.GetMedic_conc_coment(), r.sentBack);
    }
}

TEST_F(BindingTest, ComboMatchesOnlyAToZWithoutCase) {
    const Binding b{BindKind::Combo, F::Fcor_raca, {"combo"}};
    struct Row { const char* name; QString stored; int index; };
    const Row rows[] = {
        {"SmallLettersWithBlank", "amarela/asiática ", 1},
        {"WithoutTheBlank", "amarela/asiática", -1},
        {"AccentInOtherCase", "AMARELA/ASIÁTICA ", -1},
        {"State", "sp", 2},
        {"Empty", "", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        combo->setCurrentIndex(0);
        TCovid19 stored;
        stored.SetCorRaca(r.stored);
        LoadBinding(&root, b, stored);
        EXPECT_EQ(combo->currentIndex(), r.index);
        TCovid19 sent;
        sent.SetCorRaca("untouched");
        SendBinding(&root, b, sent);
        EXPECT_EQ(sent.GetCorRaca(), r.index < 0 ? QString("untouched") : combo->itemText(r.index));
    }
}

TEST_F(BindingTest, RadioGroupSelectsByExactCaptionAndSendsNothingWhenNone) {
    struct Row { const char* name; QString stored; bool sim, nao; };
    const Row rows[] = {{"Sim", "Sim", true, false}, {"Nao", "Não", false, true}, {"SmallLetters", "sim", false, false},
                        {"Empty", "", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim->setChecked(true);
        TCovid19 stored;
        stored.SetPacienteTavore(r.stored);
        LoadBinding(&root, radio, stored);
        EXPECT_EQ(sim->isChecked(), r.sim);
        EXPECT_EQ(nao->isChecked(), r.nao);
        TCovid19 sent;
        SendBinding(&root, radio, sent);
        EXPECT_EQ(sent.GetPacienteTavore(), r.sim ? "Sim" : r.nao ? "Não" : "");
    }
}

TEST_F(BindingTest, EditLoadIsCutToItsMaximumLength) {
    TCovid19 stored;
    stored.SetDataInicioDoencaNeuro("03/2020 e mais");
    LoadBinding(&root, {BindKind::Edit, F::Fdata_inicio_doenca_neuro, {"edit"}}, stored);
    EXPECT_EQ(edit->text(), QStringLiteral("03/2020"));
}

TEST_F(BindingTest, IdIsSentAsAnIntegerOrZero) {
    const Binding b{BindKind::Edit, F::Fid, {"ID"}};
    const std::pair<QString, int> rows[] = {{"", 0}, {"abc", 0}, {"42", 42}, {"4 2", 0}};
    for (const auto& [text, expected] : rows) {
        id->setText(text);
        TCovid19 sent;
        SendBinding(&root, b, sent);
        EXPECT_EQ(sent.GetId(), expected) << text.toStdString();
    }
}

TEST_F(BindingTest, DateEditTakesTheTextAndOnlyARealDate) {
    const Binding b{BindKind::DateEdit, F::Fdata_coleta_covid19_pcr, {"date"}};
    date->setDate(QDate(2020, 3, 19));
    TCovid19 stored;
    stored.SetDataColetaCovid19Pcr("05/04/2020");
    LoadBinding(&root, b, stored);
    EXPECT_EQ(date->date(), QDate(2020, 4, 5));
    stored.SetDataColetaCovid19Pcr("ontem");
    EXPECT_NO_THROW(LoadBinding(&root, b, stored));
    EXPECT_EQ(date->text(), QStringLiteral("ontem"));
    EXPECT_EQ(date->date(), QDate(2020, 4, 5));
    ClearControl(&root, "date");
    EXPECT_EQ(date->text(), QString());
    EXPECT_EQ(date->date(), QDate(2020, 4, 5));
    TCovid19 sent;
    SendBinding(&root, b, sent);
    EXPECT_EQ(sent.GetDataColetaCovid19Pcr(), QString());
}

TEST_F(BindingTest, LoadOnlyWhenNotEmptySkipsAnEmptyValue) {
    date->setText("01/01/2021");
    LoadBinding(&root, {BindKind::DateEdit, F::Fdata_ini_sint_grip, {"date"}, true}, TCovid19{});
    EXPECT_EQ(date->text(), QStringLiteral("01/01/2021"));
}

TEST_F(BindingTest, ClearLeavesAnExclusiveGroupWithNoneSelected) {
    nao->setChecked(true);
    ClearControl(&root, "nao");
    EXPECT_FALSE(nao->isChecked());
    EXPECT_FALSE(sim->isChecked());
    EXPECT_TRUE(group.exclusive());
    sim->setChecked(true);  // still exclusive afterwards
    nao->setChecked(true);
    EXPECT_FALSE(sim->isChecked());
}

}  // namespace

namespace {

TEST_F(BindingTest, LoadedEditShowsItsTextFromTheStart) {
    // A text longer than the edit is wide would otherwise show only its end.
    edit->setMaxLength(200);
    edit->resize(40, 20);
    TCovid19 stored;
    stored.SetPaciente(QStringLiteral("Maria da Conceição dos Santos Albuquerque"));
    LoadBinding(&root, {BindKind::Edit, F::Fpaciente, {"edit"}}, stored);
    EXPECT_EQ(edit->text(), stored.GetPaciente());
    EXPECT_EQ(edit->cursorPosition(), 0);
}

}  // namespace
