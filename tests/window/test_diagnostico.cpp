// Diagnosis tab: the sample, serology and PCR rules, and loading and clearing question 3.
#include <QDate>

#include "records/json.h"
#include "tests/window/window_fixture.h"
#include "window/widgets.h"

namespace {

// Fixture for question 3: each test starts with the window ready on its third page, and the
// helpers fetch the sample radios, the two test boxes and their result combos and date edits by
// object name.
class DiagnosticoTest : public WindowFixture {
protected:
    void SetUp() override {
        StartReady();
        // The index is zero-based, so 2 is the third page.
        form->TabControl1->setCurrentIndex(2);
    }
    QRadioButton* colhida() { return w<QRadioButton>("teste_covid_colhida"); }
    QRadioButton* naoColhida() { return w<QRadioButton>("teste_covid_nao_realizadp"); }
    QCheckBox* sorologia() { return w<QCheckBox>("teste_covid_sorologia"); }
    QCheckBox* pcr() { return w<QCheckBox>("teste_covid_PCR"); }
    QComboBox* sorologiaResultado() { return w<QComboBox>("teste_covid_sorologia_resultado"); }
    QComboBox* pcrResultado() { return w<QComboBox>("teste_covid_PCR_resultado"); }
    TDateEdit* sorologiaData() { return w<TDateEdit>("data_coleta_covid19_sorologia"); }
    TDateEdit* pcrData() { return w<TDateEdit>("data_coleta_covid19_pcr"); }

    // Through the window, as the mouse sends it.
    void Click(QAbstractButton* b) {
        // The window is activated first so PersonClick reaches it as a person's click would;
        // radios and boxes are clicked so their rules run as in use, while results, dates and the
        // other answers are set directly.
        QApplication::setActiveWindow(form.get());
        PersonClick(b);
    }

    // Both tests ticked and filled, with question 4 and the observation answered.
    void FillBothTests() {
        // Order matters: the boxes are enabled only once the sample is marked taken, and each
        // box's result and date only once that box is ticked, as
        // AmostraColhidaEnablesOnlyTheTwoBoxes checks.
        Click(colhida());
        Click(sorologia());
        Click(pcr());
        // Serology gets index 0 and 05/04/2020, PCR index 1 and 06/04/2020, so a check that reads
        // the other test's details fails.
        sorologiaResultado()->setCurrentIndex(0);
        sorologiaData()->setDate(QDate(2020, 4, 5));
        pcrResultado()->setCurrentIndex(1);
        pcrData()->setDate(QDate(2020, 4, 6));
        // These three answers lie outside the serology and PCR rules; the not-taken test checks
        // that they survive.
        w<QLineEdit>("teste_covid_nao_realizado_obs")->setText("obs");
        w<QRadioButton>("teste_outros")->setChecked(true);
        w<QLineEdit>("teste_outros_desc")->setText("rinovírus");
    }

