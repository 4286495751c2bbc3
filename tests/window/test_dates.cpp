// Date edits are typed as the birth date is (digits, the mask adding the
// slashes), keep a typed non-date for the window to report, open their calendar
// from the keyboard and carry their accessible name to their parts; every date the window writes is
// day/month/year with "/" whatever the desktop's language (this program also
// runs under en_US, de_DE and C, see tests/CMakeLists.txt).
#include <QAccessible>
#include <QCalendarWidget>
#include <QClipboard>
#include <QWindow>
#include <QToolButton>
#include <clocale>

#include "tests/window/test_road.h"

namespace {

// A date edit and a field to leave it for, in a window of their own.
class DateEditTest : public ::testing::Test {
protected:
    QWidget window;
    TDateEdit* date = new TDateEdit(&window);
    QLineEdit* next = new QLineEdit(&window);

    void SetUp() override {
        date->setGeometry(10, 10, 120, 26);
        next->setGeometry(10, 50, 120, 26);
        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Types over the whole text as a user does (nothing typed: the text is erased).
    void TypeOver(const QString& typed) {
        if (typed.isEmpty()) {
            PersonClick(date->lineEdit());
            PersonKey(date, Qt::Key_A, Qt::ControlModifier);
            PersonKey(date, Qt::Key_Backspace);
        } else {
            // Selected as a person does with the mouse: the digit filter takes no Ctrl+A.
            PersonClick(date->lineEdit());
            date->lineEdit()->selectAll();
            PersonKeys(date, typed);
        }
    }
    void Leave() {
        PersonClick(next);
        QCoreApplication::processEvents();
    }
};

struct SettleCase {
    const char* name;
    QString before;  // set by the program (a load)
    const char* typed;  // null: the user only passes through
    QString shown;
    QDate date;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class DateEditSettleTest : public DateEditTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(DateEditSettleTest, LeftWithADateOrNothing) {
    const SettleCase& c = GetParam();
    date->setDate(QDate(2019, 1, 1));
    date->setText(c.before);
    if (c.typed)
        TypeOver(QString::fromUtf8(c.typed));
    else
        PersonClick(date->lineEdit());
    ASSERT_TRUE(date->lineEdit()->hasFocus());
    Leave();
    ASSERT_TRUE(next->hasFocus());
    EXPECT_EQ(date->text(), c.shown);
    EXPECT_EQ(date->date(), c.date);
}

const QDate kFirstOf2019(2019, 1, 1);
const QDate kApril5(2020, 4, 5);

INSTANTIATE_TEST_SUITE_P(
    AnyDesktop, DateEditSettleTest,
    ::testing::Values(
        SettleCase{"LettersTypeNothing", "", "ontem", "", kFirstOf2019},
        SettleCase{"LettersOverADateTypeNothing", "05/04/2020", "xx/yy", "05/04/2020", kApril5},
        SettleCase{"DigitsAloneGetTheSlashes", "", "05042020", "05/04/2020", kApril5},
        SettleCase{"DigitsWithSlashes", "", "05/04/2020", "05/04/2020", kApril5},
        SettleCase{"NoMoreThanTenCharacters", "", "050420201", "05/04/2020", kApril5},
        SettleCase{"TypedOverAnotherDate", "01/01/2021", "05042020", "05/04/2020", kApril5},
        // A typed non-date is kept as typed (the window says so); the date stays.
        SettleCase{"ImpossibleDateKept", "05/04/2020", "31022020", "31/02/2020", kApril5},
        SettleCase{"UnfinishedDateKept", "", "0504", "05/04/", kFirstOf2019},
        SettleCase{"TwoDigitYearKept", "", "050420", "05/04/20", kFirstOf2019},
        SettleCase{"ErasedIsEmptyDateStays", "05/04/2020", "", "", kApril5},
        // A stored text stays as loaded.
        SettleCase{"LoadedNonDateStays", "ontem", nullptr, "ontem", kFirstOf2019},
        SettleCase{"TypedOverLoadedNonDateKept", "ontem", "0504", "05/04/", kFirstOf2019}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DateEditTest, OnlyATypedNonDateIsReported) {
    date->setText(QStringLiteral("ontem"));  // a load: the registry's text, not typed here
    EXPECT_FALSE(date->typedNonDate());
    TypeOver(QStringLiteral("0504"));
    EXPECT_TRUE(date->typedNonDate());
    TypeOver(QStringLiteral("05042020"));
    EXPECT_FALSE(date->typedNonDate());
    // A pasted short form is no date, as in the birth date: the year could be any century.
    date->lineEdit()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("5/4/20"));
    PersonKey(date, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(date->text(), QStringLiteral("5/4/20"));
    EXPECT_TRUE(date->typedNonDate());
    TypeOver(QString());
    EXPECT_FALSE(date->typedNonDate());
}

TEST_F(DateEditTest, BackspaceAfterASlashPutsItBack) {
    TypeOver(QStringLiteral("0504"));
    ASSERT_EQ(date->text(), QStringLiteral("05/04/"));
    PersonKey(date, Qt::Key_Backspace);
    EXPECT_EQ(date->text(), QStringLiteral("05/04/"));  // as in the birth date
}

TEST_F(DateEditTest, EnterSettlesAPastedTextWithoutLeaving) {
    TypeOver(QStringLiteral("0"));
    date->lineEdit()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral(" 05/04/2020"));
    PersonKey(date, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(date->text(), QStringLiteral(" 05/04/2020"));
    PersonKey(date, Qt::Key_Return);
    EXPECT_EQ(date->text(), QStringLiteral("05/04/2020"));
    EXPECT_EQ(date->date(), kApril5);
    EXPECT_TRUE(date->lineEdit()->hasFocus());
}

struct CalendarKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const CalendarKeyCase& c, std::ostream* os) { *os << c.name; }

class CalendarKeyTest : public DateEditTest, public ::testing::WithParamInterface<CalendarKeyCase> {};

TEST_P(CalendarKeyTest, OpensOnTheDateShownAndPicksFromTheKeyboard) {
    date->setText(QStringLiteral("05/04/2020"));
    date->lineEdit()->setFocus(Qt::TabFocusReason);
    PersonKey(date, GetParam().key, GetParam().modifiers);
    QCalendarWidget* calendar = date->calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 4, 5));
    EXPECT_EQ(calendar->locale().name(), QStringLiteral("pt_BR"));
    EXPECT_EQ(date->text(), QStringLiteral("05/04/2020"));  // the key typed nothing

