#include "window/accessibility.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include "window/widgets.h"

namespace {

// Questions that several controls answer; the numbers are the questionnaire's.
const QString kTrabalha = QStringLiteral("TRABALHA");
const QString kMoradia = QStringLiteral("LOCAL DE MORADIA DO PACIENTE");
const QString kAtendido = QStringLiteral("PACIENTE FOI ATENDIDO PELO");
const QString kTavore = QStringLiteral(
    "ESTE PACIENTE JÁ FOI INCLUIDO NO SISTEMA DE REGISTRO DE DOENÇAS NEUROLÓGICAS (TAVORE) DA KELVARINE?");
const QString kQ1 = QStringLiteral("1. DIAGNÓSTICO");
const QString kQ3 = QStringLiteral("3. O TESTE PARA COVID19 FOI");
const QString kQ4 = QStringLiteral("4. Se o teste foi Negativo para COVID19, qual foi o vírus detectado no painel?");
const QString kQ5 = QStringLiteral("5. O paciente fazia uso de DMD antes do quadro infeccioso?");
const QString kQ5Qual = kQ5 + QStringLiteral(" Se Sim, qual(is)?");
const QString kQ6 = QStringLiteral("6. As DMD foram mantidas durante o período epidêmico?");
const QString kQ7 = QStringLiteral("7. A DMD foi suspensa durante o quadro infeccioso do paciente?");
const QString kQ8 = QStringLiteral("8. O PACIENTE DESENVOLVEU OS SEGUINTES SINTOMAS E CONDIÇÕES");
const QString kQ11 =
    QStringLiteral("11. O QUADRO CLÍNICO DA DOENÇA NEUROLÓGICA DE BASE (ex. EM/ NMO) SE MANTEVE INALTERADO?");
const QString kQ12 = QStringLiteral(
    "12. O PACIENTE APRESENTOU AGRAVAMENTO DE SINTOMAS PRÉVIOS OU SINTOMAS NOVOS TÍPICOS DA DOENÇA DE BASE "
    "(Ex. EM/NMO)?");
const QString kQ13 =
    QStringLiteral("13. O PACIENTE APRESENTOU SINTOMAS NOVOS NÃO TÍPICOS DA DOENÇA DE BASE (ex. EM/ NMO)?");
const QString kQ14 = QStringLiteral("14. O PADRÃO DAS IMAGENS SÃO TÍPICAS DA DOENÇA DE BASE (ex. EM/ NMO)?");
const QString kRessonancia = QStringLiteral("SE REALIZOU RESSONÂNCIA MAGNÉTICA, RESPONDA:");
const QString kQ15 = QStringLiteral("15. HEMOGRAMA");
const QString kQ16 = QStringLiteral("16. IMUNOFENOTIPAGEM");
const QString kQ17 = QStringLiteral("17. IMUNOGLOBULINAS");
const QString kQ19 = QStringLiteral("19. MORBIDADES PRÉ-EXISTENTES");
const QString kQ20 = QStringLiteral("20. HÁBITOS");
const QString kQ21 = QStringLiteral("21. O PACIENTE ESTAVA FAZENDO USO DE");

// The two buttons of a yes/no question carry the question in their names; the
// whole question is their description.
std::vector<AccessibleText> YesNo(const char* sim, const char* nao, const QString& question, const QString& full) {
    return {{{QString::fromLatin1(sim)}, question + QStringLiteral(": Sim"), full},
            {{QString::fromLatin1(nao)}, question + QStringLiteral(": Não"), full}};
}

std::vector<AccessibleText> BuildTable() {
    std::vector<AccessibleText> t = {
        // Consent
        {{"termo_aceite"},
         {},
         QStringLiteral("Declaro ter ciência e aceitar as condições para a realização de coleta de dados de pacientes "
                        "com COVID-19. Declaro ainda que concordo com que os dados sejam enviados para a KLV.")},

        // Identification
        {{"crm"}, QStringLiteral("CRM-UF"), {}},
        {{"medicosus", "medicoconv", "medicopart"}, {}, kTrabalha},
        {{"qualinstituicao"}, QStringLiteral("Instituição"), kTrabalha},
        {{"medico"}, QStringLiteral("NOME DO MÉDICO"), {}},
        {{"medicotelefone"}, QStringLiteral("TELEFONE"), {}},
        {{"medicoemail"}, QStringLiteral("EMAIL"), {}},
        {{"paciente_cpf"}, QStringLiteral("CPF DO PACIENTE"), {}},
        {{"ID"}, QStringLiteral("Id"), QStringLiteral("Número do registro no servidor")},
        {{"nome_paciente"}, QStringLiteral("NOME DO PACIENTE"), {}},
        {{"datanascimento"}, QStringLiteral("DATA NASCIMENTO"), QStringLiteral("dia/mês/ano")},
        {{"sexo_genero"}, QStringLiteral("SEXO/GÊNERO"), {}},
        {{"cor_raca"}, QStringLiteral("COR/ETNIA"), {}},
        {{"nome_mae"}, QStringLiteral("NOME DA MÃE DO PACIENTE"), {}},
        {{"paciente_cidade_moradia"}, QStringLiteral("CIDADE"), kMoradia},
        {{"paciente_estado_moradia"}, QStringLiteral("ESTADO"), kMoradia},
        {{"paciente_regiao_moradia"}, QStringLiteral("REGIÃO"), kMoradia},
        {{"atendido_pelo_sus", "atendido_pelo_convenio", "atendido_pelo_particular"}, {}, kAtendido},

        // Diagnosis
        {{"diagnostico_esclerose_multipla", "diagnostico_espectro_deosrdens", "DiagnosticoOutros"}, {}, kQ1},
        {{"diagnostico_outros_desc"}, QStringLiteral("Outro diagnóstico"), kQ1},
        {{"data_inicio_doenca_neuro"}, QStringLiteral("2. DATA DO INÍCIO DA DOENÇA NEUROLÓGICA"),
         QStringLiteral("Mês/Ano")},
        {{"teste_covid_colhida", "teste_covid_nao_realizadp", "teste_covid_sorologia", "teste_covid_PCR"}, {}, kQ3},
        {{"teste_covid_sorologia_resultado"}, QStringLiteral("Resultado da sorologia"), kQ3},
        {{"data_coleta_covid19_sorologia"}, QStringLiteral("Data da coleta da sorologia"), kQ3},
        {{"teste_covid_PCR_resultado"}, QStringLiteral("Resultado do PCR"), kQ3},
        {{"data_coleta_covid19_pcr"}, QStringLiteral("Data da coleta do PCR"), kQ3},
        {{"teste_covid_nao_realizado_obs"}, QStringLiteral("Observação"), kQ3},
        {{"teste_H1N1", "teste_influenzaA", "teste_influenzaB", "teste_outros"}, {}, kQ4},
        {{"teste_outros_desc"}, QStringLiteral("Outro vírus detectado"), kQ4},

        // DMD
        {{"usava_dmd_acet_glat", "usava_dmd_fingol", "usava_dmd_predn", "usava_dmd_alemt", "usava_dmd_metilp",
          "usava_dmd_terif", "usava_dmd_azatioprina", "usava_dmd_micof_mof", "usava_dmd_tecf", "usava_dmd_beta_im",
          "usava_dmd_nataliz", "usava_dmd_ritux", "usava_dmd_beta_sc", "usava_dmd_plasm", "usava_dmd_vitamina_D",
          "usava_dmd_imunog", "usava_dmd_ocrevus", "usava_dmd_outros"},
         {},
         kQ5Qual},
        {{"usava_dmd_outros_desc"}, QStringLiteral("Outra DMD"), kQ5Qual},

        // Symptoms
        {{"est_grip_assintomatico", "Est_grip_febre", "Est_grip_calafrio", "est_grip_coriza", "Est_grip_cefaleia",
          "est_grip_diarreia", "est_grip_dispneia", "est_grip_fadiga", "Est_grip_mialgia", "Est_grip_artralgia",
          "Est_grip_pneumo_s_complic", "Est_grip_pneumo_grave", "Est_grip_sara", "Est_grip_sepse",
          "Est_grip_choq_sept", "Est_grip_disfuncao", "est_grip_saturacao", "est_grip_dor_garganta",
          "est_grip_dor_abdominal", "Est_grip_tosse_seca", "Est_grip_linfop", "Est_grip_infart_gang",
          "Est_grip_trat_domic", "Est_grip_trat_hosp", "Est_grip_trat_hosp_uti", "Est_grip_trat_metilp",
          "Est_grip_agrav_doenca", "Est_grip_doenca_base", "Est_grip_obito", "Est_grip_outros"},
         {},
         kQ8},
        {{"Est_grip_outros_desc"}, QStringLiteral("Outros sintomas e condições"), kQ8},
        {{"data_ini_sint_grip"}, QStringLiteral("9. DATA DO INÍCIO DO QUADRO INFECCIOSO"), {}},
        {{"Tempo_duracao_covid19"}, QStringLiteral("10. QUANTO TEMPO DUROU AS MANIFESTAÇÕES DA INFEÇÃO COVID-19?"),
         QStringLiteral("dias")},
        {{"Sint_novos_nao_tip_doenca_base_qual"}, QStringLiteral("13. Sintomas novos não típicos: qual?"), kQ13},

        // Exams
        {{"Padrao_img_tip_doenca_base_desc"},
         QStringLiteral("Descreva localização e o padrão da lesão na Imagem no Neuro-eixo"),
         kRessonancia},
        {{"res_per_infec_hemog_lt"}, QStringLiteral("a) Linfócitos totais (mil/mm3)"), kQ15},
        {{"res_per_infec_hemog_m"}, QStringLiteral("b) Monócitos (mil/mm3)"), kQ15},
        {{"res_per_infec_hemog_Plaq"}, QStringLiteral("c) Plaquetas (mil/mm3)"), kQ15},
        {{"res_per_infec_imunof_ltcd4"}, QStringLiteral("a) Linfócitos T CD4 (%)"), kQ16},
        {{"res_per_infec_imunof_ltcd8"}, QStringLiteral("b) Linfócitos T CD8 (%)"), kQ16},
        {{"res_per_infec_imunof_ltcd19"}, QStringLiteral("c) Linfócitos T CD19 (%)"), kQ16},
        {{"res_per_infec_imunog_lgg"}, QStringLiteral("a) IgG (mg/dl)"), kQ17},
        {{"res_per_infec_imunog_lga"}, QStringLiteral("b) IgA (mg/dl)"), kQ17},
        {{"res_per_infec_imunog_lgm"}, QStringLiteral("c) IgM (mg/dl)"), kQ17},
        {{"tomo_alt_desc_padrao"}, QStringLiteral("18. TOMOGRAFIA DE TÓRAX, SE ALTERADA, DESCREVA O PADRÃO DOS ACHADOS"),
         {}},

        // Comorbidities
        {{"morb_has", "morb_dm", "morb_dislipdemia", "morb_doenca_cardio", "morb_doenca_cereb", "morb_doenca_pulmonar",
          "morb_doenca_renal", "morb_doenca_hepatica", "morb_imuno", "morb_infeccao", "morb_neoplasia", "morb_outras"},
         {},
         kQ19},
        {{"morb_outras_qual"}, QStringLiteral("Outras morbidades: qual?"), kQ19},
        {{"hab_tabagista", "hab_ex_tabagista", "hab_exercicio_fisico", "hab_sedentario"}, {}, kQ20},
        {{"medic_conc_anti_hip", "medic_conc_anti_infl"}, {}, kQ21},
        {{"medic_conc_anti_hip_qual"}, QStringLiteral("Anti-hipertensivos: qual?"), kQ21},
        {{"medic_conc_anti_infl_qual"}, QStringLiteral("Anti-inflamatório: qual?"), kQ21},
        {{"medic_conc_coment"}, QStringLiteral("22. COMENTÁRIO"), {}},
    };
    const auto add = [&t](std::vector<AccessibleText> rows) { t.insert(t.end(), rows.begin(), rows.end()); };
    add(YesNo("paciente_tavore_sim", "paciente_tavore_nao", QStringLiteral("Já incluído no registro TAVORE"), kTavore));
    add(YesNo("usava_dmd_sim", "usava_dmd_nao", QStringLiteral("5. Uso de DMD antes do quadro infeccioso"), kQ5));
    add(YesNo("Dmd_mantida_periodo_epid_sim", "Dmd_mantida_periodo_epi_nao",
              QStringLiteral("6. DMD mantidas durante o período epidêmico"), kQ6));
    add(YesNo("dmd_suspensa_est_grip_sim", "dmd_suspensa_est_grip_nao",
              QStringLiteral("7. DMD suspensa durante o quadro infeccioso"), kQ7));
    add(YesNo("Quad_clin_doenca_neuro_inalt_sim", "Quad_clin_doenca_neuro_inalt_nao",
              QStringLiteral("11. Quadro clínico da doença de base inalterado"), kQ11));
    add(YesNo("Agrav_sint_previos_ou_novos_tip_doenca_base_sim", "Agrav_sint_previos_ou_novos_tip_doenca_base_nao",
              QStringLiteral("12. Agravamento ou sintomas novos típicos da doença de base"), kQ12));
    add(YesNo("Sint_novos_nao_tip_doenca_base_sim", "Sint_novos_nao_tip_doenca_base_nao",
              QStringLiteral("13. Sintomas novos não típicos da doença de base"), kQ13));
    add(YesNo("Padrao_img_tip_doenca_base_sim", "Padrao_img_tip_doenca_base_nao",
              QStringLiteral("14. Imagens típicas da doença de base"), kQ14));
    return t;
}

}  // namespace