    // The four details of one test: enabled state and contents.
    void ExpectDetails(QComboBox* result, TDateEdit* date, bool enabled, int index, const QString& text) {
        // Each expectation carries the object name so a failure says which field broke; index -1
        // means no item chosen and an empty text means no date shown.
        EXPECT_EQ(result->isEnabled(), enabled) << result->objectName().toStdString();
        EXPECT_EQ(date->isEnabled(), enabled) << date->objectName().toStdString();
        EXPECT_EQ(result->currentIndex(), index) << result->objectName().toStdString();
        EXPECT_EQ(date->text(), text) << date->objectName().toStdString();
    }
};

TEST_F(DiagnosticoTest, StartsWithTheTestsDisabledAndEmpty) {
    EXPECT_FALSE(sorologia()->isEnabled());
    EXPECT_FALSE(pcr()->isEnabled());
    ExpectDetails(sorologiaResultado(), sorologiaData(), false, -1, "");
    ExpectDetails(pcrResultado(), pcrData(), false, -1, "");
    // The clear keeps the date of the form.
    EXPECT_EQ(sorologiaData()->date(), QDate(2020, 3, 19));
}

TEST_F(DiagnosticoTest, AmostraColhidaEnablesOnlyTheTwoBoxes) {
    Click(colhida());
    EXPECT_TRUE(sorologia()->isEnabled());
    EXPECT_TRUE(pcr()->isEnabled());
    ExpectDetails(sorologiaResultado(), sorologiaData(), false, -1, "");
    ExpectDetails(pcrResultado(), pcrData(), false, -1, "");

    // Ticking serology enables only its own result and date; PCR's stay off while its box is
    // unticked.
    Click(sorologia());
    ExpectDetails(sorologiaResultado(), sorologiaData(), true, -1, "");
    ExpectDetails(pcrResultado(), pcrData(), false, -1, "");
}

TEST_F(DiagnosticoTest, AmostraNaoColhidaOverAFilledSerologyEmptiesEveryDetail) {
    FillBothTests();
    ExpectDetails(sorologiaResultado(), sorologiaData(), true, 0, "05/04/2020");

    // Switching a filled form to not taken unticks and disables both boxes and empties all four
    // details.
    Click(naoColhida());
    EXPECT_FALSE(sorologia()->isChecked());
    EXPECT_FALSE(pcr()->isChecked());
    EXPECT_FALSE(sorologia()->isEnabled());
    EXPECT_FALSE(pcr()->isEnabled());
    ExpectDetails(sorologiaResultado(), sorologiaData(), false, -1, "");
    ExpectDetails(pcrResultado(), pcrData(), false, -1, "");
    // Not targets, whatever their tags.
    EXPECT_EQ(w<QLineEdit>("teste_covid_nao_realizado_obs")->text(), QStringLiteral("obs"));
    EXPECT_TRUE(w<QRadioButton>("teste_outros")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("teste_outros")->isEnabled());
    EXPECT_EQ(w<QLineEdit>("teste_outros_desc")->text(), QStringLiteral("rinovírus"));
    EXPECT_TRUE(w<QLineEdit>("teste_outros_desc")->isEnabled());
}

TEST_F(DiagnosticoTest, UntickingPcrLeavesTheSerologyAlone) {
    FillBothTests();
    // Clicking PCR again unticks it; only its combo and date are emptied and disabled, while
    // serology keeps index 0 and 05/04/2020.
    Click(pcr());
    ExpectDetails(pcrResultado(), pcrData(), false, -1, "");
    ExpectDetails(sorologiaResultado(), sorologiaData(), true, 0, "05/04/2020");
}

TEST_F(DiagnosticoTest, ClickingAmostraNaoColhidaAgainChangesNothing) {
    Click(naoColhida());
    // The observation typed between the two clicks must survive the second one, so a click on the
    // already checked radio does not run the clearing again.
    PersonType(w<QLineEdit>("teste_covid_nao_realizado_obs"), "sem amostra");
    Click(naoColhida());
    EXPECT_TRUE(naoColhida()->isChecked());
    EXPECT_FALSE(sorologia()->isEnabled());
    EXPECT_EQ(w<QLineEdit>("teste_covid_nao_realizado_obs")->text(), QStringLiteral("sem amostra"));
}

TEST_F(DiagnosticoTest, ClearAfterFillingReturnsToTheStartState) {
    FillBothTests();
    // LimpaTela, unlike the not-taken click, also unchecks the sample radio and resets the
    // other-test answer and its description.
    form->LimpaTela();
    EXPECT_FALSE(colhida()->isChecked());
    EXPECT_FALSE(sorologia()->isChecked());
    EXPECT_FALSE(sorologia()->isEnabled());
    EXPECT_FALSE(pcr()->isEnabled());
    ExpectDetails(sorologiaResultado(), sorologiaData(), false, -1, "");
    ExpectDetails(pcrResultado(), pcrData(), false, -1, "");
    EXPECT_FALSE(w<QRadioButton>("teste_outros")->isChecked());
    EXPECT_EQ(w<QLineEdit>("teste_outros_desc")->text(), QString());
}

// The load sets each test box before its result and date, so the stored answers show
// even where they contradict each other.
struct LoadCase {
    const char* name;
    std::string json;
    // Expected check states of the two sample radios and the serology box, then whether that box
    // is enabled.
    bool colhida, naoColhida, sorologiaTicked, sorologiaEnabled;
    int sorologiaIndex;
    QString sorologiaDate;
    // Whether the serology result combo and date edit are enabled.
    bool detailsEnabled;
};

// Parameterised over LoadCase; it inherits DiagnosticoTest so each load starts on the diagnosis
// page.
class DiagnosticoLoadTest : public DiagnosticoTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(DiagnosticoLoadTest, LoadShowsTheStoredAnswers) {
    const LoadCase& c = GetParam();
    // The CRM typed here equals the crmuf of every case's record, SP1.
    w<QLineEdit>("crm")->setText("SP1");
    // The record stays owned here after the load, because its id is read at the end.
    const std::unique_ptr<TCovid19> record = JsonToObject<TCovid19>(QString::fromStdString(c.json));
    form->CarregaFormulario(record.get());
    EXPECT_EQ(colhida()->isChecked(), c.colhida);
    EXPECT_EQ(naoColhida()->isChecked(), c.naoColhida);
    EXPECT_EQ(sorologia()->isChecked(), c.sorologiaTicked);
    EXPECT_EQ(sorologia()->isEnabled(), c.sorologiaEnabled);
    ExpectDetails(sorologiaResultado(), sorologiaData(), c.detailsEnabled, c.sorologiaIndex, c.sorologiaDate);
    // Each case's id is 5, so the ID field must read "5".
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QString::number(record->GetId()));
}

// Traced: ColhidaWithSerology selects index 0 from "positivo" in small letters and enables the
// details; in ResultWithoutTheFlag the box is unticked yet enabled since the sample was taken,
// "Negativo" still selects index 1, and the details stay disabled; in
// UnknownSampleTextSelectsNeither "amostra colhida" in small letters matches no radio, so the box
// stays disabled, "Talvez" selects nothing and the unparsable date text is shown as stored.
INSTANTIATE_TEST_SUITE_P(
    Window, DiagnosticoLoadTest,
    ::testing::Values(
        LoadCase{"ColhidaWithSerology",
                 R"({"id":5,"crmuf":"SP1","teste_covid19":"Amostra colhida","teste_covid19_sorologia":true,"teste_covid19_sorologia_resultado":"positivo","data_coleta_covid19_sorologia":"05/04/2020"})",
                 true, false, true, true, 0, "05/04/2020", true},
        LoadCase{"ResultWithoutTheFlagShowsDisabled",
                 R"({"id":5,"crmuf":"SP1","teste_covid19":"Amostra colhida","teste_covid19_sorologia":false,"teste_covid19_sorologia_resultado":"Negativo"})",
                 true, false, false, true, 1, "", false},
        LoadCase{"UnknownSampleTextSelectsNeither",
                 R"({"id":5,"crmuf":"SP1","teste_covid19":"amostra colhida","teste_covid19_sorologia_resultado":"Talvez","data_coleta_covid19_sorologia":"não é data"})",
                 false, false, false, false, -1, "não é data", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
