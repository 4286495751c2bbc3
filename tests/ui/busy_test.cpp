// Work queued while a request is under way waits for its end; Qt's own texts in Portuguese;
// the error box puts the advice above the technical line.
#include "ui/focus.h"
#include "ui/error_guard.h"
#include "ui/busy.h"
#include "ui/translations.h"
#include "records/errors.h"
#include "tests/support/modal_answerer.h"

#include <QCoreApplication>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Five passes rather than one, so that work posted during an earlier pass also gets its turn
// before the test checks.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(Busy, QueuedWorkWaitsForTheRequestAndKeepsItsOrder) {
    QObject context;
    QStringList ran;
    {
        // Work posted with PostWhenIdle while a TBusyScope lives is held back; closing the nested
        // scope must not release it, because the outer scope still marks the request as under way.
        TBusyScope request;
        PostWhenIdle(&context, [&] { ran << "exit"; });
        PostWhenIdle(&context, [&] { ran << "focus"; });
        settle();  // the wait's own event loop turns: nothing may run inside the handler
        EXPECT_TRUE(ran.isEmpty());
        {
            TBusyScope nested;
        }
        settle();
        EXPECT_TRUE(ran.isEmpty()) << "ran while the outer request was still under way";
    }
    // Closing the last scope does not run the held work at once: it runs only on a later turn of
    // the event loop, in the order it was posted.
    EXPECT_TRUE(ran.isEmpty()) << "ran inside the handler, not after it";
    settle();
    EXPECT_EQ(ran, (QStringList{"exit", "focus"}));
    EXPECT_FALSE(IsBusy());
}

TEST(Busy, WorkOfADestroyedContextIsDropped) {
    int runs = 0;
    {
        TBusyScope request;
        auto context = std::make_unique<QObject>();
        PostWhenIdle(context.get(), [&] { ++runs; });
        settle();
        // The context is destroyed before the request ends, so when the held work is released its
        // context is gone and the lambda must not run.
        context.reset();
    }
    settle();
    EXPECT_EQ(runs, 0);
}

TEST(Busy, ForceFocusRunsOnceTheRequestHasEnded) {
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    settle();
    {
        TBusyScope request;
        ForceFocus(second);
        settle();
        // While the request is busy the focus stays where it was; after the scope closes, qWaitFor
        // polls for up to 5000 ms for the move.
        EXPECT_EQ(window.focusWidget(), first);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == second; }, 5000));
}

TEST(QtTexts, AreBrazilianPortuguese) {
    // False when the Portuguese Qt catalogue is not installed, which is why the message names the
    // package.
    ASSERT_TRUE(LoadPortugueseQtTexts()) << "install qt6-translations-l10n";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copiar"));
    // The edit menu a physician opens on a field.
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // Qt puts a tab and the shortcut after an action's text; keeping only the part before the tab
    // leaves the caption alone.
    for (QAction* a : menu->actions()) texts << a->text().section(u'\t', 0, 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("Selecionar tudo"))) << texts.join(u'|').toStdString();
}

class AdvisedError : public EVaskarolError {
public:
    using EVaskarolError::EVaskarolError;
    QString advice() const override { return QStringLiteral("O servidor não respondeu. Tente de novo."); }
};

TEST(ErrorBox, AdviceAboveTheTechnicalLine) {
    ModalAnswerer modals;
    RunGuarded(nullptr, [] { throw AdvisedError(QStringLiteral("REST request failed: Timeout was reached")); });
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen()[0].kind, QStringLiteral("error"));
    // The advice comes first, then a blank line, then the error's own text with a full stop added.
    EXPECT_EQ(modals.seen()[0].message,
              QStringLiteral("O servidor não respondeu. Tente de novo.\n\nREST request failed: Timeout was reached."));
}

}  // namespace
