/*
 * Builds the identification page, where the physician's and the patient's details are entered, and
 * checks them as they are typed or left. The CRM field is upper-cased and looked up on exit. The
 * CPF and birth-date fields get punctuation appended by length and are validated on exit. A valid
 * CPF locks its field, enables Cancel and starts the patient search. CarregaMedico fills the
 * physician's answers from a record, or from a default record when none is known.
 */
#include <QDateTime>
#include <QKeyEvent>
#include <QValidator>

#include "checks/text.h"
#include "checks/cpf.h"
#include "checks/dates.h"
#include "ui/messagebox.h"
#include "ui/focus.h"
#include "ui/error_guard.h"
#include "ui_identificacao.h"
#include "window/accessibility.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

const QString kTrabalha = QStringLiteral("TRABALHA");
const QString kMoradia = QStringLiteral("LOCAL DE MORADIA DO PACIENTE");
const QString kAtendido = QStringLiteral("PACIENTE FOI ATENDIDO PELO");
const QString kTavore = QStringLiteral(
    "ESTE PACIENTE JÁ FOI INCLUIDO NO SISTEMA DE REGISTRO DE DOENÇAS NEUROLÓGICAS (TAVORE) DA KELVARINE?");

// Letters typed into the CRM field appear in capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases the text in place and always reports Acceptable, so it reformats input but never
    // refuses any; the caret position is ignored.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Appends `mark` when the text has one of the given lengths; the caret goes to the end.
void AppendAtLength(QLineEdit* edit, std::initializer_list<std::pair<int, QChar>> marks) {
    // Marks are tried in list order and the first whose length matches is appended, so at most one
    // mark is added per call.
    const int length = edit->text().size();
    for (const auto& [at, mark] : marks) {
        if (length != at) continue;
        edit->setText(edit->text() + mark);
        edit->deselect();
        edit->setCursorPosition(edit->text().size());
        return;
    }
}

}  // namespace

TabBinding TForm_KLV_Covid19::setupIdentificacao(QWidget* page) {
    uiIdentificacao = std::make_unique<Ui::TabIdentificacao>();
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    ui.setupUi(page);
    ApplyFonts(page);

    // The validator is given ui.crm as its QObject parent, so the field owns and deletes it.
    ui.crm->setValidator(new UpperCaseValidator(ui.crm));
    SetFieldEvents(ui.crm, {.exit = [this] { crmExit(); }});
    // The CPF and birth-date fields share datanascimentoKeyDown for key presses; each has its own
    // mask on key release and its own check on exit.
    SetFieldEvents(ui.paciente_cpf, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown,
                                     .keyUp = [this](QKeyEvent* e) { paciente_cpfKeyUp(e); },
                                     .exit = [this] { paciente_cpfExit(); }});
    SetFieldEvents(ui.datanascimento, {.keyDown = &TForm_KLV_Covid19::datanascimentoKeyDown,
                                       .keyUp = [this](QKeyEvent* e) { datanascimentoKeyUp(e); },
                                       .exit = [this] { datanascimentoExit(); }});
    connect(ui.btnCancelar, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnCancelarClick(); }); });

    using F = Covid19Field;
    // The three "atendido pelo" buttons form one field, as do the two TAVORE buttons.
    const std::vector<FieldBinding> table = {
        {F::Fid, ui.ID, Said("Id", "Número do registro no servidor")},
        {F::Fmedico, ui.medico, Said("NOME DO MÉDICO")},
        {F::Fcrmuf, ui.crm, Said("CRM-UF")},
        {F::Fmedico_email, ui.medicoemail, Said("EMAIL")},
        {F::Fmedico_telefone, ui.medicotelefone, Said("TELEFONE")},
        {F::Fmedico_sus, ui.medicosus, About(kTrabalha)},
        {F::Fmedico_conv, ui.medicoconv, About(kTrabalha)},
        {F::Fmedico_part, ui.medicopart, About(kTrabalha)},
        {F::Fqualservico, ui.qualinstituicao, Said("Instituição", kTrabalha)},
        {F::Fpaciente_cpf, ui.paciente_cpf, Said("CPF DO PACIENTE")},
        {F::Fpaciente, ui.nome_paciente, Said("NOME DO PACIENTE")},
        {F::Fnascimento, ui.datanascimento, Said("DATA NASCIMENTO", "dia/mês/ano")},
        {F::Fsexo_genero, ui.sexo_genero, Said("SEXO/GÊNERO")},
        {F::Fcor_raca, ui.cor_raca, Said("COR/ETNIA")},
        {F::Fmae, ui.nome_mae, Said("NOME DA MÃE DO PACIENTE")},
        {F::Fpaciente_atendido_pelo, {ui.atendido_pelo_sus, ui.atendido_pelo_convenio, ui.atendido_pelo_particular},
         About(kAtendido)},
        {F::Fpaciente_tavore, {ui.paciente_tavore_sim, ui.paciente_tavore_nao},
         YesNo("Já incluído no registro TAVORE", kTavore)},
        {F::Fpaciente_cidade_moradia, ui.paciente_cidade_moradia, Said("CIDADE", kMoradia)},
        {F::Fpaciente_uf_moradia, ui.paciente_estado_moradia, Said("ESTADO", kMoradia)},
        {F::Fpaciente_regiao_moradia, ui.paciente_regiao_moradia, Said("REGIÃO", kMoradia)},
    };
    NameControls(table);
    // The load sets the patient's answers only, in its own order; `ID` is set apart.
    // The clear keeps the physician's answers.
    return {table,
            Reordered(table, {ui.nome_paciente, ui.datanascimento, ui.sexo_genero, ui.cor_raca, ui.nome_mae,
                              ui.paciente_cidade_moradia, ui.paciente_estado_moradia, ui.paciente_regiao_moradia,
                              ui.atendido_pelo_sus, ui.paciente_tavore_sim}),
            {ui.ID, ui.paciente_cpf, ui.nome_paciente, ui.datanascimento, ui.sexo_genero, ui.cor_raca, ui.nome_mae,
             ui.paciente_cidade_moradia, ui.paciente_estado_moradia, ui.paciente_regiao_moradia,
             ui.atendido_pelo_sus, ui.atendido_pelo_convenio, ui.atendido_pelo_particular, ui.paciente_tavore_sim,
             ui.paciente_tavore_nao}};
}