    QWidget* grid = QApplication::focusWidget();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(calendar->isAncestorOf(grid));
    // The calendar is a window of its own: the keys go to it.
    PersonKey(grid, Qt::Key_Right);
    PersonKey(grid, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return date->calendar() == nullptr; }));
    EXPECT_EQ(date->text(), QStringLiteral("06/04/2020"));
    EXPECT_EQ(date->date(), QDate(2020, 4, 6));
}

INSTANTIATE_TEST_SUITE_P(Window, CalendarKeyTest,
                         ::testing::Values(CalendarKeyCase{"AltDown", Qt::Key_Down, Qt::AltModifier},
                                           CalendarKeyCase{"F4", Qt::Key_F4, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DateEditTest, EscapeClosesTheCalendarAndKeepsTheDate) {
    date->setText(QStringLiteral("05/04/2020"));
    date->lineEdit()->setFocus(Qt::TabFocusReason);
    PersonKey(date, Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(date->calendar(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return date->calendar()->isVisible(); }));
    PersonKey(QApplication::focusWidget(), Qt::Key_Right);
    PersonKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return date->calendar() == nullptr; }));
    EXPECT_EQ(date->text(), QStringLiteral("05/04/2020"));
}

QString AccessibleName(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

TEST(DateEditAccessibility, NameOfTheEditPassesToItsTextAndNamesTheButton) {
    QWidget window;
    auto* date = new TDateEdit(&window);
    date->setAccessibleName(QStringLiteral("Data da coleta"));
    date->setAccessibleDescription(QStringLiteral("Data em que a amostra foi colhida"));
    auto* unnamed = new TDateEdit(&window);
    window.show();
    EXPECT_EQ(AccessibleName(date->lineEdit()), QStringLiteral("Data da coleta"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(date->lineEdit())->text(QAccessible::Description),
              QStringLiteral("Data em que a amostra foi colhida"));
    EXPECT_EQ(AccessibleName(date->calendarButton()), QStringLiteral("Abrir calendário de Data da coleta"));
    EXPECT_EQ(AccessibleName(unnamed->calendarButton()), QStringLiteral("Abrir calendário"));

    // A name given once the window shows is taken up when the field takes the focus.
    unnamed->setAccessibleName(QStringLiteral("Início dos sintomas"));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    unnamed->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(AccessibleName(unnamed->lineEdit()), QStringLiteral("Início dos sintomas"));
    EXPECT_EQ(AccessibleName(unnamed->calendarButton()), QStringLiteral("Abrir calendário de Início dos sintomas"));
}

// ---- the whole window on any desktop language ----

class DatesOnAnyDesktop : public RoadFixture {
protected:
    // Clicks into `field`, selects its text (the digit filter takes no Ctrl+A, a
    // person drags over it) and types `typed` over it through the window.
    void TypeOverByHand(QLineEdit* field, const QString& typed) {
        PersonClick(field);
        ASSERT_EQ(Focused(), field);
        field->selectAll();
        PersonKeys(field, typed);
        ASSERT_EQ(Focused(), field);
    }
};

TEST_F(DatesOnAnyDesktop, TheDesktopLanguageIsLeftAlone) {
    const QByteArray wanted = qgetenv("LC_ALL");
    const std::string processBefore = std::setlocale(LC_ALL, nullptr);
    StartReady();
    // Qt reads the desktop's language from the environment; the program keeps it.
    if (wanted.startsWith("en_US") || wanted.startsWith("de_DE") || wanted.startsWith("pt_BR")) {
        EXPECT_EQ(QLocale::system().name().toUtf8(), wanted.left(5));
    }
    EXPECT_EQ(QLocale(), QLocale::system());
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processBefore);
}

TEST_F(DatesOnAnyDesktop, TypedPickedAndMaskedDatesGoOutAsDayMonthYear) {
    StartReady();
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("PUT", "Cadastro", Reply(201, "{}"));
    Identify("SP123", QString::fromLatin1(kCpf));
    AnswerTheQuestionnaire(*form);

    // The birth date through its mask, left for the next field with a click: no message.
    // The tab opens on the CRM, whose exit looks the physician up.
    server.onResource("GET", "Medico/SP123", Reply(200, ScriptedServer::wrap(R"({"id":7,"crmuf":"SP123"})")));
    Activate();
    ClickTab(1);
    auto* birth = w<QLineEdit>("datanascimento");
    TypeOverByHand(birth, QStringLiteral("15061980"));
    PersonClick(w<QLineEdit>("nome_mae"));
    Settle();
    EXPECT_EQ(birth->text(), QStringLiteral("15/06/1980"));
    EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(u'|').toStdString();

    // The PCR date picked in the calendar, the day after the one shown.
    Activate();
    ClickTab(2);
    auto* pcr = w<TDateEdit>("data_coleta_covid19_pcr");
    ASSERT_TRUE(pcr->isEnabled());
    pcr->setText(QStringLiteral("05/04/2020"));  // as loaded
    PersonClick(pcr->lineEdit());
    ASSERT_EQ(Focused(), pcr->lineEdit());
    PersonKey(pcr, Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(pcr->calendar(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return pcr->calendar()->isVisible(); }));
    PersonKey(QApplication::focusWidget(), Qt::Key_Right);
    PersonKey(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return pcr->calendar() == nullptr; }));

    // The start of symptoms typed as digits, left with Tab.
    Activate();
    ClickTab(4);
    auto* symptoms = w<TDateEdit>("data_ini_sint_grip");
    TypeOverByHand(symptoms->lineEdit(), QStringLiteral("03022021"));
    PersonKey(symptoms, Qt::Key_Tab);

    // The serology date: typed over a loaded date, and the send pressed while
    // the field still has the focus.
    auto* serology = w<TDateEdit>("data_coleta_covid19_sorologia");
    serology->setText(QStringLiteral("01/01/2020"));  // as loaded
    Activate();
    ClickTab(2);
    TypeOverByHand(serology->lineEdit(), QStringLiteral("07/04/2020"));
    ASSERT_EQ(serology->text(), QStringLiteral("07/04/2020"));

    PressSend();
    const auto sent = Targets();
    ASSERT_EQ(sent.size(), 3u) << modals.messages().join(u'|').toStdString();
    EXPECT_EQ(sent[0], "GET " + Resource("Medico/SP123"));
    const auto record = ParseOrdered(server.requests()[2].body);
    EXPECT_EQ(record["nascimento"], "15/06/1980");
    EXPECT_EQ(record["data_coleta_covid19_pcr"], "06/04/2020");
    EXPECT_EQ(record["data_coleta_covid19_sorologia"], "07/04/2020");
    EXPECT_EQ(record["data_ini_sint_grip"], "03/02/2021");
    EXPECT_EQ(record["data_inicio_doenca_neuro"], "03/2019");
}

}  // namespace

