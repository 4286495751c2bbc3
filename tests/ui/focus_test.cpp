#include "ui/messagebox.h"
#include "ui/focus.h"
#include "tests/support/modal_answerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

namespace {

// Lets queued calls run until the condition holds (or a generous limit passes).
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Runs an action when its field loses the focus, like a field's exit handler.
class ExitHandler : public QObject {
public:
    ExitHandler(QWidget* field, std::function<void()> action) : m_action(std::move(action)) {
        field->installEventFilter(this);
    }
    int runs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            ++runs;
            m_action();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

class ForceFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        for (QLineEdit** e : {&a, &b, &c}) {
            *e = new QLineEdit(window.get());
            layout->addWidget(*e);
        }
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        a->setFocus();
        ASSERT_TRUE(waitFor([&] { return a->hasFocus(); }));
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* a = nullptr;
    QLineEdit* b = nullptr;
    QLineEdit* c = nullptr;
};

TEST_F(ForceFocusTest, FromExitHandlerWhileUserClicksAnotherField) {
    ExitHandler exit(a, [&] { ForceFocus(a); });

    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_EQ(exit.runs, 1);

    ASSERT_TRUE(waitFor([&] { return a->hasFocus(); })) << "focus stayed where the user clicked";
    settle();
    EXPECT_TRUE(a->hasFocus());
}

// The usual exit handler: it refuses the entry with a message, then sends the
// focus back. The message window takes the focus away and gives it back.
TEST_F(ForceFocusTest, FromExitHandlerThatShowsAMessage) {
    ModalAnswerer answers;
    ExitHandler exit(a, [&] {
        ApplicationShowMessage(QStringLiteral("CPF Inválido!"), QStringLiteral("CPF"), QString(),
                               QStringLiteral("Ok"));
        ForceFocus(a);
    });

    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    ASSERT_EQ(answers.seen().size(), 1);

    settle();
    // The offscreen platform has no window manager to give the activation back
    // when the message window closes; do what it would.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitFor([&] { return a->hasFocus(); })) << "focus stayed where the user clicked";
    settle();
    EXPECT_TRUE(a->hasFocus());
}

TEST_F(ForceFocusTest, FromExitHandlerWhileUserTabsAway) {
    ExitHandler exit(a, [&] { ForceFocus(a); });
    QTest::keyClick(a, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return a->hasFocus(); }));
}

TEST_F(ForceFocusTest, ReturnsAtOnceAndMovesFocusAfterTheCurrentEvent) {
    ForceFocus(c);
    EXPECT_TRUE(a->hasFocus());
    ASSERT_TRUE(waitFor([&] { return c->hasFocus(); }));
}

struct LeftAloneCase {
    const char* name;
    std::function<void(QLineEdit*&)> spoil;
    std::function<void(QLineEdit*)> restore;  // made fit again after the request ran
};

void PrintTo(const LeftAloneCase& c, std::ostream* os) { *os << c.name; }

class ForceFocusLeftAloneTest : public ForceFocusTest, public ::testing::WithParamInterface<LeftAloneCase> {};

TEST_P(ForceFocusLeftAloneTest, ControlUnfitByThenKeepsFocusWhereItIs) {
    ForceFocus(c);
    GetParam().spoil(c);
    // Queued after the focus request, so it runs once that request is done.
    bool requestDone = false;
    QTimer::singleShot(0, [&] { requestDone = true; });
    ASSERT_TRUE(waitFor([&] { return requestDone; }));
    settle();
    EXPECT_TRUE(a->hasFocus());
    // Becoming fit later does not revive the old request.
    if (c) {
        GetParam().restore(c);
        settle();
        EXPECT_TRUE(a->hasFocus());
        EXPECT_FALSE(c->hasFocus());
    }
}

const LeftAloneCase kLeftAlone[] = {
    {"Hidden", [](QLineEdit*& e) { e->hide(); }, [](QLineEdit* e) { e->show(); }},
    {"Disabled", [](QLineEdit*& e) { e->setEnabled(false); }, [](QLineEdit* e) { e->setEnabled(true); }},
    {"Destroyed", [](QLineEdit*& e) { delete e; e = nullptr; }, [](QLineEdit*) {}},
};

INSTANTIATE_TEST_SUITE_P(Table, ForceFocusLeftAloneTest, ::testing::ValuesIn(kLeftAlone),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ForceFocus, AfterAClickHandlerThatSwitchesThePage) {
    QTabWidget tabs;
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    tabs.addTab(first, QStringLiteral("Um"));
    tabs.addTab(second, QStringLiteral("Dois"));
    tabs.show();
    tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs));
    first->setFocus();
    ASSERT_TRUE(waitFor([&] { return first->hasFocus(); }));

    // The handler switches the page and asks for a field of the new page.
    tabs.setCurrentIndex(1);
    ForceFocus(second);
    ASSERT_TRUE(waitFor([&] { return second->hasFocus(); }));
}

}  // namespace
