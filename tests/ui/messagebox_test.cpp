/*
 * Checks the message window in three ways: ApplicationShowMessage with its captions, the answer
 * given and the result returned; the fixed layout of TfrmMessageBox while it is open; and its
 * direct use by an owner. A ModalAnswerer answers each modal window from a queue of answer names
 * and can hand the open window to an inspector. The inspector copies what the tests need into a
 * Shown before the window closes. The global frmMessageBox points at the window made last and is
 * null once that window is gone. A last test checks that the answerer refuses to press a button
 * that is hidden.
 */
#include "ui/messagebox.h"
#include "tests/support/modal_answerer.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ShowCase {
    const char* name;
    const char* caption1;
    const char* caption2;
    const char* answer;  // nullptr: nothing queued, the default button is pressed
    // Expected return value: 1 when btn1 was pressed, 2 for btn2.
    int result;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class ApplicationShowMessageTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ApplicationShowMessageTest, ShowsButtonsAndReturnsResult) {
    const ShowCase& c = GetParam();
    ModalAnswerer answers;
    if (c.answer)
        answers.enqueue(QString::fromUtf8(c.answer));
    const QString caption1 = QString::fromUtf8(c.caption1);
    const QString caption2 = QString::fromUtf8(c.caption2);

    const int result = ApplicationShowMessage(QStringLiteral("CPF Inválido!"), QStringLiteral("CPF"), caption1,
                                              caption2);

    EXPECT_EQ(result, c.result);
    ASSERT_EQ(answers.seen().size(), 1);
    const ModalSeen& s = answers.seen().first();
    EXPECT_EQ(s.kind, QStringLiteral("message"));
    EXPECT_EQ(s.title, QStringLiteral("CPF"));
    EXPECT_EQ(s.message, QStringLiteral("CPF Inválido!"));
    // An empty caption hides its button, and the answerer records each button's visibility as it
    // found it.
    EXPECT_EQ(s.btn1Visible, !caption1.isEmpty());
    EXPECT_EQ(s.btn2Visible, !caption2.isEmpty());
    if (!caption1.isEmpty()) {
        EXPECT_EQ(s.btn1Text, caption1);
    }
    if (!caption2.isEmpty()) {
        EXPECT_EQ(s.btn2Text, caption2);
    }
    // The queued answer was used up by this single window.
    EXPECT_TRUE(answers.pending().isEmpty());
    // The window is gone once the call returns.
    EXPECT_EQ(frmMessageBox, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Only pressing btn1 gives 1; closing the window, Escape, Enter and no answer at all give 2, the
// same as btn2.
const ShowCase kShowCases[] = {
    {"OneButtonOk", "", "Ok", "btn2", 2},
    {"OneButtonDefault", "", "Ok", nullptr, 2},
    {"QuestionYes", "Sim", "Não", "btn1", 1},
    {"QuestionNo", "Sim", "Não", "btn2", 2},
    {"QuestionClosedByWindow", "Sim", "Não", "close", 2},
    {"QuestionEscape", "Sim", "Não", "escape", 2},
    // The default button has the focus when the window opens.
    {"QuestionEnterGivesDefault", "Sim", "Não", "enter", 2},
    {"QuestionDefault", "Sim", "Não", nullptr, 2},
    {"OnlyFirstButton", "Ok", "", "btn1", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, ApplicationShowMessageTest, ::testing::ValuesIn(kShowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the window looked like while it was open.
struct Shown {
    QSize size, minimumSize, maximumSize;
    Qt::WindowFlags flags;
    QRect label, button1, button2;
    bool wordWrap = false;
    int pixelSize = 0;
    bool btn1Visible = false, btn2Visible = false, btn2Default = false;
    bool focusOnBtn2 = false;
    bool btn2AfterBtn1 = false;
    QPoint centre;
    bool isLastCreated = false;
    bool seen = false;
};

// Returns a Shown with seen still false for any window that is not a TfrmMessageBox, so a test can
// tell when the box never appeared.
Shown inspect(QWidget* w) {
    Shown s;
    auto* box = qobject_cast<TfrmMessageBox*>(w);
    if (!box)
        return s;
    s.seen = true;
    s.size = box->size();
    s.minimumSize = box->minimumSize();
    s.maximumSize = box->maximumSize();
    s.flags = box->windowFlags();
    s.label = box->lblMensagem->geometry();
    s.button1 = box->btn1->geometry();
    s.button2 = box->btn2->geometry();
    s.wordWrap = box->lblMensagem->wordWrap();
    s.pixelSize = box->lblMensagem->font().pixelSize();
    s.btn1Visible = box->btn1->isVisible();
    s.btn2Visible = box->btn2->isVisible();
    s.btn2Default = box->btn2->isDefault();
    s.focusOnBtn2 = box->focusWidget() == box->btn2;
    s.btn2AfterBtn1 = box->btn1->nextInFocusChain() == box->btn2;
    s.centre = box->frameGeometry().center();
    // True only while frmMessageBox still points at this box, that is, while no later window has
    // replaced it.
    s.isLastCreated = (frmMessageBox == box);
    return s;
}

TEST(TfrmMessageBoxLayout, FixedSizeControlsAndNoTitleBarButtons) {
    ModalAnswerer answers;
    Shown shown;
    answers.setInspector([&](QWidget* w) { shown = inspect(w); });

    ApplicationShowMessage(QStringLiteral("Deseja cancelar as alterações?"), QStringLiteral("Vaskarol-KLV-Covid19"),
                           QStringLiteral("Sim"), QStringLiteral("Não"));

    ASSERT_TRUE(shown.seen);
    // The size is fixed at 335 by 116: the minimum and maximum equal it, so the window cannot be
    // resized.
    EXPECT_EQ(shown.size, QSize(335, 116));
    EXPECT_EQ(shown.minimumSize, QSize(335, 116));
    EXPECT_EQ(shown.maximumSize, QSize(335, 116));
    // The title bar stays, but CustomizeWindowHint without any of the button hints leaves it with
    // no close, minimise, maximise or help button.
    EXPECT_TRUE(shown.flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(shown.flags.testFlag(Qt::CustomizeWindowHint));
    for (Qt::WindowType hint : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(shown.flags.testFlag(hint)) << hint;
    // The label starts 16 from the left and from the top and ends at 321, leaving 14 on the right;
    // its bottom at 65 leaves 15 above the buttons at 80, whose bottom at 102 leaves 14 to the
    // window's edge at 116.
    EXPECT_EQ(shown.label, QRect(16, 16, 305, 49));
    EXPECT_TRUE(shown.wordWrap);
    EXPECT_EQ(shown.pixelSize, 14);
    // btn1 ends at 232, 8 before btn2 starts at 240; btn2 ends at 320, 15 from the window's right
    // edge.
    EXPECT_EQ(shown.button1, QRect(152, 80, 80, 22));
    EXPECT_EQ(shown.button2, QRect(240, 80, 80, 22));
    EXPECT_TRUE(shown.btn2Default);
    EXPECT_TRUE(shown.focusOnBtn2);
    EXPECT_TRUE(shown.btn2AfterBtn1);
    EXPECT_TRUE(shown.isLastCreated);

    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A tolerance of 2 in Manhattan distance allows for rounding when the frame is centred on the
    // primary screen's available area.
    EXPECT_LE((shown.centre - screenCentre).manhattanLength(), 2) << "window not centred on the screen";
}

TEST(TfrmMessageBoxLayout, HiddenFirstButtonKeepsSecondAtTheRight) {
    ModalAnswerer answers;
    Shown shown;
    answers.setInspector([&](QWidget* w) { shown = inspect(w); });

    EXPECT_EQ(ApplicationShowMessage(QStringLiteral("Atenção, informe o CRM!"), QStringLiteral("CRM"), QString(),
                                     QStringLiteral("Ok")),
              2);

    ASSERT_TRUE(shown.seen);
    EXPECT_FALSE(shown.btn1Visible);
    EXPECT_TRUE(shown.btn2Visible);
    // Hiding btn1 does not move btn2: it keeps the same rectangle it has when both buttons show.
    EXPECT_EQ(shown.button2, QRect(240, 80, 80, 22));
}

TEST(TfrmMessageBoxLayout, CentredEvenWithAnOwner) {
    QWidget owner;
    // The owner is small and sits in the corner, so a box centred on its owner would land far from
    // the screen's centre.
    owner.setGeometry(0, 0, 200, 150);
    owner.show();
    ModalAnswerer answers;
    Shown shown;
    answers.setInspector([&](QWidget* w) { shown = inspect(w); });

    TfrmMessageBox box(&owner);
    box.lblMensagem->setText(QStringLiteral("Registro incluído com sucesso!"));
    box.btn1->hide();
    box.btn2->setText(QStringLiteral("OK"));
    EXPECT_EQ(box.exec(), 2);

    const QPoint screenCentre = owner.screen()->availableGeometry().center();
    EXPECT_LE((shown.centre - screenCentre).manhattanLength(), 2);
}

TEST(TfrmMessageBox, DirectUseByOwnerGivesResults) {
    QWidget owner;
    ModalAnswerer answers;
    // One answer for each of the two windows made in the loop: btn1 gives 1, then closing the
    // window gives 2.
    answers.enqueue(QStringLiteral("btn1"));
    answers.enqueue(QStringLiteral("close"));
    for (int expected : {1, 2}) {
        TfrmMessageBox box(&owner);
        // Constructing a box makes frmMessageBox point at it; after the loop the last box has been
        // destroyed and the pointer is null again.
        EXPECT_EQ(frmMessageBox, &box);
        box.setWindowTitle(QStringLiteral("Vaskarol-KLV-Covid19"));
        box.lblMensagem->setText(QStringLiteral("Deseja cancelar as alterações?"));
        box.btn1->setText(QStringLiteral("Sim"));
        box.btn2->setText(QStringLiteral("Não"));
        EXPECT_EQ(box.exec(), expected);
        EXPECT_FALSE(box.isVisible());
    }
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen().at(1).btn1Text, QStringLiteral("Sim"));
    EXPECT_EQ(answers.seen().at(1).btn2Text, QStringLiteral("Não"));
    EXPECT_EQ(frmMessageBox, nullptr);
}

TEST(TfrmMessageBox, TwoMessagesInARowEachInItsOwnWindow) {
    ModalAnswerer answers;
    QList<QWidget*> windows;
    answers.setInspector([&](QWidget* w) { windows.append(w); });

    ApplicationShowMessage(QStringLiteral("Essa versão está desatualizada, faça o download novamente."),
                           QStringLiteral("Versão desatualizada"), QString(), QStringLiteral("Ok"));
    ApplicationShowMessage(QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados."),
                           QStringLiteral("Termo de aceite"), QString(), QStringLiteral("Ok"));

    // Each call leaves its own record, with its own title and text.
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen().at(0).title, QStringLiteral("Versão desatualizada"));
    EXPECT_EQ(answers.seen().at(1).title, QStringLiteral("Termo de aceite"));
    EXPECT_EQ(answers.messages().at(1),
              QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados."));
}

// Renders the label alone with the given text.
QImage renderLabel(const QString& text) {
    // Showing the box lays the label out at its fixed rectangle before grab takes an image of the
    // label alone; the box is hidden again before it is destroyed.
    TfrmMessageBox box;
    box.lblMensagem->setText(text);
    box.show();
    QImage image = box.lblMensagem->grab().toImage();
    box.hide();
    return image;
}

bool hasInk(const QImage& image, int fromRow, int toRow) {
    // The bottom-right pixel is taken as the background; any other colour in rows fromRow up to
    // but not including toRow counts as ink.
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

TEST(TfrmMessageBox, LongTextWrapsAndIsCutAtTheLabelArea) {
    const QString firstLine = QStringLiteral("Primeira");
    const QString longText = firstLine + QStringLiteral(" linha de um texto muito longo que não cabe na área do "
                                                        "rótulo e por isso tem de quebrar em várias linhas, "
                                                        "mais do que as três que cabem em quarenta e nove pontos.");
    TfrmMessageBox box;
    box.lblMensagem->setText(longText);
    box.show();
    // The text needs more than the area; neither the label nor the window grows.
    EXPECT_GT(box.lblMensagem->heightForWidth(305), 49);
    EXPECT_EQ(box.lblMensagem->geometry(), QRect(16, 16, 305, 49));
    EXPECT_EQ(box.size(), QSize(335, 116));
    box.hide();

    // The start of the text is shown at the top: the first rows look the same
    // as with only its first word.
    const QImage longImage = renderLabel(longText);
    const QImage shortImage = renderLabel(firstLine);
    ASSERT_EQ(longImage.size(), QSize(305, 49));
    ASSERT_TRUE(hasInk(shortImage, 0, 12)) << "no text drawn";
    // Rows 0 to 11 in the first 40 columns must match pixel for pixel: if the long text were
    // centred vertically or scrolled, its first word would not sit where the short text's does.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(longImage.pixel(x, y), shortImage.pixel(x, y)) << "at " << x << "," << y;
}

}  // namespace

namespace {

// Window tests rely on the answerer refusing what a user could not do.
TEST(ModalAnswererSupport, PressingAHiddenButtonFailsTheTest) {
    // btn1 is hidden because its caption is empty, so asking for it must record a non-fatal
    // failure containing the given text; the call still returns 2.
    ModalAnswerer answers;
    answers.enqueue(QStringLiteral("btn1"));
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = ApplicationShowMessage(QStringLiteral("Data inválida!"), QStringLiteral("Data"),
                                                            QString(), QStringLiteral("Ok")),
                            "btn1 is not shown");
    EXPECT_EQ(result, 2);
}

}  // namespace
