// DMD, symptoms, exams and comorbidities tabs: the symptom-group rule, the
// question-13 rule, the duration filter, the memos and the start-date load.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <ostream>

#include "tests/support/modal_answerer.h"
#include "tests/window/page_orders.h"
#include "tests/window/window_fixture.h"
#include "window/binding.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

// Tab numbers count from one: Open clicks the tab header at index tab - 1, while Binding and the
// page orders are asked for with the numbers as they stand, so 4 to 7 cover the DMD, symptoms,
// exams and comorbidities tabs.
constexpr int kFirstTab = 4, kLastTab = 7;

// The twenty-one symptom boxes of the group and the DMD description.
const QStringList kSymptomGroup = {
    "Est_grip_febre", "Est_grip_calafrio", "est_grip_coriza", "Est_grip_cefaleia", "est_grip_diarreia",
    "est_grip_dispneia", "est_grip_fadiga", "Est_grip_mialgia", "Est_grip_artralgia", "Est_grip_pneumo_s_complic",
    "Est_grip_pneumo_grave", "Est_grip_sara", "Est_grip_sepse", "Est_grip_choq_sept", "Est_grip_disfuncao",
    "est_grip_saturacao", "est_grip_dor_garganta", "est_grip_dor_abdominal", "Est_grip_tosse_seca",
    "Est_grip_linfop", "Est_grip_infart_gang", "usava_dmd_outros_desc"};

// Fixture for the filling rules without a person: the form is built with default server settings
// and never started, so values go in through setChecked, setText and CarregaFormulario rather than
// through mouse and keys.
class TabsTest : public ::testing::Test {
protected:
    TabsTest() : form(ServerSettings{}) {}

    void TearDown() override {
        // A rule that raised would have shown the error box.
        EXPECT_TRUE(answerer.seen().isEmpty()) << answerer.messages().join(" | ").toStdString();
    }

    // Looks a control up by object name anywhere in the form; a missing name adds a non-fatal
    // failure and returns null, so the test goes on and reports every missing control.
    template <class W = QWidget>
    W* w(const QString& name) {
        W* found = form.findChild<W*>(name);
        if (!found) ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }
    QCheckBox* box(const QString& name) { return w<QCheckBox>(name); }

    // A stored record as the patient lookup hands it over: same (empty) CRM, a number.
    static TCovid19 Stored() {
        TCovid19 r;
        r.SetId(17);
        return r;
    }
    void Load(const TCovid19& r) { form.CarregaFormulario(&r); }
    // Builds a fresh record by running the send bindings of tabs 4 to 7 in order; fields bound on
    // other tabs keep the record's defaults, so the id is never set here.
    TCovid19 Send() {
        TCovid19 r;
        for (int tab = kFirstTab; tab <= kLastTab; ++tab)
            for (const FieldBinding& b : form.Binding(tab).send) SendBinding(b, r);
        return r;
    }

    ModalAnswerer answerer;
    TForm_KLV_Covid19 form;
};

// The same window shown and started, for what a person does with mouse and keys.
class TabsByHand : public WindowFixture {
protected:
    void SetUp() override { StartReady(); }
    void TearDown() override {
        EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(" | ").toStdString();
    }
    template <class W = QWidget>
    W* c(const QString& name) {
        W* found = form->findChild<W*>(name);
        if (!found) ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }
    QCheckBox* box(const QString& name) { return c<QCheckBox>(name); }
    // Clicks the tab header as a person would and then checks that the page really changed, so
    // later clicks land on visible controls.
    void Open(int tab) {
        ClickTab(tab - 1);
        ASSERT_EQ(form->TabControl1->currentIndex(), tab - 1);
    }
    TCovid19 Send() {
        TCovid19 r;
        for (int tab = kFirstTab; tab <= kLastTab; ++tab)
            for (const FieldBinding& b : form->Binding(tab).send) SendBinding(b, r);
        return r;
    }
};

// ---- Rule A: "Assintomático" and the symptom group ----