namespace {

// ---- the window's date edits, typed and left as a person does ----

struct TypedDateCase {
    const char* name;
    const char* control;
    const char* typed;
    const char* shown;
    bool invalid;  // "Data inválida!", focus back, text kept
};

void PrintTo(const TypedDateCase& c, std::ostream* os) { *os << c.name; }

class WindowDateEdit : public RoadFixture {
protected:
    QWindow* Window() const { return form->windowHandle(); }

    // Ready, with the collection dates open to input, the field shown and clicked.
    TDateEdit* ClickInto(const char* name) {
        w<QRadioButton>("teste_covid_colhida")->setChecked(true);
        w<QCheckBox>("teste_covid_sorologia")->setChecked(true);
        w<QCheckBox>("teste_covid_PCR")->setChecked(true);
        auto* date = w<TDateEdit>(name);
        for (int i = 0; i < form->TabControl1->count(); ++i)
            if (form->TabControl1->widget(i)->isAncestorOf(date)) form->TabControl1->setCurrentIndex(i);
        Activate();
        QTest::mouseClick(Window(), Qt::LeftButton, {}, date->lineEdit()->mapTo(form.get(), QPoint(5, 5)));
        Settle();
        EXPECT_EQ(Focused(), date->lineEdit());
        return date;
    }
    void TypeThroughWindow(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(Window(), *c);
        Settle();
    }
    void ExpectInvalidDateSaid() {
        ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty(); }));
        ASSERT_EQ(modals.seen().size(), 1) << modals.messages().join(u'|').toStdString();
        const ModalSeen& seen = modals.seen().first();
        EXPECT_EQ(seen.message, QStringLiteral("Data inválida!"));
        EXPECT_EQ(seen.title, QStringLiteral("Data"));
        EXPECT_FALSE(seen.btn1Visible);
        EXPECT_EQ(seen.btn2Text, QStringLiteral("Ok"));
    }
};

