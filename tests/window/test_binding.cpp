// The binding conventions, once per kind of control, on a small form of their own;
// then the window's tables together.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <map>

#include "window/binding.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

using F = Covid19Field;

// Fixture with one control of each kind, all children of `root`. `root` is declared first because
// the member initialisers below call `make`, which parents to it. Members initialise in
// declaration order, so moving `root` lower would hand `make` an unconstructed parent.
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
        // Seven characters: the edit test expects "03/2020 e mais" to load as "03/2020".
        edit->setMaxLength(7);
        // The trailing blank in the second item is deliberate: the combo test shows a stored value
        // only matches when it keeps that blank.
        combo->addItems({"Branca", "Amarela/asiática ", "SP"});
        // Starts with no item selected.
        combo->setCurrentIndex(-1);
        sim->setText("Sim");
        nao->setText("Não");
        group.addButton(sim);
        group.addButton(nao);
    }
    // Declared after `sim` and `nao` so both pointers are already set when this binding of one
    // field to two buttons is built.
    const FieldBinding radio{F::Fpaciente_tavore, {sim, nao}};
};

TEST_F(BindingTest, MemoLinesGoOutWithCrLfAndComeBackFromAnyBreak) {
    const FieldBinding b{F::Fmedic_conc_coment, memo};
    struct Row { const char* name; QString stored; QString shown; QString sentBack; };
    // Each break style is shown as a lone line feed and sent back as CR LF, e.g. "a\rb" shows
    // "a\nb" and returns "a\r\nb".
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
        LoadBinding(b, stored);
        EXPECT_EQ(memo->toPlainText(), r.shown);
        TCovid19 sent;
        SendBinding(b, sent);
        EXPECT_EQ(sent.GetMedic_conc_coment(), r.sentBack);
    }
}