TEST_F(TabsByHand, SymptomGroupIsExactlyTheSymptomBoxesAndTheDmdDescription) {
    // Whatever "Assintomático" switches off, on any tab, when a person ticks it.
    Open(5);
    // Snapshot across the whole form, not just the symptoms tab, so that a control disabled on the
    // DMD tab shows up too.
    QList<QWidget*> enabled;
    for (QWidget* w : form->findChildren<QWidget*>())
        if ((qobject_cast<QCheckBox*>(w) || qobject_cast<QLineEdit*>(w)) && w->isEnabled()) enabled << w;
    PersonClick(box("est_grip_assintomatico"));
    ASSERT_TRUE(box("est_grip_assintomatico")->isChecked());
    QSet<QString> group;
    // Only controls that were enabled before the click and disabled after it count, so controls
    // that start disabled cannot fall into the group.
    for (QWidget* w : enabled)
        if (!w->isEnabled()) group.insert(w->objectName());
    EXPECT_EQ(group, QSet<QString>(kSymptomGroup.begin(), kSymptomGroup.end()));
}

TEST_F(TabsByHand, TickingEmptiesAndDisablesTheGroupUntickingOnlyEnables) {
    // Filled by program before the tab is shown, so the values are already in place when the rule
    // runs.
    box("Est_grip_febre")->setChecked(true);
    box("Est_grip_tosse_seca")->setChecked(true);
    c<QLineEdit>("usava_dmd_outros_desc")->setText("Interferon");
    // Boxes outside the group, one of them the DMD "outros" box whose description is in the group;
    // they must keep both their tick and their enabled state.
    const QStringList others = {"Est_grip_trat_domic", "Est_grip_obito", "Est_grip_outros", "usava_dmd_outros"};
    for (const QString& n : others) box(n)->setChecked(true);
    c<QLineEdit>("Est_grip_outros_desc")->setText("anosmia");

    Open(5);
    PersonClick(box("est_grip_assintomatico"));
    ASSERT_TRUE(box("est_grip_assintomatico")->isChecked());
    for (const QString& n : kSymptomGroup) {
        SCOPED_TRACE(n.toStdString());
        QWidget* m = c(n);
        EXPECT_FALSE(m->isEnabled());
        if (auto* b = qobject_cast<QCheckBox*>(m)) {
            EXPECT_FALSE(b->isChecked());
        }
        if (auto* e = qobject_cast<QLineEdit*>(m)) {
            EXPECT_TRUE(e->text().isEmpty());
        }
    }
    for (const QString& n : others) {
        EXPECT_TRUE(box(n)->isChecked()) << n.toStdString();
        EXPECT_TRUE(box(n)->isEnabled()) << n.toStdString();
    }
    EXPECT_EQ(c<QLineEdit>("Est_grip_outros_desc")->text(), "anosmia");
    EXPECT_TRUE(box("est_grip_assintomatico")->isEnabled());

    // Unticking gives back only the enabled state: the values emptied by the tick stay empty,
    // which the next checks show.
    PersonClick(box("est_grip_assintomatico"));
    ASSERT_FALSE(box("est_grip_assintomatico")->isChecked());
    for (const QString& n : kSymptomGroup) EXPECT_TRUE(c(n)->isEnabled()) << n.toStdString();
    EXPECT_FALSE(box("Est_grip_febre")->isChecked());
    EXPECT_TRUE(c<QLineEdit>("usava_dmd_outros_desc")->text().isEmpty());
    // What was emptied goes out empty.
    const TCovid19 sent = Send();
    EXPECT_FALSE(sent.GetEst_grip_febre());
    EXPECT_TRUE(sent.GetUsavaDmdOutrosDesc().isEmpty());
    // Outside the group, so the tick set before the click still goes out.
    EXPECT_TRUE(sent.GetEst_grip_obito());
}

// One row per starting state of "Assintomático" before the same stored record is loaded; the rule
// runs only if the load changes the box.
struct AsymptomaticLoadCase {
    const char* name;
    bool tickedBefore;
    bool febreTicked;     // set before "Assintomático" in the fill
    const char* dmdDesc;  // filled on the DMD tab, before the symptoms tab
    friend std::ostream& operator<<(std::ostream& os, const AsymptomaticLoadCase& c) { return os << c.name; }
};

class AsymptomaticLoad : public TabsTest, public ::testing::WithParamInterface<AsymptomaticLoadCase> {};

