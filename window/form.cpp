#include "window/form.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/error_guard.h"
#include "ui/busy.h"
#include "window/accessibility.h"
#include "window/widgets.h"
#include "ui_comorbidades.h"
#include "ui_consentimento.h"
#include "ui_diagnostico.h"
#include "ui_dmd.h"
#include "ui_exames.h"
#include "ui_identificacao.h"
#include "ui_sintomas.h"

namespace {

constexpr int kWidth = 825;
constexpr int kHeight = 655;
constexpr int kTabHeight = 32;
// How long the version check waits for the window's first frame.
constexpr int kFirstFrameWaitMs = 1000;

struct TabButton {
    const char* name;
    const char* caption;
    int width;
    int fontPx;
};
constexpr TabButton kTabs[] = {
    {"TabItem1", "Consentimento", 130, 16}, {"TabItem2", "Identificação", 100, 14},
    {"TabItem3", "Diagnóstico", 95, 14},    {"TabItem4", "DMD", 53, 14},
    {"TabItem5", "Sintomas", 78, 14},       {"TabItem6", "Exames", 67, 14},
    {"TabItem7", "Comorbidades", 112, 14},
};

// The answer of a server that refused the user name or the password.
bool AuthRefused(int status) { return status == 401 || status == 403; }

// Tab buttons of fixed widths and height, each caption in its own font size.
class TTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    int userInput = 0;  // input events of the strip or the tab widget under way

    bool event(QEvent* e) override {
        if (!IsUserInput(e->type())) return QTabBar::event(e);
        ++userInput;
        const bool result = QTabBar::event(e);
        --userInput;
        return result;
    }

protected:
    QSize tabSizeHint(int index) const override {
        if (index < 0 || index >= int(std::size(kTabs))) return QTabBar::tabSizeHint(index);
        return {kTabs[index].width, kTabHeight};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            // The caption over the whole button, without the style's padding or elision.
            QFont f = font();
            if (i < int(std::size(kTabs))) f.setPixelSize(kTabs[i].fontPx);
            painter.setFont(f);
            painter.setPen(option.palette.color(isTabEnabled(i) ? QPalette::Active : QPalette::Disabled,
                                                QPalette::WindowText));
            painter.drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, option.text);
            // The strip with the focus shows it on the current tab, where the arrow keys act.
            if (i == currentIndex() && hasFocus()) {
                painter.setPen(QPen(option.palette.color(QPalette::Highlight), 2, Qt::DotLine));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(option.rect.adjusted(4, 4, -4, -4));
            }
        }
    }
    void focusInEvent(QFocusEvent* e) override {
        QTabBar::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTabBar::focusOutEvent(e);
        update();
    }
};

// The tab widget whose strip and page changes count as the user's while an
// input event is delivered to either.
class TTabWidget : public QTabWidget {
public:
    explicit TTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new TTabBar(this)) {
        m_bar->setExpanding(false);
        m_bar->setElideMode(Qt::ElideNone);
        m_bar->setUsesScrollButtons(false);
        m_bar->setDrawBase(false);
        setTabBar(m_bar);
        setDocumentMode(true);  // no frame: the page fills 825 x 623
    }
    bool userInputUnderWay() const { return m_bar->userInput > 0; }

protected:
    bool event(QEvent* e) override {
        if (!IsUserInput(e->type())) return QTabWidget::event(e);
        ++m_bar->userInput;
        const bool result = QTabWidget::event(e);
        --m_bar->userInput;
        return result;
    }

private:
    TTabBar* m_bar;
};

}  // namespace

