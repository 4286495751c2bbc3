/*
 * Checks how a thrown error becomes the text of the error box, and how RunGuarded catches whatever
 * a handler throws. ErrorBoxText is driven by a table of message endings, and RunGuarded by a
 * table of thrown values. Each RunGuarded case runs under a ModalAnswerer that records the box it
 * answers and, through its inspector, the box's buttons and icon. Two more tests show that a
 * handler without error shows nothing, and that a throw ends the handler after any message it had
 * already shown.
 */
#include "ui/messagebox.h"
#include "ui/error_guard.h"
#include "records/errors.h"
#include "tests/support/modal_answerer.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <stdexcept>

namespace {

struct TextCase {
    const char* name;
    const char* message;
    const char* shown;
};

// Gives gtest the case's name to print, so a failure names the row rather than dumping the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, AddsFullStopAfterCharactersAboveIt) {
    const TextCase& c = GetParam();
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
}

// Going by the table, a full stop is added only when the last character comes after the full stop
// in code order: '?', '/', digits and letters get one, while '!', '-', ')' and a blank do not, and
// an existing stop or an empty text is left as it is.
const TextCase kTexts[] = {
    {"Letter", "Falha", "Falha."},
    {"AccentedLetter", "Conexão", "Conexão."},
    {"FullStopKept", "Falha.", "Falha."},
    {"Exclamation", "Falha!", "Falha!"},
    {"QuestionMarkIsAbove", "Falha?", "Falha?."},
    {"Digit", "Erro 500", "Erro 500."},
    {"Slash", "a/", "a/."},
    {"Hyphen", "a-", "a-"},
    {"ClosingParenthesis", "(a)", "(a)"},
    {"Blank", "a ", "a "},
    {"Empty", "", ""},
    {"Emoji", "ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80."},
};

INSTANTIATE_TEST_SUITE_P(Table, ErrorBoxTextTest, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

struct GuardCase {
    const char* name;
    std::function<void()> handler;
    const char* shown;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class RunGuardedTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RunGuardedTest, ShowsTheErrorBoxAndLetsNothingEscape) {
    const GuardCase& c = GetParam();
    ModalAnswerer answers;
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool okIsTheButton = false;
    // The inspector runs while the box is still open, so the button count, the icon and the
    // presence of Ok are read before the answerer closes it.
    answers.setInspector([&](QWidget* w) {
        if (auto* mb = qobject_cast<QMessageBox*>(w)) {
            buttons = int(mb->buttons().size());
            icon = mb->icon();
            okIsTheButton = mb->button(QMessageBox::Ok) != nullptr;
        }
    });

    EXPECT_NO_THROW(RunGuarded(nullptr, c.handler));

    ASSERT_EQ(answers.seen().size(), 1);
    const ModalSeen& s = answers.seen().first();
    EXPECT_EQ(s.kind, QStringLiteral("error"));
    EXPECT_EQ(s.title, QStringLiteral("Vaskarol KLV COVID-19"));
    EXPECT_EQ(s.message, QString::fromUtf8(c.shown));
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(okIsTheButton);
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// A runtime_error's what() is read as UTF-8; an empty std::function throws std::bad_function_call,
// whose what() text is shown; a thrown int carries no text, so it gets a fixed Portuguese
// sentence.
const GuardCase kGuardCases[] = {
    {"OwnError", [] { throw EVaskarolError(QStringLiteral("HTTP/1.1 500 Internal Server Error")); },
     "HTTP/1.1 500 Internal Server Error."},
    {"ConversionError", [] { throw EConversionError(); }, "The input value is not a valid Object."},
    {"OwnErrorEndingWithStop", [] { throw EVaskarolError(QStringLiteral("Falhou.")); }, "Falhou."},
    {"StandardErrorUtf8", [] { throw std::runtime_error("Conexão recusada"); }, "Conexão recusada."},
    {"EmptyFunction", std::function<void()>(), "bad_function_call."},
    {"NotAnException", [] { throw 42; }, "Ocorreu um erro inesperado."},
};

INSTANTIATE_TEST_SUITE_P(Table, RunGuardedTest, ::testing::ValuesIn(kGuardCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunGuarded, HandlerWithoutErrorShowsNothing) {
    ModalAnswerer answers;
    int runs = 0;
    RunGuarded(nullptr, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(answers.seen().isEmpty());
}

// The message shown before the throw is recorded first and the error box second; the assignment
// after the throw never runs, and the test checks this through `after`.
TEST(RunGuarded, ErrorEndsTheHandlerAfterItsMessages) {
    ModalAnswerer answers;
    bool after = false;
    QWidget parent;
    RunGuarded(&parent, [&] {
        ApplicationShowMessage(QStringLiteral("CPF Inválido!"), QStringLiteral("CPF"), QString(),
                               QStringLiteral("Ok"));
        throw EVaskarolError(QStringLiteral("REST request failed: Couldn't connect to server"));
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen().at(0).kind, QStringLiteral("message"));
    EXPECT_EQ(answers.seen().at(1).kind, QStringLiteral("error"));
    EXPECT_EQ(answers.seen().at(1).message, QStringLiteral("REST request failed: Couldn't connect to server."));
}

}  // namespace
