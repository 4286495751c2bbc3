/*
 * Holds, for each of the seven pages, the names of its controls in the order the Tab key reaches
 * them, as one table shared by the keyboard tests and the tab tests. PageTabOrder takes the page
 * number as the tests count it, starting from 1, so a page number is a tab index plus one. An
 * entry holds only the controls that Tab visits, so a control reached some other way is left out
 * even when it sits on that page.
 */
#pragma once
// The order in which the Tab key visits each page's controls (pages 1 to 7), every
// control enabled. The keyboard tests walk it with the key; the tab tests read it
// off the focus chain.
#include <QStringList>
#include <map>

// Any page outside 1 to 7 makes at() throw std::out_of_range instead of returning an empty list,
// so a wrong page number fails at once.
inline const QStringList& PageTabOrder(int tab) {
    // A function-local static, built on the first call and kept for the life of the program, so
    // the returned reference stays valid after the call.
    static const std::map<int, QStringList> orders = {
        {1, {"termo_aceite"}},
        {2,
         {"crm", "medicosus", "qualinstituicao", "medicoconv", "medicopart", "medico", "medicotelefone", "medicoemail",
          "paciente_cpf", "nome_paciente", "datanascimento", "sexo_genero", "cor_raca", "nome_mae",
          "paciente_cidade_moradia", "paciente_estado_moradia", "paciente_regiao_moradia", "atendido_pelo_sus",
          "atendido_pelo_convenio", "atendido_pelo_particular", "paciente_tavore_sim", "paciente_tavore_nao",
          "btnCancelar"}},
        {3,
         {"diagnostico_esclerose_multipla", "diagnostico_espectro_deosrdens", "DiagnosticoOutros",
          "diagnostico_outros_desc", "data_inicio_doenca_neuro", "teste_covid_colhida", "teste_covid_sorologia",
          "teste_covid_sorologia_resultado", "data_coleta_covid19_sorologia", "teste_covid_PCR",
          "teste_covid_PCR_resultado", "data_coleta_covid19_pcr", "teste_covid_nao_realizadp",
          "teste_covid_nao_realizado_obs", "teste_H1N1", "teste_influenzaA", "teste_influenzaB", "teste_outros",
          "teste_outros_desc"}},
        // The "Não" of question 6 is reached by the mouse or the arrow keys only.
        {4,
         {"usava_dmd_sim", "usava_dmd_nao", "usava_dmd_acet_glat", "usava_dmd_fingol", "usava_dmd_predn",
          "usava_dmd_alemt", "usava_dmd_metilp", "usava_dmd_terif", "usava_dmd_azatioprina", "usava_dmd_micof_mof",
          "usava_dmd_tecf", "usava_dmd_beta_im", "usava_dmd_nataliz", "usava_dmd_ritux", "usava_dmd_beta_sc",
          "usava_dmd_plasm", "usava_dmd_vitamina_D", "usava_dmd_imunog", "usava_dmd_ocrevus", "usava_dmd_outros",
          "usava_dmd_outros_desc", "Dmd_mantida_periodo_epid_sim", "dmd_suspensa_est_grip_sim",
          "dmd_suspensa_est_grip_nao"}},
        {5,
         {"est_grip_assintomatico", "Est_grip_febre", "Est_grip_calafrio", "est_grip_coriza", "Est_grip_cefaleia",
          "est_grip_diarreia", "est_grip_dispneia", "est_grip_fadiga", "Est_grip_mialgia", "Est_grip_artralgia",
          "Est_grip_pneumo_s_complic", "Est_grip_pneumo_grave", "Est_grip_sara", "Est_grip_sepse",
          "Est_grip_choq_sept", "Est_grip_disfuncao", "est_grip_saturacao", "est_grip_dor_garganta",
          "est_grip_dor_abdominal", "Est_grip_tosse_seca", "Est_grip_linfop", "Est_grip_infart_gang",
          "Est_grip_trat_domic", "Est_grip_trat_hosp", "Est_grip_trat_hosp_uti", "Est_grip_trat_metilp",
          "Est_grip_agrav_doenca", "Est_grip_doenca_base", "Est_grip_obito", "Est_grip_outros",
          "Est_grip_outros_desc", "data_ini_sint_grip", "Tempo_duracao_covid19", "Quad_clin_doenca_neuro_inalt_sim",
          "Quad_clin_doenca_neuro_inalt_nao", "Agrav_sint_previos_ou_novos_tip_doenca_base_sim",
          "Agrav_sint_previos_ou_novos_tip_doenca_base_nao", "Sint_novos_nao_tip_doenca_base_sim",
          "Sint_novos_nao_tip_doenca_base_nao", "Sint_novos_nao_tip_doenca_base_qual"}},
        {6,
         {"Padrao_img_tip_doenca_base_desc", "res_per_infec_hemog_lt", "res_per_infec_hemog_m",
          "res_per_infec_hemog_Plaq", "res_per_infec_imunof_ltcd4", "res_per_infec_imunof_ltcd8",
          "res_per_infec_imunof_ltcd19", "res_per_infec_imunog_lgg", "res_per_infec_imunog_lga",
          "res_per_infec_imunog_lgm", "tomo_alt_desc_padrao", "Padrao_img_tip_doenca_base_sim",
          "Padrao_img_tip_doenca_base_nao"}},
        {7,
         {"morb_outras_qual", "medic_conc_anti_hip_qual", "medic_conc_anti_infl_qual", "medic_conc_coment", "Button1",
          "medic_conc_anti_hip", "medic_conc_anti_infl", "morb_has", "morb_dm", "morb_dislipdemia",
          "morb_doenca_cardio", "morb_doenca_cereb", "morb_doenca_pulmonar", "morb_doenca_renal",
          "morb_doenca_hepatica", "morb_imuno", "morb_infeccao", "morb_neoplasia", "morb_outras", "hab_tabagista",
          "hab_ex_tabagista", "hab_exercicio_fisico", "hab_sedentario"}},    };
    // Entries are the controls' names, the same names the window tests use to look controls up, so
    // each one must match exactly, spelling included.
    return orders.at(tab);
}