TForm_KLV_Covid19::TForm_KLV_Covid19(const ServerSettings& settings, TFormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      REST(settings),
      Terminate(std::move(options.Terminate)),
      m_settings(settings) {
    REST.waiter = &Waiter;
    REST.connectTimeoutMs = options.connectTimeoutMs;
    REST.replyTimeoutMs = options.replyTimeoutMs;
    Waiter.showAfterMs = options.showAfterMs;
    setObjectName(QStringLiteral("Form_KLV_Covid19"));
    setWindowTitle(QStringLiteral("Vaskarol KLV COVID-19"));
    setFixedSize(kWidth, kHeight);
    // The window carries the layout's face itself, also where no program set it.
    setFont(LayoutFace());

    auto* tabs = new TTabWidget(this);
    TabControl1 = tabs;
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setGeometry(0, 0, kWidth, kHeight);

    QWidget* pages[std::size(kTabs)];
    for (size_t i = 0; i < std::size(kTabs); ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(QString::fromLatin1(kTabs[i].name));
        TabControl1->addTab(pages[i], QString::fromUtf8(kTabs[i].caption));
    }
    setupConsentimento(pages[0]);
    m_bindings[0] = setupIdentificacao(pages[1]);
    m_bindings[1] = setupDiagnostico(pages[2]);
    m_bindings[2] = setupDmd(pages[3]);
    m_bindings[3] = setupSintomas(pages[4]);
    m_bindings[4] = setupExames(pages[5]);
    m_bindings[5] = setupComorbidades(pages[6]);
    FitCaptions(this);
    connect(uiComorbidades->Button1, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { Button1Click(); }); });
    for (TDateEdit* date : findChildren<TDateEdit*>())
        SetFieldEvents(date->lineEdit(), {.exit = [this, date] { DateEditExit(date); }});
    // Enter presses the focused button, as Space does (message windows keep their default button).
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);

    // Ctrl+Tab and its kin change tabs from any control: a drop-down or a memo
    // would otherwise keep the key for itself.
    const auto tabKeys = [this](const QList<QKeySequence>& keys, int step) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { StepTab(step); });
    };
    tabKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    tabKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
             QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            -1);

    // The consent check belongs to every change of tab the user makes (a click,
    // the arrow keys on the strip, Ctrl+Tab, Ctrl+PageDown, the wheel) and to
    // none the program makes. A click on the tab already shown counts too.
    connect(TabControl1, &QTabWidget::tabBarClicked, this, &TForm_KLV_Covid19::QueueTabItemClick);
    connect(TabControl1, &QTabWidget::currentChanged, this, [this, tabs](int index) {
        if (tabs->userInputUnderWay()) QueueTabItemClick(index);
    });
    // The stored layout opens on the diagnosis tab; the first showing moves to the consent tab.
    TabControl1->setCurrentIndex(2);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TForm_KLV_Covid19::~TForm_KLV_Covid19() {
    // Focus changes while the widgets go away are nobody leaving a field.
    m_closing = true;
    m_fieldEvents.clear();
}

const TabBinding& TForm_KLV_Covid19::Binding(int tab) const { return m_bindings.at(tab - 2); }

void TForm_KLV_Covid19::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    // Drawn on the consent tab while the version check runs (the stored layout's
    // diagnosis tab would flash); it takes no input until the check has ended.
    TabControl1->setCurrentIndex(0);
    uiConsentimento->lblVersao->setText(QStringLiteral("Versão: ") + QString::fromLatin1(Versao));
    // The check begins once the first frame is on the screen (a window shown but
    // not yet exposed paints nothing, so posting it from here would run it first),
    // or after a short while for a window that is not drawn, such as a minimised one.
    QTimer::singleShot(kFirstFrameWaitMs, this, &TForm_KLV_Covid19::PostFormShow);
}

void TForm_KLV_Covid19::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Posted from the paint, so it runs once the whole frame has been flushed.
    if (m_shown) PostFormShow();
}

void TForm_KLV_Covid19::PostFormShow() {
    if (m_formShowPosted) return;
    m_formShowPosted = true;
    PostWhenIdle(this, [this] { RunGuarded(this, [this] { FormShow(); }); });
}

