#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "records/covid19.h"
#include "client/exchange.h"
#include "client/settings.h"
#include "window/binding.h"
#include "ui/wait.h"
#include "window/program_setup.h"

#include "vk_version.h"

class QTabWidget;
class QLineEdit;
class QKeyEvent;
class TDateEdit;

namespace Ui {
class TabConsentimento;
class TabIdentificacao;
class TabDiagnostico;
class TabDmd;
class TabSintomas;
class TabExames;
class TabComorbidades;
}  // namespace Ui

// What the window is given at construction besides the settings: how long it
// waits and how it ends the process. The defaults are the program's.
struct TFormOptions {
    // A request under way shows the wait window once it has taken this long.
    int showAfterMs = 500;
    // Every request's time-outs: for the connection, and for a reply that stops coming.
    int connectTimeoutMs = 30000;
    int replyTimeoutMs = 30000;
    // Called instead of running on when the server blocks this version (status 0).
    std::function<void(int)> Terminate = EndProcess;
};

// The one window of the program: seven tab pages, the REST objects and, for the
// length of one lookup, load or send, the record in Paciente.
class TForm_KLV_Covid19 : public QWidget {
    Q_OBJECT
public:
    explicit TForm_KLV_Covid19(const ServerSettings& settings, TFormOptions options = {}, QWidget* parent = nullptr);
    ~TForm_KLV_Covid19() override;

    QTabWidget* TabControl1 = nullptr;

    // True once the start-up has run and the window is usable.
    bool Ready() const { return m_ready; }

    // The record held by a lookup, load or send under way; null at every moment
    // the user can act.
    const TCovid19* PacienteHeld() const { return Paciente.get(); }

    // Whole-window operations (the tests and benchmarks also call them directly).
    int PesquisaPaciente(const QString& aCPF);
    void CarregaFormulario(const TCovid19* aPaciente);
    bool ValidaDados();
    void Button1Click();
    void LimpaTela();

    // Binding tables of tabs 2 to 7, in tab order.
    const TabBinding& Binding(int tab) const;

protected:
    void showEvent(class QShowEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr const char* Versao = VK_VERSION;

    // Releases the record held in Paciente on every way out of a lookup, load or
    // send, an error included.
    struct PacienteGuard {
        std::unique_ptr<TCovid19>& held;
        ~PacienteGuard() { held.reset(); }
    };

    std::unique_ptr<TCovid19> Paciente;
    TRESTSet REST;
    // How requests wait: on a worker thread, behind the wait window.
    TRequestWaiter Waiter{this};
    std::function<void(int)> Terminate;

    // Tab pages' generated forms; object names are the control names.
    std::unique_ptr<Ui::TabConsentimento> uiConsentimento;
    std::unique_ptr<Ui::TabIdentificacao> uiIdentificacao;
    std::unique_ptr<Ui::TabDiagnostico> uiDiagnostico;
    std::unique_ptr<Ui::TabDmd> uiDmd;
    std::unique_ptr<Ui::TabSintomas> uiSintomas;
    std::unique_ptr<Ui::TabExames> uiExames;
    std::unique_ptr<Ui::TabComorbidades> uiComorbidades;

    // Start-up and consent
    void FormShow();
    bool ValidaVersao();
    // A settings file that cannot be used is said once, at start-up.
    void ReportSettingsProblem();
    bool VerificaTermo();
    void TabItem2Click();
    void TabItem3Click();
    void TabItem4Click();
    void TabItem5Click();
    void TabItem6Click();
    void TabItem7Click();

    // Key and focus-leave handlers of one field, run by the window's event filter
    // inside the error guard. keyDown returns true to swallow the key press; exit
    // runs when the user (not a message window or popup) takes the focus away.
    struct FieldEvents {
        std::function<bool(QKeyEvent*)> keyDown = {};
        std::function<void(QKeyEvent*)> keyUp = {};
        std::function<void()> exit = {};
    };
    void SetFieldEvents(QWidget* control, FieldEvents events);

    // The digit filter of the CPF, birth-date, month/year and duration fields:
    // true (swallow) for a typed character other than 0-9 and Backspace.
    static bool datanascimentoKeyDown(QKeyEvent* event);

    // Identification
    void paciente_cpfKeyUp(QKeyEvent* event);
    void datanascimentoKeyUp(QKeyEvent* event);
    void crmExit();
    bool PesquisaMedico(const QString& aCRM);
    void CarregaMedico(const TCovid19* aPaciente);
    void paciente_cpfExit();
    void datanascimentoExit();

    // Diagnosis rules and checks
    void teste_covid_colhidaChange();
    void teste_covid_sorologiaChange();
    void teste_covid_PCRChange();
    void data_inicio_doenca_neuroKeyUp(QKeyEvent* event);
    void data_inicio_doenca_neuroExit();

    // Symptoms rules
    void est_grip_assintomaticoChange();
    void Sint_novos_nao_tip_doenca_base_simChange();

    // Date edits: a typed text that is not a date is said when the field is
    // left, with the focus back in it, and it stops a send.
    void DateEditExit(TDateEdit* edit);
    bool ValidaDatas();

    void btnCancelarClick();

    // True when a bound control shows other than it did after the last clear,
    // load or completed send: answers a close would lose.
    bool HasUnsentAnswers() const;

    // One per page; each builds the page from its .ui, wires its handlers and
    // returns its binding table.
    void setupConsentimento(QWidget* page);
    TabBinding setupIdentificacao(QWidget* page);
    TabBinding setupDiagnostico(QWidget* page);
    TabBinding setupDmd(QWidget* page);
    TabBinding setupSintomas(QWidget* page);
    TabBinding setupExames(QWidget* page);
    TabBinding setupComorbidades(QWidget* page);

    // Queues the start-up (the version check) once, after the first frame.
    void PostFormShow();

    // The chosen tab's handler, run once the page has switched.
    void QueueTabItemClick(int index);
    void TabItemClick(int index);
    // The user's move to the next (1) or previous (-1) tab from the keyboard.
    void StepTab(int step);
    // Makes the page that holds `control` the shown one (a program change).
    void ShowPageOf(QWidget* control);

    // What every bound control shows, and that state as kept after the last
    // clear, load or send.
    QStringList AnswersShown() const;
    void KeepAnswersShown();
    QStringList m_answersKept;
    bool m_answersKeptValid = false;

    std::array<TabBinding, 6> m_bindings;  // tabs 2..7
    std::map<QObject*, FieldEvents> m_fieldEvents;
    ServerSettings m_settings;
    bool m_shown = false;
    bool m_formShowPosted = false;
    bool m_tabClickQueued = false;
    int m_tabClicked = -1;
    bool m_ready = false;
    bool m_closing = false;
};
