#include <QDateTime>
#include <QKeyEvent>
#include <QValidator>

#include "checks/cpf.h"
#include "checks/dates.h"
#include "ui/messagebox.h"
#include "ui/focus.h"
#include "ui/error_guard.h"
#include "ui_identificacao.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

// Letters typed into the CRM field appear in capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Appends `mark` when the text has one of the given lengths; the caret goes to the end.
void AppendAtLength(QLineEdit* edit, std::initializer_list<std::pair<int, QChar>> marks) {
    const int length = edit->text().size();
    for (const auto& [at, mark] : marks) {
        if (length != at) continue;
        edit->setText(edit->text() + mark);
        edit->deselect();
        edit->setCursorPosition(edit->text().size());
        return;
    }
}

// Trims the characters of code 32 and below.
QString TrimControls(const QString& s) {
    int begin = 0, end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32) ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32) --end;
    return s.mid(begin, end - begin);
}

}  // namespace

TabBinding TForm_KLV_Covid19::setupIdentificacao(QWidget* page) {
    uiIdentificacao = std::make_unique<Ui::TabIdentificacao>();
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    ui.setupUi(page);
    ApplyFonts(page);

    ui.crm->setValidator(new UpperCaseValidator(ui.crm));
    SetFieldEvents(ui.crm, {.exit = [this] { crmExit(); }});
    SetFieldEvents(ui.paciente_cpf, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown,
                                     .keyUp = [this](QKeyEvent* e) { paciente_cpfKeyUp(e); },
                                     .exit = [this] { paciente_cpfExit(); }});
    SetFieldEvents(ui.datanascimento, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown,
                                       .keyUp = [this](QKeyEvent* e) { datanascimentoKeyUp(e); },
                                       .exit = [this] { datanascimentoExit(); }});
    connect(ui.btnCancelar, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnCancelarClick(); }); });

    using F = Covid19Field;
    const std::vector<::Binding> table = {
        {BindKind::Edit, F::Fid, {"ID"}},
        {BindKind::Edit, F::Fmedico, {"medico"}},
        {BindKind::Edit, F::Fcrmuf, {"crm"}},
        {BindKind::Edit, F::Fmedico_email, {"medicoemail"}},
        {BindKind::Edit, F::Fmedico_telefone, {"medicotelefone"}},
        {BindKind::Check, F::Fmedico_sus, {"medicosus"}},
        {BindKind::Check, F::Fmedico_conv, {"medicoconv"}},
        {BindKind::Check, F::Fmedico_part, {"medicopart"}},
        {BindKind::Edit, F::Fqualservico, {"qualinstituicao"}},
        {BindKind::Edit, F::Fpaciente_cpf, {"paciente_cpf"}},
        {BindKind::Edit, F::Fpaciente, {"nome_paciente"}},
        {BindKind::Edit, F::Fnascimento, {"datanascimento"}},
        {BindKind::Combo, F::Fsexo_genero, {"sexo_genero"}},
        {BindKind::Combo, F::Fcor_raca, {"cor_raca"}},
        {BindKind::Edit, F::Fmae, {"nome_mae"}},
        {BindKind::Radio, F::Fpaciente_atendido_pelo,
         {"atendido_pelo_sus", "atendido_pelo_convenio", "atendido_pelo_particular"}},
        {BindKind::Radio, F::Fpaciente_tavore, {"paciente_tavore_sim", "paciente_tavore_nao"}},
        {BindKind::Edit, F::Fpaciente_cidade_moradia, {"paciente_cidade_moradia"}},
        {BindKind::Combo, F::Fpaciente_uf_moradia, {"paciente_estado_moradia"}},
        {BindKind::Combo, F::Fpaciente_regiao_moradia, {"paciente_regiao_moradia"}},
    };
    // The load sets the patient's answers only, in its own order; `ID` is set apart.
    const QStringList loadOrder = {"nome_paciente", "datanascimento", "sexo_genero", "cor_raca", "nome_mae",
                                   "paciente_cidade_moradia", "paciente_estado_moradia",
                                   "paciente_regiao_moradia", "atendido_pelo_sus", "paciente_tavore_sim"};
    return {table, Reordered(table, loadOrder),
            {"ID", "paciente_cpf", "nome_paciente", "datanascimento", "sexo_genero", "cor_raca", "nome_mae",
             "paciente_cidade_moradia", "paciente_estado_moradia", "paciente_regiao_moradia", "atendido_pelo_sus",
             "atendido_pelo_convenio", "atendido_pelo_particular", "paciente_tavore_sim", "paciente_tavore_nao"}};
}

// The masks look only at the length of the text, wherever the caret stands.
void TForm_KLV_Covid19::paciente_cpfKeyUp(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) return;
    AppendAtLength(uiIdentificacao->paciente_cpf, {{3, u'.'}, {7, u'.'}, {11, u'-'}});
}

void TForm_KLV_Covid19::datanascimentoKeyUp(QKeyEvent*) { AppendDateSlash(uiIdentificacao->datanascimento); }

void TForm_KLV_Covid19::crmExit() {
    if (PesquisaMedico(uiIdentificacao->crm->text())) ForceFocus(uiIdentificacao->paciente_cpf);
}

void TForm_KLV_Covid19::CarregaMedico(const TCovid19* aPaciente) {
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    const bool known = aPaciente && aPaciente->GetId() > 0;
    const TCovid19 none;
    const TCovid19& r = known ? *aPaciente : none;
    ShowText(ui.medico, r.GetMedico());
    ShowText(ui.medicoemail, r.GetMedicoEmail());
    ShowText(ui.medicotelefone, r.GetMedicoTelefone());
    ui.medicosus->setChecked(r.GetMedicoSus());
    ui.medicoconv->setChecked(r.GetMedicoConv());
    ui.medicopart->setChecked(r.GetMedicoPart());
    ShowText(ui.qualinstituicao, r.GetQualServico());
}

void TForm_KLV_Covid19::paciente_cpfExit() {
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    if (ui.paciente_cpf->text().isEmpty()) return;
    ui.ID->clear();
    if (!ValidaCPF(ui.paciente_cpf->text())) {
        ApplicationShowMessage(QStringLiteral("CPF Inválido!"), QStringLiteral("CPF"), QString(),
                               QStringLiteral("Ok"));
        ForceFocus(ui.paciente_cpf);
        return;
    }
    ui.paciente_cpf->setEnabled(false);
    ui.btnCancelar->setEnabled(true);
    PesquisaPaciente(ui.paciente_cpf->text());
}

void TForm_KLV_Covid19::datanascimentoExit() {
    QLineEdit* field = uiIdentificacao->datanascimento;
    const QString text = field->text();
    if (TrimControls(text).isEmpty()) return;
    const QString title = QStringLiteral("Data de nascimento");
    QDateTime when;
    if (!Isdate(text)) {
        ApplicationShowMessage(QStringLiteral("Data de nascimento inválida!"), title, QString(), QStringLiteral("Ok"));
        ForceFocus(field);
    } else if (TextToDateTime(text, when) && when > QDateTime::currentDateTime()) {
        ApplicationShowMessage(QStringLiteral("A data de nascimento não pode ser maior que a data atual."), title,
                               QString(), QStringLiteral("Ok"));
        ForceFocus(field);
    }
}