void TForm_KLV_Covid19::SetFieldEvents(QWidget* control, FieldEvents events) {
    m_fieldEvents[control] = std::move(events);
    control->installEventFilter(this);
}

bool TForm_KLV_Covid19::eventFilter(QObject* watched, QEvent* event) {
    if (m_closing) return false;
    const auto it = m_fieldEvents.find(watched);
    if (it == m_fieldEvents.end()) return QWidget::eventFilter(watched, event);
    const FieldEvents& handlers = it->second;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (handlers.keyDown) {
            bool swallow = false;
            RunGuarded(this, [&] { swallow = handlers.keyDown(static_cast<QKeyEvent*>(event)); });
            return swallow;
        }
        break;
    case QEvent::KeyRelease:
        if (handlers.keyUp) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) RunGuarded(this, [&] { handlers.keyUp(key); });
        }
        break;
    case QEvent::FocusOut: {
        // A message window or popup taking the focus is not the user leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (handlers.exit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason) {
            const auto exitHandler = handlers.exit;  // the handler may replace the table entry
            PostWhenIdle(this, [this, exitHandler] { RunGuarded(this, exitHandler); });
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm_KLV_Covid19::datanascimentoKeyDown(QKeyEvent* event) { return IsTypedNonDigit(event); }

// ---- Start-up and consent ----

void TForm_KLV_Covid19::FormShow() {
    repaint();  // the physician sees the window before the version check begins
    ReportSettingsProblem();
    if (!ValidaVersao()) {
        Terminate(0);
        return;
    }
    TabControl1->setCurrentIndex(0);
    LimpaTela();
    m_ready = true;
}

void TForm_KLV_Covid19::ReportSettingsProblem() {
    // The way out first (the configuration program writes a complete file that only
    // its owner can read), then what is wrong. Paths and commands stand on lines of
    // their own, whole, so they can be read and copied as they are.
    const QString file = QDir::toNativeSeparators(m_settings.filePath);
    const QString configure = QStringLiteral(
        "Abra o programa “Configurar servidor” (no menu de aplicativos ou com o comando "
        "VaskarolConfigurar em um terminal), informe o endereço do servidor, o usuário e a senha e clique "
        "em “Salvar”.");
    QString what;
    switch (m_settings.problemKind) {
    case TSettingsProblem::None:
        return;
    case TSettingsProblem::Missing:
        what = QStringLiteral("O arquivo de configurações não existe:\n%1").arg(file);
        break;
    case TSettingsProblem::NoBaseURL:
        what = QStringLiteral("O arquivo de configurações não informa o endereço do servidor (chave "
                              "ServerBaseURL):\n%1")
                   .arg(file);
        break;
    case TSettingsProblem::OpenToOthers:
        what = QStringLiteral("O arquivo de configurações guarda uma senha e pode ser lido por outros usuários; "
                              "por segurança, ele não foi usado:\n%1\n\nOutra forma de protegê-lo é o "
                              "comando:\nchmod 600 %1")
                   .arg(file);
        break;
    case TSettingsProblem::UserInfoInAddress:
        what = QStringLiteral("O endereço do servidor no arquivo de configurações (chave ServerBaseURL) contém "
                              "usuário ou senha (usuário:senha@); por segurança, ele não foi usado. Ponha o "
                              "usuário e a senha em ServerUserName e ServerPassword:\n%1")
                   .arg(file);
        break;
    case TSettingsProblem::Unreadable:
    case TSettingsProblem::NotIni:
        what = QStringLiteral("O arquivo de configurações não pode ser lido:\n%1").arg(file);
        break;
    }
    const QString text =
        configure + QStringLiteral("\n\n") + what + QStringLiteral("\n\nAté lá, consultas e envios não funcionarão.");
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The box wraps its text at a width of its own choosing; a line that names the
    // file is made to fit whole (as far as the screen allows).
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : text.split(u'\n'))
            if (line.contains(file)) widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
        const QScreen* where = screen();
        const int room = where ? where->availableGeometry().width() - 160 : widest;
        label->setMinimumWidth(std::min(widest, room));
    }
    box.exec();
}

