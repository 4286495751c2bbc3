// Closing the window by its close box: answers not sent are never lost without a
// question whose default keeps the window; with nothing unsent it closes at once.
#include <QTimer>
#include <QWindow>

#include "tests/window/test_road.h"
#include "ui/busy.h"

namespace {

enum class Before {
    Nothing,
    TypedAName,
    TickedASymptom,
    TypedThenErased,
    LoadedUnchanged,
    LoadedCityChanged,
    Sent,
    Cancelled,
};

struct ClosingCase {
    const char* name;
    Before before;
    bool asks;
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

const QString kQuestion = QStringLiteral("Deseja fechar e perder as respostas não enviadas?");

class ClosingTest : public RoadFixture, public ::testing::WithParamInterface<ClosingCase> {
protected:
    // Mouse and key events go to this native window rather than to a widget, so the window routes
    // them to whichever control has the focus.
    QWindow* Window() const { return form->windowHandle(); }

    // A click where a person clicks: through the window, at the control's centre.
    void ClickThroughWindow(QWidget* control) {
        Activate();
        // The click is aimed at the window, so the control's centre is mapped into the form's
        // coordinates first.
        QTest::mouseClick(Window(), Qt::LeftButton, {}, control->mapTo(form.get(), control->rect().center()));
        Settle();
    }
    void TypeThroughWindow(const QString& text) {
        // Each character is a separate key click on the window, so it lands in whatever field the
        // preceding click focused.
        for (const QChar c : text) QTest::keyClick(Window(), c.toLatin1());
        Settle();
    }
    void Type(QLineEdit* field, const QString& text) {
        ClickThroughWindow(field);
        // An ASSERT in a void helper returns only from the helper, which is why the test wraps
        // Prepare in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(Focused(), field);
        TypeThroughWindow(text);
    }

    // The window system's close request, as the title bar's close box sends it.
    void CloseBox() {
        Window()->close();
        Settle();
    }

    // Scripts the server to answer the CPF lookup with record 41 (city "Campinas"), then waits
    // until the ID field shows 41 before checking the city.
    void LoadStoredPatient() {
        server.onResource("GET", std::string("Cadastro/") + kCpf,
                          Reply(200, ScriptedServer::wrap(R"({"id":41,"crmuf":"SP123","paciente":"Ana",)"
                                                          R"("paciente_cidade_moradia":"Campinas"})")));
        form->TabControl1->setCurrentIndex(1);
        w<QLineEdit>("crm")->setText(QStringLiteral("SP123"));
        // The CPF is typed as digits alone, with its dots and dash removed.
        Type(w<QLineEdit>("paciente_cpf"), QString::fromLatin1(kCpf).remove(u'.').remove(u'-'));
        // Moves the focus off the CPF field; the wait below is for the record that follows.
        ClickThroughWindow(w<QLineEdit>("nome_mae"));
        ASSERT_TRUE(WaitFor([&] { return w<QLineEdit>("ID")->text() == QLatin1String("41"); }));
        Settle();
        ASSERT_EQ(w<QLineEdit>("paciente_cidade_moradia")->text(), QStringLiteral("Campinas"));
    }

    // Brings the window to the state named by `before`; the cases rely on ASSERTs that stop only
    // this helper.
    void Prepare(Before before) {
        StartReady();
        switch (before) {
        case Before::Nothing:
            break;
        case Before::TypedAName:
            form->TabControl1->setCurrentIndex(1);
            Type(w<QLineEdit>("nome_paciente"), QStringLiteral("Ana"));
            break;
        case Before::TickedASymptom:
            form->TabControl1->setCurrentIndex(4);
            ClickThroughWindow(w<QCheckBox>("est_grip_coriza"));
            ASSERT_TRUE(w<QCheckBox>("est_grip_coriza")->isChecked());
            break;
        case Before::TypedThenErased:
            form->TabControl1->setCurrentIndex(1);
            Type(w<QLineEdit>("nome_mae"), QStringLiteral("M"));
            // Backspace removes the single "M", so the field ends as empty as it began, and this
            // case expects no question.
            QTest::keyClick(Window(), Qt::Key_Backspace);
            Settle();
            break;
        case Before::LoadedUnchanged:
            LoadStoredPatient();
            break;
        case Before::LoadedCityChanged: {
            LoadStoredPatient();
            auto* city = w<QLineEdit>("paciente_cidade_moradia");
            ClickThroughWindow(city);
            // End puts the cursor after the loaded text, so the typed "s" turns "Campinas" into
            // "Campinass".
            QTest::keyClick(Window(), Qt::Key_End);
            TypeThroughWindow(QStringLiteral("s"));
            ASSERT_EQ(city->text(), QStringLiteral("Campinass"));
            break;
        }
        case Before::Sent:
            // Both PUTs answer 201, so the send succeeds, as the message asserted below confirms.
            server.onResource("PUT", "JsonString", Reply(201, "{}"));
            server.onResource("PUT", "Cadastro", Reply(201, "{}"));
            Identify("SP123", QString::fromLatin1(kCpf));
            w<QLineEdit>("medico")->setText(QStringLiteral("Dra. Ana"));
            AnswerTheQuestionnaire(*form);
            PressSend();
            Settle();
            ASSERT_EQ(modals.messages(), QStringList{QStringLiteral("Registro incluído com sucesso!")});
            // The physician's fields stay for the next patient; they are not unsent answers.
            ASSERT_EQ(w<QLineEdit>("medico")->text(), QStringLiteral("Dra. Ana"));
            break;
        case Before::Cancelled:
            form->TabControl1->setCurrentIndex(1);
            Identify("SP123", QString::fromLatin1(kCpf));
            Type(w<QLineEdit>("nome_paciente"), QStringLiteral("Ana"));
            modals.enqueue("btn1");  // "Deseja cancelar as alterações?" "Sim"
            ClickThroughWindow(w<QPushButton>("btnCancelar"));
            // The empty name shows the cancel question was answered "Sim" and the entry was
            // cleared.
            ASSERT_EQ(w<QLineEdit>("nome_paciente")->text(), QString());
            break;
        }
        // Clears the messages raised while preparing, so the test sees only what the close box
        // causes.
        modals.clear();
    }
};

TEST_P(ClosingTest, DefaultAnswerKeepsTheAnswersAndYesCloses) {
    const ClosingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(c.before));
    // A picture taken before the close; it is compared afterwards to show that a refused close
    // changed nothing on screen.
    const WindowPicture before = Picture(form.get());