TEST_P(AsymptomaticLoad, RuleActsInTheMiddleOfTheFillOnlyWhenTheBoxChanges) {
    const AsymptomaticLoadCase& c = GetParam();
    // In the UntickedBefore row the load's tick is a change, so the rule runs in the middle of the
    // fill and empties febre and the DMD description that were filled before it; in AlreadyTicked
    // the box does not change, so both keep their loaded values.
    box("est_grip_assintomatico")->setChecked(c.tickedBefore);
    TCovid19 r = Stored();
    r.SetEst_grip_assintomatico(true);
    r.SetEst_grip_febre(true);
    r.SetEst_grip_coriza(true);
    // A treatment box outside the group, to show that the rule running in the middle of the fill
    // does not touch it.
    r.SetEst_grip_trat_hosp(true);
    r.SetUsavaDmdOutrosDesc("Cladribina");
    Load(r);

    EXPECT_TRUE(box("est_grip_assintomatico")->isChecked());
    EXPECT_EQ(box("Est_grip_febre")->isChecked(), c.febreTicked);
    EXPECT_FALSE(box("Est_grip_febre")->isEnabled());
    EXPECT_TRUE(box("est_grip_coriza")->isChecked());  // set after the rule ran
    EXPECT_FALSE(box("est_grip_coriza")->isEnabled());
    EXPECT_TRUE(box("Est_grip_trat_hosp")->isChecked());  // not in the group
    EXPECT_EQ(w<QLineEdit>("usava_dmd_outros_desc")->text(), QString::fromUtf8(c.dmdDesc));
    EXPECT_FALSE(w<QLineEdit>("usava_dmd_outros_desc")->isEnabled());

    const TCovid19 sent = Send();
    // What the controls show is what goes out, emptied values included.
    EXPECT_EQ(sent.GetEst_grip_febre(), c.febreTicked);
    EXPECT_TRUE(sent.GetEst_grip_coriza());
    EXPECT_EQ(sent.GetUsavaDmdOutrosDesc(), QString::fromUtf8(c.dmdDesc));
}