TEST_F(BindingTest, ComboMatchesOnlyAToZWithoutCase) {
    const FieldBinding b{F::Fcor_raca, combo};
    struct Row { const char* name; QString stored; int index; };
    // Only unaccented letters ignore case: "sp" finds "SP", but "AMARELA/ASIÁTICA " misses because
    // "Á" and "á" are compared as they are.
    const Row rows[] = {
        {"SmallLettersWithBlank", "amarela/asiática ", 1},
        {"WithoutTheBlank", "amarela/asiática", -1},
        {"AccentInOtherCase", "AMARELA/ASIÁTICA ", -1},
        {"State", "sp", 2},
        {"Empty", "", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Selecting item 0 first proves that a value with no match clears the selection to -1
        // rather than leaving it.
        combo->setCurrentIndex(0);
        TCovid19 stored;
        stored.SetCorRaca(r.stored);
        LoadBinding(b, stored);
        EXPECT_EQ(combo->currentIndex(), r.index);
        TCovid19 sent;
        // With no selection the send must leave the property at this preset value instead of
        // blanking it.
        sent.SetCorRaca("untouched");
        SendBinding(b, sent);
        EXPECT_EQ(sent.GetCorRaca(), r.index < 0 ? QString("untouched") : combo->itemText(r.index));
    }
}

TEST_F(BindingTest, RadioGroupSelectsByExactCaptionAndSendsNothingWhenNone) {
    struct Row { const char* name; QString stored; bool sim, nao; };
    const Row rows[] = {{"Sim", "Sim", true, false}, {"Nao", "Não", false, true}, {"SmallLetters", "sim", false, false},
                        {"Empty", "", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Checking `sim` first shows that "sim" and an empty value uncheck both buttons, not
        // merely fail to check one.
        sim->setChecked(true);
        TCovid19 stored;
        stored.SetPacienteTavore(r.stored);
        LoadBinding(radio, stored);
        EXPECT_EQ(sim->isChecked(), r.sim);
        EXPECT_EQ(nao->isChecked(), r.nao);
        TCovid19 sent;
        SendBinding(radio, sent);
        // With neither button checked the send writes an empty string.
        EXPECT_EQ(sent.GetPacienteTavore(), r.sim ? "Sim" : r.nao ? "Não" : "");
    }
}

TEST_F(BindingTest, EditLoadIsCutToItsMaximumLength) {
    TCovid19 stored;
    stored.SetDataInicioDoencaNeuro("03/2020 e mais");
    LoadBinding({F::Fdata_inicio_doenca_neuro, edit}, stored);
    EXPECT_EQ(edit->text(), QStringLiteral("03/2020"));
}

TEST_F(BindingTest, IdIsSentAsAnIntegerOrZero) {
    const FieldBinding b{F::Fid, id};
    // The whole text must read as an integer, so "4 2" gives 0 like letters or nothing.
    const std::pair<QString, int> rows[] = {{"", 0}, {"abc", 0}, {"42", 42}, {"4 2", 0}};
    for (const auto& [text, expected] : rows) {
        id->setText(text);
        TCovid19 sent;
        SendBinding(b, sent);
        EXPECT_EQ(sent.GetId(), expected) << text.toStdString();
    }
}

TEST_F(BindingTest, DateEditTakesTheTextAndOnlyARealDate) {
    const FieldBinding b{F::Fdata_coleta_covid19_pcr, date};
    // This starting date must be replaced by a valid stored text and kept through an invalid one.
    date->setDate(QDate(2020, 3, 19));
    TCovid19 stored;
    stored.SetDataColetaCovid19Pcr("05/04/2020");
    // "05/04/2020" is read day first, giving 5 April.
    LoadBinding(b, stored);
    EXPECT_EQ(date->date(), QDate(2020, 4, 5));
    // An unreadable date is shown as text without throwing, while `date()` keeps the last valid
    // value.
    stored.SetDataColetaCovid19Pcr("ontem");
    EXPECT_NO_THROW(LoadBinding(b, stored));
    EXPECT_EQ(date->text(), QStringLiteral("ontem"));
    EXPECT_EQ(date->date(), QDate(2020, 4, 5));
    // Clearing empties the text but not `date()`. The send then takes the empty text, not the kept
    // date.
    ClearControl(date);
    EXPECT_EQ(date->text(), QString());
    EXPECT_EQ(date->date(), QDate(2020, 4, 5));
    TCovid19 sent;
    SendBinding(b, sent);
    EXPECT_EQ(sent.GetDataColetaCovid19Pcr(), QString());
}

TEST_F(BindingTest, LoadOnlyWhenNotEmptySkipsAnEmptyValue) {
    date->setText("01/01/2021");
    // A default-constructed record, whose value this option must skip, leaving the typed text.
    LoadBinding({F::Fdata_ini_sint_grip, date, {}, OnLoad::OnlyWhenNotEmpty}, TCovid19{});
    EXPECT_EQ(date->text(), QStringLiteral("01/01/2021"));
}

TEST_F(BindingTest, ClearLeavesAnExclusiveGroupWithNoneSelected) {
    nao->setChecked(true);
    // Clearing a checked button of an exclusive group leaves none checked. The lines below check
    // that the group still allows only one afterwards.
    ClearControl(nao);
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
    // Forty pixels is far narrower than the name, so without cursor position 0 the edit would
    // scroll to the text's end.
    edit->resize(40, 20);
    TCovid19 stored;
    stored.SetPaciente(QStringLiteral("Maria da Conceição dos Santos Albuquerque"));
    LoadBinding({F::Fpaciente, edit}, stored);
    EXPECT_EQ(edit->text(), stored.GetPaciente());
    EXPECT_EQ(edit->cursorPosition(), 0);
}

}  // namespace

// ---- The window's tables together ----

namespace {

// The record properties no control answers: the send sets them itself or sends them empty.
const QSet<QString> kUnboundFields = {"Fservico", "Fdata_coleta_covid19", "Fdata_supspensao", "Ftermo_aceite",
                                      "Fdata_ultima_alteracao"};
// What the patient lookup does not put back (the physician's answers, the CPF
// it was looked up by, the `ID` it sets apart) and what the clear keeps.
const QSet<QString> kPhysicianFields = {"Fmedico",      "Fcrmuf",      "Fmedico_email", "Fmedico_telefone",
                                        "Fmedico_sus",  "Fmedico_conv", "Fmedico_part", "Fqualservico"};
// Neither physician answers nor the id and CPF are loaded. Only the physician answers are exempt
// from clearing.
const QSet<QString> kNotLoaded = kPhysicianFields + QSet<QString>{"Fid", "Fpaciente_cpf"};

// The property name as the record describes it, read as Latin-1.
QString FieldName(Covid19Field f) { return QString::fromLatin1(TCovid19::Info(f).fieldName); }

// How often each property is bound in the rows.
std::map<QString, int> Bound(const std::vector<FieldBinding>& rows) {
    // A property missing from the rows gets no entry. `times` below turns that into 0.
    std::map<QString, int> count;
    for (const FieldBinding& b : rows) ++count[FieldName(b.field)];
    return count;
}

class WindowTables : public ::testing::Test {
protected:
    // The form is built with default server settings only to read its binding tables.
    WindowTables() : form(ServerSettings{}) {}
    TForm_KLV_Covid19 form;
};

// A row left out of an order of its own, or a control bound twice, would go
// unsent, unloaded or uncleared without a word.
TEST_F(WindowTables, EveryPropertyIsSentLoadedAndClearedExactlyOnce) {
    std::vector<FieldBinding> send, load;
    QList<QWidget*> clear;
    // Gathers the send, load and clear lists of tabs 2 to 7 into one table each.
    for (int tab = 2; tab <= 7; ++tab) {
        const TabBinding& t = form.Binding(tab);
        send.insert(send.end(), t.send.begin(), t.send.end());
        load.insert(load.end(), t.load.begin(), t.load.end());
        clear += t.clear;
    }

    const std::map<QString, int> sent = Bound(send), loaded = Bound(load);
    // Walks every field index. Most are expected exactly once, e.g. "Fid" once in send but 0 times
    // in load, and unbound fields 0 times in both.
    for (int i = 0; i < TCovid19::FieldCount; ++i) {
        const QString field = FieldName(static_cast<Covid19Field>(i));
        SCOPED_TRACE(field.toStdString());
        // Returns 0 for an absent field so a forgotten binding fails the count instead of being
        // skipped.
        const auto times = [field](const std::map<QString, int>& bound) {
            const auto it = bound.find(field);
            return it == bound.end() ? 0 : it->second;
        };
        EXPECT_EQ(times(sent), kUnboundFields.contains(field) ? 0 : 1);
        EXPECT_EQ(times(loaded), kUnboundFields.contains(field) || kNotLoaded.contains(field) ? 0 : 1);
    }

    // Counts each control over all send rows. Any control at 2 means two properties share it.
    QMap<QWidget*, int> inRows;
    QList<QWidget*> toClear;
    for (const FieldBinding& b : send)
        for (QWidget* control : b.controls) {
            ++inRows[control];
            // Physician controls are left out of what clear must cover, since the clear keeps
            // them.
            if (!kPhysicianFields.contains(FieldName(b.field))) toClear << control;
        }
    for (auto it = inRows.cbegin(); it != inRows.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key()->objectName().toStdString();
    // Names are sorted, so only order is ignored: a control missing from clear, or listed twice,
    // still changes the joined string.
    const auto names = [](const QList<QWidget*>& controls) {
        QStringList n;
        for (const QWidget* c : controls) n << c->objectName();
        n.sort();
        return n.join(u' ').toStdString();
    };
    EXPECT_EQ(names(clear), names(toClear));
}

}  // namespace