// The masks look only at the length of the text, wherever the caret stands.
void TForm_KLV_Covid19::paciente_cpfKeyUp(QKeyEvent* event) {
    // Backspace adds nothing, so deleting a dot or dash does not put it straight back. Typing a
    // third digit turns "123" into "123."; the seventh character gives "123.456." and the eleventh
    // "123.456.789-".
    if (event->key() == Qt::Key_Backspace) return;
    AppendAtLength(uiIdentificacao->paciente_cpf, {{3, u'.'}, {7, u'.'}, {11, u'-'}});
}

void TForm_KLV_Covid19::datanascimentoKeyUp(QKeyEvent*) { AppendDateSlash(uiIdentificacao->datanascimento); }

void TForm_KLV_Covid19::crmExit() {
    // Focus jumps to the patient CPF only when PesquisaMedico returns true; otherwise this handler
    // does not move it.
    if (PesquisaMedico(uiIdentificacao->crm->text())) ForceFocus(uiIdentificacao->paciente_cpf);
}

void TForm_KLV_Covid19::CarregaMedico(const TCovid19* aPaciente) {
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    // A null pointer, or a record with an Id of zero or less, counts as unknown; the physician
    // fields are then filled from a default-constructed TCovid19.
    const bool known = aPaciente && aPaciente->GetId() > 0;
    const TCovid19 none;
    const TCovid19& r = known ? *aPaciente : none;
    ShowText(ui.medico, r.GetMedico());
    ShowText(ui.medicoemail, r.GetMedicoEmail());
    ShowText(ui.medicotelefone, r.GetMedicoTelefone());
    // The three work-place boxes are set from the record's flags either way, so an unknown record
    // sets them to whatever the default object returns.
    ui.medicosus->setChecked(r.GetMedicoSus());
    ui.medicoconv->setChecked(r.GetMedicoConv());
    ui.medicopart->setChecked(r.GetMedicoPart());
    ShowText(ui.qualinstituicao, r.GetQualServico());
}

void TForm_KLV_Covid19::paciente_cpfExit() {
    Ui::TabIdentificacao& ui = *uiIdentificacao;
    // An empty CPF is left alone: no ID is cleared and no search starts.
    if (ui.paciente_cpf->text().isEmpty()) return;
    // The ID is cleared before validation, so even an invalid CPF no longer shows the previous
    // record's number.
    ui.ID->clear();
    if (!ValidaCPF(ui.paciente_cpf->text())) {
        ApplicationShowMessage(QStringLiteral("CPF Inválido!"), QStringLiteral("CPF"), QString(),
                               QStringLiteral("Ok"));
        // On an invalid CPF the field stays enabled and takes the focus back, so it can be
        // corrected.
        ForceFocus(ui.paciente_cpf);
        return;
    }
    // A valid CPF is locked and Cancel enabled before PesquisaPaciente runs with the field's text.
    ui.paciente_cpf->setEnabled(false);
    ui.btnCancelar->setEnabled(true);
    PesquisaPaciente(ui.paciente_cpf->text());
}

void TForm_KLV_Covid19::datanascimentoExit() {
    QLineEdit* field = uiIdentificacao->datanascimento;
    const QString text = field->text();
    if (IsBlank(text)) return;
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