INSTANTIATE_TEST_SUITE_P(Tabs, AsymptomaticLoad,
                         ::testing::Values(AsymptomaticLoadCase{"UntickedBefore", false, false, ""},
                                           AsymptomaticLoadCase{"AlreadyTicked", true, true, "Cladribina"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The record sent as asymptomatic already has its group empty, so when the reload ticks the box
// again and the rule runs, nothing is lost and the second send matches the first.
TEST_F(TabsByHand, RecordSentAsAsymptomaticLoadsBackUnchanged) {
    Open(5);
    PersonClick(box("Est_grip_febre"));
    ASSERT_TRUE(box("Est_grip_febre")->isChecked());
    Open(4);
    PersonClick(box("usava_dmd_outros"));
    PersonType(c<QLineEdit>("usava_dmd_outros_desc"), "x");
    ASSERT_EQ(c<QLineEdit>("usava_dmd_outros_desc")->text(), "x");
    Open(5);
    PersonClick(box("est_grip_assintomatico"));
    ASSERT_TRUE(box("est_grip_assintomatico")->isChecked());
    TCovid19 r = Send();
    // The id is put on both records so that the comparison covers only what tabs 4 to 7 send.
    r.SetId(17);
    form->LimpaTela();
    form->CarregaFormulario(&r);
    TCovid19 again = Send();
    again.SetId(17);
    EXPECT_EQ(again, r);
}

TEST_F(TabsByHand, ClearWhileAsymptomaticLeavesTheGroupEnabledAndEmpty) {
    Open(5);
    PersonClick(box("Est_grip_febre"));
    ASSERT_TRUE(box("Est_grip_febre")->isChecked());
    PersonClick(box("est_grip_assintomatico"));
    ASSERT_TRUE(box("est_grip_assintomatico")->isChecked());
    ASSERT_FALSE(box("est_grip_coriza")->isEnabled());
    // The rule blocks a person, not the program, so the clear must untick a box that was set while
    // it was disabled.
    box("est_grip_coriza")->setChecked(true);  // disabled, but ticked by program
    PersonClick(c<QRadioButton>("Sint_novos_nao_tip_doenca_base_sim"));
    ASSERT_TRUE(c<QRadioButton>("Sint_novos_nao_tip_doenca_base_sim")->isChecked());
    PersonType(c<QLineEdit>("Sint_novos_nao_tip_doenca_base_qual"), "parestesia");
    ASSERT_EQ(c<QLineEdit>("Sint_novos_nao_tip_doenca_base_qual")->text(), "parestesia");
    PersonType(c<TDateEdit>("data_ini_sint_grip"), "02042020");
    ASSERT_FALSE(c<TDateEdit>("data_ini_sint_grip")->text().isEmpty());
    PersonClick(c<QLineEdit>("Tempo_duracao_covid19"));  // leaves the date settled

    for (int round = 0; round < 2; ++round) {  // clearing twice is clearing once
        form->LimpaTela();
        EXPECT_FALSE(box("est_grip_assintomatico")->isChecked());
        for (const QString& n : kSymptomGroup) {
            QWidget* m = c(n);
            EXPECT_TRUE(m->isEnabled()) << n.toStdString();
            if (auto* b = qobject_cast<QCheckBox*>(m)) {
                EXPECT_FALSE(b->isChecked()) << n.toStdString();
            }
        }
        // After a clear no yes answer is selected, so "Qual?" goes back to disabled as well as
        // empty.
        EXPECT_FALSE(c("Sint_novos_nao_tip_doenca_base_qual")->isEnabled());
        EXPECT_TRUE(c<QLineEdit>("Sint_novos_nao_tip_doenca_base_qual")->text().isEmpty());
        EXPECT_TRUE(c<TDateEdit>("data_ini_sint_grip")->text().isEmpty());
    }
}

// ---- Rule B: "Qual?" of question 13 ----

TEST_F(TabsByHand, QualFollowsTheYesAnswerAndKeepsItsText) {
    Open(5);
    auto* qual = c<QLineEdit>("Sint_novos_nao_tip_doenca_base_qual");
    auto* sim = c<QRadioButton>("Sint_novos_nao_tip_doenca_base_sim");
    auto* nao = c<QRadioButton>("Sint_novos_nao_tip_doenca_base_nao");
    EXPECT_FALSE(qual->isEnabled());
    // Label52 is expected disabled in every state this file checks it, the yes answer not
    // included.
    EXPECT_FALSE(c("Label52")->isEnabled());

    PersonClick(sim);
    ASSERT_TRUE(sim->isChecked());
    EXPECT_TRUE(qual->isEnabled());
    PersonType(qual, "cefaleia em salvas");

    // Selecting "Não" unchecks "Sim", so both buttons' handlers see the change, and the field must
    // end disabled whichever of them runs last.
    PersonClick(nao);  // runs the rule for both buttons
    ASSERT_TRUE(nao->isChecked());
    EXPECT_FALSE(qual->isEnabled());
    EXPECT_EQ(qual->text(), "cefaleia em salvas");
    EXPECT_FALSE(c("Label52")->isEnabled());
    const TCovid19 sent = Send();
    // The text typed under "Sim" still goes out next to the "Não" answer, because disabling the
    // field keeps its text.
    EXPECT_EQ(sent.GetSint_novos_nao_tip_doenca_base(), "Não");
    EXPECT_EQ(sent.GetSint_novos_nao_tip_doenca_base_qual(), "cefaleia em salvas");
}

struct QualLoadCase {
    const char* name;
    const char* answer;
    bool enabled;
    friend std::ostream& operator<<(std::ostream& os, const QualLoadCase& c) { return os << c.name; }
};
class QualLoad : public TabsTest, public ::testing::WithParamInterface<QualLoadCase> {};

TEST_P(QualLoad, LoadedAnswerDecidesTheFieldLoadedTextIsAlwaysShown) {
    // Start from the opposite state so that a missing rule run shows.
    w<QRadioButton>(GetParam().enabled ? "Sint_novos_nao_tip_doenca_base_nao" : "Sint_novos_nao_tip_doenca_base_sim")
        ->setChecked(true);
    TCovid19 r = Stored();
    r.SetSint_novos_nao_tip_doenca_base(QString::fromUtf8(GetParam().answer));
    // Stored longer than the field allows, to show that the load is cut to the field's limit
    // rather than refused.
    r.SetSint_novos_nao_tip_doenca_base_qual(QString(600, QLatin1Char('q')));
    Load(r);
    auto* qual = w<QLineEdit>("Sint_novos_nao_tip_doenca_base_qual");
    // Only the exact text "Sim" enables the field: "Não", an empty answer and "sim" in lower case
    // all leave it disabled.
    EXPECT_EQ(qual->isEnabled(), GetParam().enabled);
    EXPECT_EQ(qual->text(), QString(500, QLatin1Char('q')));  // cut to the field's limit
    EXPECT_FALSE(w("Label52")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Tabs, QualLoad,
                         ::testing::Values(QualLoadCase{"Sim", "Sim", true}, QualLoadCase{"Nao", "Não", false},
                                           QualLoadCase{"Empty", "", false},
                                           QualLoadCase{"LowerCaseSim", "sim", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rule C: the duration takes digits only ----

TEST_F(TabsByHand, DurationTakesOnlyDigitsAndBackspace) {
    Open(5);
    auto* days = c<QLineEdit>("Tempo_duracao_covid19");
    PersonClick(days);
    // The keys are typed after a real click has put the focus in the field, so they go through the
    // same key filter a person's typing would.
    ASSERT_EQ(QApplication::focusWidget(), days);
    const struct {
        const char* name;
        const char* typed;
        const char* shown;
    } cases[] = {{"letter", "12a", "12"}, {"blank and comma", "1 2,5", "125"}, {"signs", "-3+.", "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        days->clear();
        PersonKeys(days, QString::fromUtf8(c.typed));
        EXPECT_EQ(days->text(), QString::fromUtf8(c.shown));
    }
    // Worked example: End then Backspace leaves "1" with the cursor at the end, Left moves it
    // before the 1, and the typed 2 lands there, giving 21; this shows Backspace and cursor keys
    // are let through.
    days->setText("14");
    PersonKey(days, Qt::Key_End);
    PersonKey(days, Qt::Key_Backspace);
    PersonKey(days, Qt::Key_Left);  // types nothing: passes
    PersonKeys(days, "2");
    EXPECT_EQ(days->text(), "21");
}

// ---- Memos ----

struct MemoCase {
    // One stored text for both memos, what the memo must show after the load and what must go out
    // again.
    const char* name;
    const char* stored;
    const char* shown;  // the memo's lines joined by '\n'
    const char* sent;
    friend std::ostream& operator<<(std::ostream& os, const MemoCase& c) { return os << c.name; }
};
class MemoRoundTrip : public TabsTest, public ::testing::WithParamInterface<MemoCase> {};

// Both memos get the same stored text, so a break rule applied to only one of them shows as a
// failure.
TEST_P(MemoRoundTrip, LoadCutsAtEveryBreakSendJoinsWithCrLf) {
    const MemoCase& c = GetParam();
    TCovid19 r = Stored();
    r.SetTomo_alt_desc_padrao(QString::fromUtf8(c.stored));
    r.SetMedic_conc_coment(QString::fromUtf8(c.stored));
    // Loading over a previous text replaces it, an empty stored text included.
    w<QPlainTextEdit>("tomo_alt_desc_padrao")->setPlainText("antes");
    Load(r);
    for (const char* memo : {"tomo_alt_desc_padrao", "medic_conc_coment"}) {
        SCOPED_TRACE(memo);
        auto* m = w<QPlainTextEdit>(memo);
        EXPECT_EQ(m->toPlainText(), QString::fromUtf8(c.shown));
    }
    const TCovid19 sent = Send();
    EXPECT_EQ(sent.GetTomo_alt_desc_padrao(), QString::fromUtf8(c.sent));
    EXPECT_EQ(sent.GetMedic_conc_coment(), QString::fromUtf8(c.sent));
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, MemoRoundTrip,
    ::testing::Values(MemoCase{"CrLf", "vidro fosco\r\nbilateral", "vidro fosco\nbilateral", "vidro fosco\r\nbilateral"},
                      MemoCase{"LfAlone", "a\nb\nc", "a\nb\nc", "a\r\nb\r\nc"},
                      MemoCase{"CrAlone", "a\rb", "a\nb", "a\r\nb"},
                      MemoCase{"CrLfIsOneBreak", "a\r\n\r\nb", "a\n\nb", "a\r\n\r\nb"},
                      MemoCase{"TrailingBreak", "a\r\n", "a\n", "a\r\n"},
                      MemoCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabsByHand, TypedMemoLinesGoOutJoinedAndTypingStopsAt500) {
    // Tab 6 holds the tomography memo and tab 7 the comment memo; each is opened, focused and
    // typed into as a person would.
    for (const auto& [tab, name] : {std::pair{6, "tomo_alt_desc_padrao"}, std::pair{7, "medic_conc_coment"}}) {
        SCOPED_TRACE(name);
        Open(tab);
        auto* memo = c<QPlainTextEdit>(name);
        memo->clear();
        PersonClick(memo);
        ASSERT_EQ(QApplication::focusWidget(), memo);
        PersonKeys(memo, "linha 1");
        PersonKey(memo, Qt::Key_Return);
        PersonKeys(memo, "linha 2");
        const TCovid19 sent = Send();
        const QString text = QString::fromUtf8(name) == "tomo_alt_desc_padrao" ? sent.GetTomo_alt_desc_padrao()
                                                                             : sent.GetMedic_conc_coment();
        EXPECT_EQ(text, "linha 1\r\nlinha 2");

        // Worked example: 498 x's plus the typed "abcd" leave only "ab" in, so the memo stops at
        // 500 characters.
        memo->setPlainText(QString(498, QLatin1Char('x')));
        memo->moveCursor(QTextCursor::End);
        PersonKeys(memo, "abcd");
        EXPECT_EQ(memo->toPlainText().size(), 500);
        // The 500 limit applies to typing only; text set by program, as a load sets it, keeps all
        // 700 characters.
        memo->setPlainText(QString(700, QLatin1Char('y')));  // a loaded text is not cut
        EXPECT_EQ(memo->toPlainText().size(), 700);
    }
}

// ---- The symptom-start date ----

struct StartDateCase {
    const char* name;
    const char* stored;
    const char* shown;
    // Expected date after the load; every row starts from 5 May 2020, so a date that stays there
    // shows the stored text was not read as a date.
    QDate date;  // before the load: 5 May 2020
    friend std::ostream& operator<<(std::ostream& os, const StartDateCase& c) { return os << c.name; }
};
class StartDateLoad : public TabsTest, public ::testing::WithParamInterface<StartDateCase> {};

TEST_P(StartDateLoad, FillGoesOnWhateverTheStoredText) {
    const StartDateCase& c = GetParam();
    auto* date = w<TDateEdit>("data_ini_sint_grip");
    // Starting from a known date shows what an empty or unreadable stored text leaves in the
    // control.
    date->setDate(QDate(2020, 5, 5));
    TCovid19 r = Stored();
    r.SetData_ini_sint_grip(QString::fromUtf8(c.stored));
    r.SetTempo_duracao_covid19("9");  // the rows after the date
    r.SetMorb_has(true);
    r.SetMedic_conc_coment("fim");
    Load(r);
    EXPECT_EQ(date->text(), QString::fromUtf8(c.shown));
    // A readable text such as 02/04/2020 moves the date; text that is no date, or a day that does
    // not exist, is shown as it is while the date stays 5 May 2020.
    EXPECT_EQ(date->date(), c.date);
    EXPECT_EQ(w<QLineEdit>("Tempo_duracao_covid19")->text(), "9");
    EXPECT_TRUE(box("morb_has")->isChecked());
    EXPECT_EQ(w<QPlainTextEdit>("medic_conc_coment")->toPlainText(), "fim");
    // The ID field is filled after the date as well, so a fill that stopped at a bad date would
    // leave it empty.
    EXPECT_EQ(w<QLineEdit>("ID")->text(), "17");
    // What goes out is the text shown, so "começo de abril" leaves as stored, while an empty
    // stored text leaves as 05/05/2020, the date the control kept.
    EXPECT_EQ(Send().GetData_ini_sint_grip(), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, StartDateLoad,
    ::testing::Values(StartDateCase{"Date", "02/04/2020", "02/04/2020", QDate(2020, 4, 2)},
                      StartDateCase{"NotADate", "começo de abril", "começo de abril", QDate(2020, 5, 5)},
                      StartDateCase{"ImpossibleDay", "31/02/2020", "31/02/2020", QDate(2020, 5, 5)},
                      StartDateCase{"EmptyLeavesTheControl", "", "05/05/2020", QDate(2020, 5, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The four tables together ----

TEST_F(TabsTest, EveryAnswerOfTheFourTabsRoundTripsAndClears) {
    // A value per bound property, all different where the kind allows it.
    TCovid19 r = Stored();
    // Running count over all load bindings of the four tabs, so that neighbouring properties get
    // different values.
    int n = 0;
    for (int tab = kFirstTab; tab <= kLastTab; ++tab) {
        for (const FieldBinding& b : form.Binding(tab).load) {
            ++n;
            switch (b.kind) {
            case BindKind::Check:
                // Odd counts untick and even counts tick, so both states of the boxes are covered.
                r.setFlag(b.field, n % 2 == 0);
                break;
            case BindKind::Radio:
                r.setText(b.field, n % 2 ? QStringLiteral("Sim") : QStringLiteral("Não"));
                break;
            case BindKind::Memo:
                r.setText(b.field, QStringLiteral("l1-%1\r\nl2").arg(n));
                break;
            case BindKind::DateEdit:
                // Day is n mod 28 plus one, zero-padded: n = 3 gives 04/04/2020, n = 27 gives
                // 28/04/2020 and n = 28 wraps to 01/04/2020, so every day is a real April date.
                r.setText(b.field, QStringLiteral("%1/04/2020").arg(n % 28 + 1, 2, 10, QLatin1Char('0')));
                break;
            default:
                r.setText(b.field, QStringLiteral("t%1").arg(n));
                break;
            }
        }
    }
    r.SetEst_grip_assintomatico(false);  // rule A would empty half of the values
    Load(r);
    TCovid19 sent = Send();
    // The id comes from the record, not from these tabs, so it is copied over before the whole
    // record is compared.
    sent.SetId(r.GetId());
    EXPECT_EQ(sent, r);

    // The send and the clear name the same controls.
    QSet<QString> sentControls, cleared;
    for (int tab = kFirstTab; tab <= kLastTab; ++tab) {
        for (const FieldBinding& b : form.Binding(tab).send)
            for (const QWidget* c : b.controls) sentControls.insert(c->objectName());
        for (const QWidget* c : form.Binding(tab).clear) cleared.insert(c->objectName());
    }
    EXPECT_EQ(cleared, sentControls);

    form.LimpaTela();
    TCovid19 empty = Send();
    // After the clear every sent control must give the default of its property, so the send equals
    // a default record.
    EXPECT_EQ(empty, TCovid19{});
}

// ---- Keyboard order ----

struct TabOrderCase {
    // Page object name and the object names it must visit in order, taken from PageTabOrder for
    // the same tab number.
    const char* page;
    QStringList order;
};

TEST_F(TabsTest, TabKeyFollowsEachPagesOrder) {
    const TabOrderCase cases[] = {
        {"TabItem5", PageTabOrder(5)},
        {"TabItem6", PageTabOrder(6)},
        {"TabItem7", PageTabOrder(7)},
    };

    for (const TabOrderCase& c : cases) {
        SCOPED_TRACE(c.page);
        QWidget* page = w(c.page);
        QWidget* first = w(c.order.first());
        QStringList seen;
        QWidget* at = first;
        // Walks the focus chain from the page's first control, keeping only Tab-reachable controls
        // on that page and dropping Qt's internal children, whose names start with "qt_"; the walk
        // ends on coming back to the first control or after 200 names, so a chain that never
        // closes still ends.
        do {
            const bool onPage = page->isAncestorOf(at) && at->objectName() != QLatin1String("qt_dateedit_text");
            if (onPage && (at->focusPolicy() & Qt::TabFocus) && !at->objectName().startsWith(QLatin1String("qt_")))
                seen << at->objectName();
            at = at->nextInFocusChain();
        } while (at != first && seen.size() < 200);
        EXPECT_EQ(seen, c.order);
    }
    // Question 6's "Não" is selected by clicking only.
    EXPECT_FALSE(w("Dmd_mantida_periodo_epi_nao")->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(w("Dmd_mantida_periodo_epi_nao")->focusPolicy() & Qt::ClickFocus);
}

}  // namespace
