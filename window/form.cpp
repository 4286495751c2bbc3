#include "window/form.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "helpers/libcovid19.h"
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

// Tab buttons of fixed widths and height, each caption in its own font size.
class TTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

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
        }
    }
};

class TTabWidget : public QTabWidget {
public:
    explicit TTabWidget(QWidget* parent) : QTabWidget(parent) {
        auto* bar = new TTabBar(this);
        bar->setExpanding(false);
        bar->setElideMode(Qt::ElideNone);
        bar->setUsesScrollButtons(false);
        bar->setDrawBase(false);
        setTabBar(bar);
        setDocumentMode(true);  // no frame: the page fills 825 x 623
    }
};

}  // namespace

TForm_KLV_Covid19::TForm_KLV_Covid19(const ServerSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      REST(settings),
      m_settings(settings) {
    REST.waiter = &Waiter;
    setObjectName(QStringLiteral("Form_KLV_Covid19"));
    setWindowTitle(QStringLiteral("Vaskarol KLV COVID-19"));
    setFixedSize(kWidth, kHeight);

    Terminate = [](int status) {
        std::fflush(nullptr);
        std::quick_exit(status);
    };

    TabControl1 = new TTabWidget(this);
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
    connect(uiComorbidades->Button1, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { Button1Click(); }); });

    // The consent check belongs to the user's click on a tab, run once the page shows.
    connect(TabControl1, &QTabWidget::tabBarClicked, this,
            [this](int index) { PostWhenIdle(this, [this, index] { TabItemClick(index); }); });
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

bool TForm_KLV_Covid19::datanascimentoKeyDown(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QChar c = typed.at(0);
    if (c.unicode() < 32 || c.unicode() == 127) return false;  // Backspace, Tab, Enter: no typed text
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// ---- Start-up and consent ----

void TForm_KLV_Covid19::FormShow() {
    uiConsentimento->lblVersao->setText(QStringLiteral("Versão: ") + QString::fromLatin1(Versao));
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
    const QString file = m_settings.filePath;
    QString text;
    switch (m_settings.problemKind) {
    case TSettingsProblem::None:
        return;
    case TSettingsProblem::Missing:
        text = QStringLiteral("O arquivo de configurações %1 não existe. Crie-o com a chave ServerBaseURL (o "
                              "endereço do servidor), ServerUserName e ServerPassword, e proteja-o com "
                              "chmod 600 %1.")
                   .arg(file);
        break;
    case TSettingsProblem::NoBaseURL:
        text = QStringLiteral("O arquivo de configurações %1 não define a chave ServerBaseURL, o endereço do "
                              "servidor. Acrescente-a e mantenha o arquivo protegido com chmod 600 %1.")
                   .arg(file);
        break;
    case TSettingsProblem::OpenToOthers:
        text = QStringLiteral("O arquivo de configurações %1 guarda uma senha e pode ser lido por outros "
                              "usuários; por segurança ele não foi usado. Execute chmod 600 %1 e abra o "
                              "programa de novo.")
                   .arg(file);
        break;
    case TSettingsProblem::Unreadable:
    case TSettingsProblem::NotIni:
        text = QStringLiteral("O arquivo de configurações %1 não pode ser lido. Confira-o (chave "
                              "ServerBaseURL) e mantenha-o protegido com chmod 600 %1.")
                   .arg(file);
        break;
    }
    text += QStringLiteral(" Também é possível usar o programa Configurar servidor (VaskarolConfigurar). "
                           "Até lá, consultas e envios não funcionarão.");
    ShowErrorBox(this, text, m_settings.problem);
}

bool TForm_KLV_Covid19::ValidaVersao() {
    bool result = false;
    try {
        std::unique_ptr<TCovid19Sistema> sistema;
        try {
            sistema = REST.GetSistema();
        } catch (const EConversionError&) {
            if (!AuthRefused()) throw;
        }
        // A refused user name or password is not an outdated version: say so, and go on.
        if (AuthRefused()) {
            ShowErrorBox(this,
                         QStringLiteral("O servidor recusou o nome de usuário ou a senha. Confira ServerUserName "
                                        "e ServerPassword no arquivo de configurações, ou use o programa "
                                        "Configurar servidor (VaskarolConfigurar)."),
                         REST.RESTResponse1.StatusText);
            return true;
        }
        if (!sistema || sistema->Valor != QString::fromLatin1(Versao))
            ApplicationShowMessage(QStringLiteral("Essa versão está desatualizada, faça o download novamente."),
                                   QStringLiteral("Versão desatualizada"), QString(), QStringLiteral("Ok"));
        result = !(sistema && sistema->BloqueiaVersao);
    } catch (const std::exception&) {
        // The program never stops because the server cannot answer.
        result = true;
    }
    return result;
}

bool TForm_KLV_Covid19::AuthRefused() const {
    const int status = REST.RESTResponse1.StatusCode;
    return status == 401 || status == 403;
}

bool TForm_KLV_Covid19::VerificaTermo() {
    if (uiConsentimento->termo_aceite->isChecked()) return true;
    ApplicationShowMessage(QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados."),
                           QStringLiteral("Termo de aceite"), QString(), QStringLiteral("Ok"));
    TabControl1->setCurrentIndex(0);
    return false;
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