bool TForm_KLV_Covid19::ValidaVersao() {
    bool result = false;
    try {
        const TRESTLookup<TCovid19Sistema> reply = REST.GetSistema();
        // A refused user name or password is not an outdated version: say so, and go on.
        if (AuthRefused(reply.StatusCode)) {
            ShowErrorBox(this,
                         QStringLiteral("O servidor recusou o nome de usuário ou a senha. Confira ServerUserName "
                                        "e ServerPassword no arquivo de configurações, ou use o programa "
                                        "Configurar servidor (VaskarolConfigurar)."),
                         reply.StatusText);
            return true;
        }
        const std::unique_ptr<TCovid19Sistema> sistema = reply.Record();
        if (!sistema || sistema->Valor != QString::fromLatin1(Versao))
            ApplicationShowMessage(QStringLiteral("Essa versão está desatualizada, faça o download novamente."),
                                   QStringLiteral("Versão desatualizada"), QString(), QStringLiteral("Ok"));
        result = !(sistema && sistema->BloqueiaVersao);
    } catch (const ERESTError& e) {
        // A certificate or TLS fault will meet every lookup and send too: said now,
        // once, rather than at the first patient. The program goes on as for any failure.
        if (IsTLSFailure(e.failure()) || e.failure() == TRESTFailure::InsecureRedirect)
            ShowErrorBox(this, e.advice(), e.message());
        result = true;
    } catch (const std::exception&) {
        // The program never stops because the server cannot answer.
        result = true;
    }
    return result;
}

bool TForm_KLV_Covid19::VerificaTermo() {
    if (uiConsentimento->termo_aceite->isChecked()) return true;
    ApplicationShowMessage(QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados."),
                           QStringLiteral("Termo de aceite"), QString(), QStringLiteral("Ok"));
    TabControl1->setCurrentIndex(0);
    return false;
}

// Runs once the page has switched. A click both reports the tab and switches
// to it, and keys held down may switch several times before the check runs:
// one check, for the tab reached last.
void TForm_KLV_Covid19::QueueTabItemClick(int index) {
    m_tabClicked = index;
    if (m_tabClickQueued) return;
    m_tabClickQueued = true;
    // After the switch, and never inside a handler whose request is under way.
    PostWhenIdle(this, [this] {
        m_tabClickQueued = false;
        TabItemClick(m_tabClicked);
    });
}

void TForm_KLV_Covid19::StepTab(int step) {
    const int count = TabControl1->count();
    const int index = (TabControl1->currentIndex() + step + count) % count;
    TabControl1->setCurrentIndex(index);
    QueueTabItemClick(index);
}

void TForm_KLV_Covid19::TabItemClick(int index) {
    RunGuarded(this, [this, index] {
        switch (index) {
        case 1: TabItem2Click(); break;
        case 2: TabItem3Click(); break;
        case 3: TabItem4Click(); break;
        case 4: TabItem5Click(); break;
        case 5: TabItem6Click(); break;
        case 6: TabItem7Click(); break;
        default: break;  // the consent tab has no click handler
        }
    });
}

void TForm_KLV_Covid19::TabItem2Click() {
    if (VerificaTermo()) uiIdentificacao->crm->setFocus(Qt::TabFocusReason);
}
void TForm_KLV_Covid19::TabItem3Click() { VerificaTermo(); }
void TForm_KLV_Covid19::TabItem4Click() { VerificaTermo(); }
void TForm_KLV_Covid19::TabItem5Click() { VerificaTermo(); }
void TForm_KLV_Covid19::TabItem6Click() { VerificaTermo(); }
void TForm_KLV_Covid19::TabItem7Click() { VerificaTermo(); }
