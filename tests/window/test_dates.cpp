// Date edits hold a date or nothing, open their calendar from the keyboard and
// carry their accessible name to their parts; every date the window writes is
// day/month/year with "/" whatever the desktop's language (this program also
// runs under en_US, de_DE and C, see tests/CMakeLists.txt).
#include <QAccessible>
#include <QCalendarWidget>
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
            PersonType(date, typed);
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
    Window, DateEditSettleTest,
    ::testing::Values(
        SettleCase{"WordGoesBackToEmpty", "", "ontem", "", kFirstOf2019},
        SettleCase{"LettersGoBackToTheLastDate", "05/04/2020", "xx/yy", "05/04/2020", kApril5},
        SettleCase{"DigitsWithoutSlashes", "", "10042020", "", kFirstOf2019},
        SettleCase{"ImpossibleDateGoesBack", "05/04/2020", "31/02/2020", "05/04/2020", kApril5},
        SettleCase{"DateWithTimeIsNoDate", "", "05/04/2020 10:30", "", kFirstOf2019},
        SettleCase{"ShortFormWrittenInFull", "", "5/4/20", "05/04/2020", kApril5},
        SettleCase{"FullDateTaken", "01/01/2021", "05/04/2020", "05/04/2020", kApril5},
        SettleCase{"ErasedIsEmptyDateStays", "05/04/2020", "", "", kApril5},
        // A stored text stays as loaded; typing over it cannot make another non-date.
        SettleCase{"LoadedNonDateStays", "ontem", nullptr, "ontem", kFirstOf2019},
        SettleCase{"TypedOverLoadedNonDateGoesBack", "ontem", "amanha", "ontem", kFirstOf2019}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DateEditTest, EnterSettlesTheTextWithoutLeaving) {
    TypeOver(QStringLiteral("5/4/2020"));
    PersonKey(date, Qt::Key_Return);
    EXPECT_EQ(date->text(), QStringLiteral("05/04/2020"));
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

class DatesOnAnyDesktop : public RoadFixture {};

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
    AnswerEverything(*form);

    // The birth date through its mask, left for the next field: no message.
    form->TabControl1->setCurrentIndex(1);
    Activate();
    auto* birth = w<QLineEdit>("datanascimento");
    birth->setText(QString());
    birth->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(birth, QStringLiteral("15061980"));
    LeaveByClicking(birth, w<QLineEdit>("nome_mae"));
    EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(u'|').toStdString();

    // The PCR date picked in the calendar, the day after the one shown.
    form->TabControl1->setCurrentIndex(2);
    Activate();
    auto* pcr = w<TDateEdit>("data_coleta_covid19_pcr");
    ASSERT_TRUE(pcr->isEnabled());
    pcr->setText(QStringLiteral("05/04/2020"));
    pcr->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(pcr->lineEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(pcr->calendar(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return pcr->calendar()->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return pcr->calendar() == nullptr; }));

    // The start of symptoms typed in a short form, left for the next field.
    form->TabControl1->setCurrentIndex(4);
    Activate();
    auto* symptoms = w<TDateEdit>("data_ini_sint_grip");
    QTest::mouseClick(symptoms->lineEdit(), Qt::LeftButton);
    symptoms->lineEdit()->selectAll();
    QTest::keyClicks(symptoms->lineEdit(), QStringLiteral("3/2/21"));
    QTest::keyClick(symptoms->lineEdit(), Qt::Key_Tab);

    // The serology date: a non-date typed over a loaded date, and the send
    // pressed while the field still has the focus.
    form->TabControl1->setCurrentIndex(2);
    auto* serology = w<TDateEdit>("data_coleta_covid19_sorologia");
    serology->setText(QStringLiteral("07/04/2020"));
    Activate();
    QTest::mouseClick(serology->lineEdit(), Qt::LeftButton);
    serology->lineEdit()->selectAll();
    QTest::keyClicks(serology->lineEdit(), QStringLiteral("ontem"));

    PressSend();
    ASSERT_EQ(server.requests().size(), 2u) << modals.messages().join(u'|').toStdString();
    const auto record = ParseOrdered(server.requests()[1].body);
    EXPECT_EQ(record["nascimento"], "15/06/1980");
    EXPECT_EQ(record["data_coleta_covid19_pcr"], "06/04/2020");
    EXPECT_EQ(record["data_coleta_covid19_sorologia"], "07/04/2020");
    EXPECT_EQ(record["data_ini_sint_grip"], "03/02/2021");
    EXPECT_EQ(record["data_inicio_doenca_neuro"], "03/2019");
}

}  // namespace