    CloseBox();
    if (!c.asks) {
        // On failure, prints every message seen, joined by "|".
        EXPECT_TRUE(modals.seen().isEmpty()) << modals.messages().join(u'|').toStdString();
        EXPECT_FALSE(form->isVisible());
        return;
    }
    ASSERT_EQ(modals.seen().size(), 1);
    const ModalSeen& question = modals.seen().first();
    EXPECT_EQ(question.kind, QStringLiteral("message"));
    EXPECT_EQ(question.message, kQuestion);
    EXPECT_EQ(question.title, QStringLiteral("Vaskarol-KLV-Covid19"));
    EXPECT_EQ(question.btn1Text, QStringLiteral("Sim"));
    EXPECT_EQ(question.btn2Text, QStringLiteral("Não"));
    // Nothing was enqueued after the clear, so the recorded answer is the question's default, btn2
    // ("Não").
    EXPECT_EQ(question.answer, QStringLiteral("btn2"));  // the default button
    EXPECT_TRUE(form->isVisible());
    // An empty string from Differences means the two pictures match.
    EXPECT_EQ(Differences(before, Picture(form.get())), "");

    // Escape, like any close of the question other than "Sim", keeps the window too.
    modals.enqueue("escape");
    CloseBox();
    EXPECT_TRUE(form->isVisible());

    modals.enqueue("btn1");
    CloseBox();
    // Each of the three closes asked once: the default answer, then Escape, then "Sim".
    EXPECT_EQ(modals.seen().size(), 3);
    EXPECT_FALSE(form->isVisible());
}

// The name lambda makes test names such as
// Window/ClosingTest.DefaultAnswerKeepsTheAnswersAndYesCloses/TypedThenErased. Only a new typed
// name, a ticked box or a changed loaded city expect the question.
INSTANTIATE_TEST_SUITE_P(Window, ClosingTest,
                         ::testing::Values(ClosingCase{"FreshWindow", Before::Nothing, false},
                                           ClosingCase{"NewCaseWithATypedName", Before::TypedAName, true},
                                           ClosingCase{"NewCaseWithATickedBox", Before::TickedASymptom, true},
                                           ClosingCase{"TypedThenErased", Before::TypedThenErased, false},
                                           ClosingCase{"LoadedCaseUnchanged", Before::LoadedUnchanged, false},
                                           ClosingCase{"LoadedCaseWithChangedCity", Before::LoadedCityChanged, true},
                                           ClosingCase{"AfterACompletedSend", Before::Sent, false},
                                           ClosingCase{"AfterCancelConfirmed", Before::Cancelled, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The name is typed but unsent, yet a close during the physician lookup gets no question and
// leaves the window open.
TEST_F(ClosingTest, ACloseDuringARequestIsRefusedWithoutAQuestion) {
    StartReady();
    ScriptedReply slow = Reply(200, ScriptedServer::wrap(R"({"id":7,"crmuf":"SP123","medico":"Dra. Ana"})"));
    // The 1000 ms delay keeps the lookup pending when the 200 ms timer fires.
    slow.delayMs = 1000;
    server.onResource("GET", "Medico/SP123", slow);
    form->TabControl1->setCurrentIndex(1);
    Type(w<QLineEdit>("nome_paciente"), QStringLiteral("Ana"));  // an answer not sent
    Type(w<QLineEdit>("crm"), QStringLiteral("SP123"));

    bool busyAtClose = false;
    bool visibleAfterClose = false;
    // The timer is armed before the click that starts the lookup, so it fires during the wait
    // below. It records busy state and visibility at the very moment of the close, with no Settle
    // in between.
    QTimer::singleShot(200, form.get(), [&] {
        busyAtClose = IsBusy();
        Window()->close();
        visibleAfterClose = form->isVisible();
    });
    ClickThroughWindow(w<QLineEdit>("nome_mae"));  // leaving the CRM looks the physician up
    ASSERT_TRUE(WaitFor([&] { return w<QLineEdit>("medico")->text() == QLatin1String("Dra. Ana"); }));
    Settle();
    EXPECT_TRUE(busyAtClose);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(modals.messages().contains(kQuestion)) << modals.messages().join(u'|').toStdString();
    // The unsent name survives the refused close.
    EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QStringLiteral("Ana"));
}

}  // namespace