class TypedDateTest : public WindowDateEdit, public ::testing::WithParamInterface<TypedDateCase> {};

TEST_P(TypedDateTest, TypedAsTheBirthDateAndNeverErasedInSilence) {
    const TypedDateCase& c = GetParam();
    StartReady();
    TDateEdit* date = ClickInto(c.control);
    TypeThroughWindow(c.typed);
    EXPECT_EQ(date->text(), QString::fromLatin1(c.shown));  // shown so while typed
    QTest::keyClick(Window(), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(date->text(), QString::fromLatin1(c.shown));
    if (c.invalid) {
        ExpectInvalidDateSaid();
        EXPECT_TRUE(WaitFor([&] { return Focused() == date->lineEdit(); }));
    } else {
        EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(u'|').toStdString();
        EXPECT_EQ(date->date(), QDate(2026, 11, 20));
        EXPECT_NE(Focused(), date->lineEdit());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, TypedDateTest,
    ::testing::Values(
        TypedDateCase{"SerologyDigitsAlone", "data_coleta_covid19_sorologia", "20112026", "20/11/2026", false},
        TypedDateCase{"PcrWithSlashes", "data_coleta_covid19_pcr", "20/11/2026", "20/11/2026", false},
        TypedDateCase{"SymptomsStartDigitsAlone", "data_ini_sint_grip", "20112026", "20/11/2026", false},
        TypedDateCase{"SerologyUnfinished", "data_coleta_covid19_sorologia", "2011", "20/11/", true},
        TypedDateCase{"PcrImpossibleDay", "data_coleta_covid19_pcr", "31022026", "31/02/2026", true},
        TypedDateCase{"SymptomsStartTwoDigitYear", "data_ini_sint_grip", "201126", "20/11/26", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowDateEdit, LeftForAnotherTabTheFieldComesBack) {
    StartReady();
    TDateEdit* date = ClickInto("data_ini_sint_grip");
    TypeThroughWindow("2011");
    QTest::keyClick(Window(), Qt::Key_Tab, Qt::ControlModifier);
    Settle();
    ExpectInvalidDateSaid();
    EXPECT_TRUE(WaitFor([&] { return Focused() == date->lineEdit(); }));
    EXPECT_EQ(form->TabControl1->currentIndex(), 4);
    EXPECT_EQ(date->text(), QStringLiteral("20/11/"));
}

TEST_F(WindowDateEdit, TheCalendarStillPicksOverATypedNonDate) {
    StartReady();
    TDateEdit* date = ClickInto("data_coleta_covid19_pcr");
    TypeThroughWindow("2011");
    QTest::mouseClick(Window(), Qt::LeftButton, {},
                      date->calendarButton()->mapTo(form.get(), date->calendarButton()->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return date->calendar() && date->calendar()->isVisible(); }));
    EXPECT_TRUE(modals.seen().isEmpty());  // opening the calendar is not leaving the field
    PersonKey(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return date->calendar() == nullptr; }));
    ASSERT_TRUE(date->date().isValid());
    EXPECT_EQ(date->text(), date->date().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(date->typedNonDate());
}

TEST_F(WindowDateEdit, TheSendStopsAtATypedNonDate) {
    StartReady();
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("PUT", "Cadastro", Reply(201, "{}"));
    Identify("SP123", QString::fromLatin1(kCpf));
    AnswerTheQuestionnaire(*form);
    TDateEdit* date = ClickInto("data_coleta_covid19_sorologia");
    date->lineEdit()->selectAll();
    TypeThroughWindow("2011");
    // What "Enviar dados" runs; every way a person reaches the button leaves the field first.
    form->Button1Click();
    Settle();
    ExpectInvalidDateSaid();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(form->TabControl1->currentIndex(), 2);
    EXPECT_EQ(Focused(), date->lineEdit());
    EXPECT_EQ(date->text(), QStringLiteral("20/11/"));
}

}  // namespace