const std::vector<AccessibleText>& AccessibleTexts() {
    static const std::vector<AccessibleText> table = BuildTable();
    return table;
}

namespace {

QString ChoiceName(const QString& question, const QComboBox* combo) {
    const QString chosen = combo->currentIndex() >= 0 ? combo->currentText().trimmed() : QString();
    return chosen.isEmpty() ? question : question + QStringLiteral(": ") + chosen;
}

// A screen reader on Linux takes a drop-down's name as the whole of what it
// says about the choice: a name of our own hides the chosen item, so the name
// carries the question and the item, and follows every change of the item.
void NameChoice(QComboBox* combo, const QString& question) {
    combo->setAccessibleName(ChoiceName(question, combo));
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo, question] { combo->setAccessibleName(ChoiceName(question, combo)); });
}

// The text part of a date edit is what takes the focus and what a reader
// announces: it carries the name itself, whether or not its page was ever shown.
void NameDate(TDateEdit* date, const QString& name, const QString& description) {
    date->setAccessibleName(name);
    date->lineEdit()->setAccessibleName(name);
    if (!description.isEmpty()) {
        date->setAccessibleDescription(description);
        date->lineEdit()->setAccessibleDescription(description);
    }
    date->calendarButton()->setAccessibleName(QStringLiteral("Abrir calendário de ") + name);
}

}  // namespace

void NameControls(QWidget* window) {
    for (const AccessibleText& row : AccessibleTexts()) {
        for (const QString& name : row.controls) {
            QWidget* control = window->findChild<QWidget*>(name);
            if (!control) continue;
            if (auto* combo = qobject_cast<QComboBox*>(control); combo && !row.name.isEmpty()) {
                NameChoice(combo, row.name);
                if (!row.description.isEmpty()) control->setAccessibleDescription(row.description);
                continue;
            }
            if (auto* date = qobject_cast<TDateEdit*>(control); date && !row.name.isEmpty()) {
                NameDate(date, row.name, row.description);
                continue;
            }
            if (!row.name.isEmpty()) control->setAccessibleName(row.name);
            if (!row.description.isEmpty()) control->setAccessibleDescription(row.description);
        }
    }
}
