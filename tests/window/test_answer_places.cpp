// Every answer lands in its own member and comes back in its own control.
// The table below is written from the questionnaire's member list and the tab
// layouts, not from the window's binding tables, so that a binding that puts
// an answer in another member's place fails here.
#include <set>

#include "tests/support/person.h"
#include "tests/window/test_road.h"

namespace {

// What a person does to give the answer.
enum class Act {
    Tick,    // ticks a check box
    Pick,    // clicks a radio button
    Choose,  // chooses an item of a drop-down
    Type,    // types into an edit, a memo or a date edit
    Lookup,  // leaves the CPF field for a stored patient: the number comes from the server
    None,    // no control fills the member
};

// One row for each questionnaire member: where its answer is given, how it is given, and what the
// send and a later load must show.
struct Place {
    const char* member;
    // OpenTab turns this into a tab index by subtracting one; rows with Act::None hold 0 and never
    // open a tab.
    int tab;              // 1 to 7; 0 when no control fills it
    Act act;
    const char* control;  // what the person changes; what shows the loaded value
    // Null for Tick; for Lookup it is the record number, read with atoi; for None it is the value
    // the load stores, since no control can enter it.
    const char* input;    // typed, chosen, or the radio button's caption
    // For example, the CPF typed as bare digits goes out as "529.982.247-25", and the date typed
    // as "07021990" goes out as "07/02/1990".
    const char* sent;     // what goes out when it differs from `input`
    // Each is clicked on the row's own tab, in order, both before the baseline send and before the
    // answer, so the baseline already carries their effects.
    std::vector<const char*> first = {};  // clicked before, so that the control is open to answers
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.member; }

// Chains of prerequisites: kSorologia and kPcr click teste_covid_colhida first and then the test's
// own check box, before the result or date control is used.
const std::vector<const char*> kColhida = {"teste_covid_colhida"};
const std::vector<const char*> kSorologia = {"teste_covid_colhida", "teste_covid_sorologia"};
const std::vector<const char*> kPcr = {"teste_covid_colhida", "teste_covid_PCR"};

// The order must be exactly that of Covid19MemberNames, because TheTableHoldsEveryMemberOnce
// compares the two lists element by element.
const Place kPlaces[] = {
    // Identification
    {"id", 2, Act::Lookup, "ID", "57", nullptr},
    {"medico", 2, Act::Type, "medico", "Dra Ana Souza", nullptr},
    {"crmuf", 2, Act::Type, "crm", "RJ777", nullptr},
    {"medico_email", 2, Act::Type, "medicoemail", "ana@exemplo.org", nullptr},
    {"medico_telefone", 2, Act::Type, "medicotelefone", "11 5555-1234", nullptr},
    {"medico_sus", 2, Act::Tick, "medicosus", nullptr, nullptr},
    {"medico_conv", 2, Act::Tick, "medicoconv", nullptr, nullptr},
    {"medico_part", 2, Act::Tick, "medicopart", nullptr, nullptr},
    {"servico", 0, Act::None, nullptr, "Ambulatorio", nullptr},
    {"qualservico", 2, Act::Type, "qualinstituicao", "Hospital Central", nullptr},
    {"paciente", 2, Act::Type, "nome_paciente", "Joao da Silva", nullptr},
    {"paciente_cpf", 2, Act::Type, "paciente_cpf", "52998224725", "529.982.247-25"},
    {"nascimento", 2, Act::Type, "datanascimento", "07021990", "07/02/1990"},
    {"sexo_genero", 2, Act::Choose, "sexo_genero", "Feminino", nullptr},
    {"cor_raca", 2, Act::Choose, "cor_raca", "Amarela/asiática ", nullptr},
    {"mae", 2, Act::Type, "nome_mae", "Maria da Silva", nullptr},
    {"paciente_atendido_pelo", 2, Act::Pick, "atendido_pelo_convenio", "Convênio", nullptr},
    {"paciente_tavore", 2, Act::Pick, "paciente_tavore_nao", "Não", nullptr},
    {"paciente_cidade_moradia", 2, Act::Type, "paciente_cidade_moradia", "Campinas", nullptr},
    {"paciente_uf_moradia", 2, Act::Choose, "paciente_estado_moradia", "MG", nullptr},
    {"paciente_regiao_moradia", 2, Act::Choose, "paciente_regiao_moradia", "Nordeste", nullptr},
    // Diagnosis
    {"diagnostico", 3, Act::Pick, "diagnostico_espectro_deosrdens", "Espectro das desordens da neuromielite óptica", nullptr},
    {"diagnostico_outros", 3, Act::Tick, "DiagnosticoOutros", nullptr, nullptr},
    {"diagnostico_outros_desc", 3, Act::Type, "diagnostico_outros_desc", "Encefalite", nullptr},
    {"data_inicio_doenca_neuro", 3, Act::Type, "data_inicio_doenca_neuro", "032019", "03/2019"},
    {"teste_covid19", 3, Act::Pick, "teste_covid_nao_realizadp", "Amostra não colhida", nullptr},
    {"teste_covid19_sorologia", 3, Act::Tick, "teste_covid_sorologia", nullptr, nullptr, kColhida},
    {"teste_covid19_sorologia_resultado", 3, Act::Choose, "teste_covid_sorologia_resultado", "Negativo", nullptr,
     kSorologia},
    {"data_coleta_covid19_sorologia", 3, Act::Type, "data_coleta_covid19_sorologia", "10/04/2020", nullptr,
     kSorologia},
    {"teste_covid19_pcr", 3, Act::Tick, "teste_covid_PCR", nullptr, nullptr, kColhida},
    {"teste_covid19_pcr_resultado", 3, Act::Choose, "teste_covid_PCR_resultado", "Positivo", nullptr, kPcr},
    {"data_coleta_covid19_pcr", 3, Act::Type, "data_coleta_covid19_pcr", "12/04/2020", nullptr, kPcr},
    {"data_coleta_covid19", 0, Act::None, nullptr, "11/04/2020", nullptr},
    {"teste_covid19_nao_realizado_obs", 3, Act::Type, "teste_covid_nao_realizado_obs", "Sem kit", nullptr},
    {"virus_detect_covid19_neg", 3, Act::Pick, "teste_influenzaA", "Influenza A", nullptr},
    {"virus_detect_covid19_neg_outros", 3, Act::Type, "teste_outros_desc", "Rinovirus", nullptr},
    // DMD
    {"usava_dmd", 4, Act::Pick, "usava_dmd_sim", "Sim", nullptr},
    {"usava_dmd_acet_glat", 4, Act::Tick, "usava_dmd_acet_glat", nullptr, nullptr},
    {"usava_dmd_alemt", 4, Act::Tick, "usava_dmd_alemt", nullptr, nullptr},
    {"usava_dmd_beta_im", 4, Act::Tick, "usava_dmd_beta_im", nullptr, nullptr},
    {"usava_dmd_beta_sc", 4, Act::Tick, "usava_dmd_beta_sc", nullptr, nullptr},
    {"usava_dmd_imunog", 4, Act::Tick, "usava_dmd_imunog", nullptr, nullptr},
    {"usava_dmd_azatioprina", 4, Act::Tick, "usava_dmd_azatioprina", nullptr, nullptr},
    {"usava_dmd_fingol", 4, Act::Tick, "usava_dmd_fingol", nullptr, nullptr},
    {"usava_dmd_metilp", 4, Act::Tick, "usava_dmd_metilp", nullptr, nullptr},
    {"usava_dmd_micof_mof", 4, Act::Tick, "usava_dmd_micof_mof", nullptr, nullptr},
    {"usava_dmd_nataliz", 4, Act::Tick, "usava_dmd_nataliz", nullptr, nullptr},
    {"usava_dmd_plasm", 4, Act::Tick, "usava_dmd_plasm", nullptr, nullptr},
    {"usava_dmd_predn", 4, Act::Tick, "usava_dmd_predn", nullptr, nullptr},
    {"usava_dmd_tecf", 4, Act::Tick, "usava_dmd_tecf", nullptr, nullptr},
    {"usava_dmd_terif", 4, Act::Tick, "usava_dmd_terif", nullptr, nullptr},
    {"usava_dmd_ritux", 4, Act::Tick, "usava_dmd_ritux", nullptr, nullptr},
    {"usava_dmd_vitamina_d", 4, Act::Tick, "usava_dmd_vitamina_D", nullptr, nullptr},
    {"usava_dmd_ocrevus", 4, Act::Tick, "usava_dmd_ocrevus", nullptr, nullptr},
    {"usava_dmd_outros", 4, Act::Tick, "usava_dmd_outros", nullptr, nullptr},
    {"usava_dmd_outros_desc", 4, Act::Type, "usava_dmd_outros_desc", "Cladribina", nullptr},
    {"dmd_mantida_periodo_epid", 4, Act::Pick, "Dmd_mantida_periodo_epi_nao", "Não", nullptr},
    {"data_supspensao", 0, Act::None, nullptr, "01/05/2020", nullptr},
    {"dmd_suspensa_est_grip", 4, Act::Pick, "dmd_suspensa_est_grip_sim", "Sim", nullptr},
    // Symptoms
    {"est_grip_febre", 5, Act::Tick, "Est_grip_febre", nullptr, nullptr},
    {"est_grip_calafrio", 5, Act::Tick, "Est_grip_calafrio", nullptr, nullptr},
    {"est_grip_artralgia", 5, Act::Tick, "Est_grip_artralgia", nullptr, nullptr},
    {"est_grip_mialgia", 5, Act::Tick, "Est_grip_mialgia", nullptr, nullptr},
    {"est_grip_tosse_seca", 5, Act::Tick, "Est_grip_tosse_seca", nullptr, nullptr},
    {"est_grip_cefaleia", 5, Act::Tick, "Est_grip_cefaleia", nullptr, nullptr},
    {"est_grip_obito", 5, Act::Tick, "Est_grip_obito", nullptr, nullptr},
    {"est_grip_pneumo_s_complic", 5, Act::Tick, "Est_grip_pneumo_s_complic", nullptr, nullptr},
    {"est_grip_pneumo_grave", 5, Act::Tick, "Est_grip_pneumo_grave", nullptr, nullptr},
    {"est_grip_sara", 5, Act::Tick, "Est_grip_sara", nullptr, nullptr},
    {"est_grip_sepse", 5, Act::Tick, "Est_grip_sepse", nullptr, nullptr},
    {"est_grip_choq_sept", 5, Act::Tick, "Est_grip_choq_sept", nullptr, nullptr},
    {"est_grip_disfuncao", 5, Act::Tick, "Est_grip_disfuncao", nullptr, nullptr},
    {"est_grip_linfop", 5, Act::Tick, "Est_grip_linfop", nullptr, nullptr},
    {"est_grip_trat_domic", 5, Act::Tick, "Est_grip_trat_domic", nullptr, nullptr},
    {"est_grip_trat_hosp", 5, Act::Tick, "Est_grip_trat_hosp", nullptr, nullptr},
    {"est_grip_trat_hosp_uti", 5, Act::Tick, "Est_grip_trat_hosp_uti", nullptr, nullptr},
    {"est_grip_doenca_base", 5, Act::Tick, "Est_grip_doenca_base", nullptr, nullptr},
    {"est_grip_agrav_doenca", 5, Act::Tick, "Est_grip_agrav_doenca", nullptr, nullptr},
    {"est_grip_trat_metilp", 5, Act::Tick, "Est_grip_trat_metilp", nullptr, nullptr},
    {"est_grip_infart_gang", 5, Act::Tick, "Est_grip_infart_gang", nullptr, nullptr},
    {"est_grip_assintomatico", 5, Act::Tick, "est_grip_assintomatico", nullptr, nullptr},
    {"est_grip_diarreia", 5, Act::Tick, "est_grip_diarreia", nullptr, nullptr},
    {"est_grip_coriza", 5, Act::Tick, "est_grip_coriza", nullptr, nullptr},
    {"est_grip_dispneia", 5, Act::Tick, "est_grip_dispneia", nullptr, nullptr},
    {"est_grip_saturacao", 5, Act::Tick, "est_grip_saturacao", nullptr, nullptr},
    {"est_grip_dor_garganta", 5, Act::Tick, "est_grip_dor_garganta", nullptr, nullptr},
    {"est_grip_fadiga", 5, Act::Tick, "est_grip_fadiga", nullptr, nullptr},
    {"est_grip_dor_abdominal", 5, Act::Tick, "est_grip_dor_abdominal", nullptr, nullptr},
    {"est_grip_outros", 5, Act::Tick, "Est_grip_outros", nullptr, nullptr},
    {"est_grip_outros_desc", 5, Act::Type, "Est_grip_outros_desc", "Anosmia", nullptr},
    {"data_ini_sint_grip", 5, Act::Type, "data_ini_sint_grip", "03/04/2020", nullptr},
    {"tempo_duracao_covid19", 5, Act::Type, "Tempo_duracao_covid19", "14", nullptr},
    {"quad_clin_doenca_neuro_inalt", 5, Act::Pick, "Quad_clin_doenca_neuro_inalt_nao", "Não", nullptr},
    {"agrav_sint_previos_ou_novos_tip_doenca_base", 5, Act::Pick, "Agrav_sint_previos_ou_novos_tip_doenca_base_sim",
     "Sim", nullptr},
    {"sint_novos_nao_tip_doenca_base", 5, Act::Pick, "Sint_novos_nao_tip_doenca_base_nao", "Não", nullptr},
    {"sint_novos_nao_tip_doenca_base_qual", 5, Act::Type, "Sint_novos_nao_tip_doenca_base_qual", "Cefaleia nova",
     nullptr, {"Sint_novos_nao_tip_doenca_base_sim"}},
    // Exams
    {"padrao_img_tip_doenca_base", 6, Act::Pick, "Padrao_img_tip_doenca_base_sim", "Sim", nullptr},
    {"padrao_img_tip_doenca_base_desc", 6, Act::Type, "Padrao_img_tip_doenca_base_desc", "Lesao periventricular",
     nullptr},
    {"res_per_infec_hemog_lt", 6, Act::Type, "res_per_infec_hemog_lt", "1.1", nullptr},
    {"res_per_infec_hemog_m", 6, Act::Type, "res_per_infec_hemog_m", "2.2", nullptr},
    {"res_per_infec_hemog_plaq", 6, Act::Type, "res_per_infec_hemog_Plaq", "3.3", nullptr},
    {"res_per_infec_imunof_ltcd4", 6, Act::Type, "res_per_infec_imunof_ltcd4", "44", nullptr},
    {"res_per_infec_imunof_ltcd8", 6, Act::Type, "res_per_infec_imunof_ltcd8", "55", nullptr},
    {"res_per_infec_imunof_ltcd19", 6, Act::Type, "res_per_infec_imunof_ltcd19", "66", nullptr},
    {"res_per_infec_imunog_lgg", 6, Act::Type, "res_per_infec_imunog_lgg", "777", nullptr},
    {"res_per_infec_imunog_lga", 6, Act::Type, "res_per_infec_imunog_lga", "888", nullptr},
    {"res_per_infec_imunog_lgm", 6, Act::Type, "res_per_infec_imunog_lgm", "999", nullptr},
    {"tomo_alt_desc_padrao", 6, Act::Type, "tomo_alt_desc_padrao", "Vidro fosco", nullptr},
    // Comorbidities
    {"morb_has", 7, Act::Tick, "morb_has", nullptr, nullptr},
    {"morb_dm", 7, Act::Tick, "morb_dm", nullptr, nullptr},
    {"morb_dislipdemia", 7, Act::Tick, "morb_dislipdemia", nullptr, nullptr},
    {"morb_doenca_cardio", 7, Act::Tick, "morb_doenca_cardio", nullptr, nullptr},
    {"morb_doenca_cereb", 7, Act::Tick, "morb_doenca_cereb", nullptr, nullptr},
    {"morb_doenca_pulmonar", 7, Act::Tick, "morb_doenca_pulmonar", nullptr, nullptr},
    {"morb_doenca_renal", 7, Act::Tick, "morb_doenca_renal", nullptr, nullptr},
    {"morb_doenca_hepatica", 7, Act::Tick, "morb_doenca_hepatica", nullptr, nullptr},
    {"morb_imuno", 7, Act::Tick, "morb_imuno", nullptr, nullptr},
    {"morb_infeccao", 7, Act::Tick, "morb_infeccao", nullptr, nullptr},
    {"morb_neoplasia", 7, Act::Tick, "morb_neoplasia", nullptr, nullptr},
    {"morb_outras", 7, Act::Tick, "morb_outras", nullptr, nullptr},
    {"morb_outras_qual", 7, Act::Type, "morb_outras_qual", "Asma", nullptr},
    {"hab_tabagista", 7, Act::Tick, "hab_tabagista", nullptr, nullptr},
    {"hab_ex_tabagista", 7, Act::Tick, "hab_ex_tabagista", nullptr, nullptr},
    {"hab_exercicio_fisico", 7, Act::Tick, "hab_exercicio_fisico", nullptr, nullptr},
    {"hab_sedentario", 7, Act::Tick, "hab_sedentario", nullptr, nullptr},
    {"medic_conc_anti_hip", 7, Act::Tick, "medic_conc_anti_hip", nullptr, nullptr},
    {"medic_conc_anti_hip_qual", 7, Act::Type, "medic_conc_anti_hip_qual", "Losartana", nullptr},
    {"medic_conc_anti_infl", 7, Act::Tick, "medic_conc_anti_infl", nullptr, nullptr},
    {"medic_conc_anti_infl_qual", 7, Act::Type, "medic_conc_anti_infl_qual", "Ibuprofeno", nullptr},
    {"medic_conc_coment", 7, Act::Type, "medic_conc_coment", "Sem intercorrencias", nullptr},
    // Consent
    {"termo_aceite", 1, Act::Tick, "termo_aceite", nullptr, nullptr},
    {"data_ultima_alteracao", 0, Act::None, nullptr, "2020-05-01T10:00:00.000Z", nullptr},
};

// The CPF that Identify writes and LeaveCpfWith types; the lookup resource is Cadastro/ followed
// by this text.
constexpr const char* kCpf = "123.456.789-09";
// The CRM that the Lookup reply carries and Identify writes, so the stored record's physician
// matches the one in the window.
constexpr const char* kCrm = "SP123";

// The answers as a person sees them, without the enabled states.
WindowPicture Answers(const QWidget* root) {
    WindowPicture p = Picture(root);
    // section from 1 keeps all the text after the first '|', including any later '|', so only the
    // leading part is cut.
    for (QString& v : p) v = v.section(QLatin1Char('|'), 1);
    return p;
}

// Names each member of a whose value in b differs; a member missing from b counts as null, members
// found only in b are not reported, and data_ultima_alteracao is skipped because each send stamps
// it anew.
std::set<std::string> Changed(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    std::set<std::string> names;
    for (const auto& item : a.items())
        if (item.key() != "data_ultima_alteracao" && b.value(item.key(), nlohmann::ordered_json()) != item.value())
            names.insert(item.key());
    return names;
}

// Takes the text of each diff line before its first ':' as a name; a line with no ':' gives the
// whole line, and an empty diff gives an empty set.
std::set<std::string> Names(const std::string& diff) {
    std::set<std::string> names;
    std::istringstream lines(diff);
    for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find(':')));
    return names;
}

class AnswerPlaceTest : public RoadFixture, public ::testing::WithParamInterface<Place> {
protected:
    const Place& place = GetParam();

    // The physician and the patient the send needs, as a finished CPF check leaves them.
    void Identify() {
        auto* cpf = w<QLineEdit>("paciente_cpf");
        cpf->setEnabled(false);  // first, so that no exit handler sees the new text
        cpf->setText(QString::fromLatin1(kCpf));
        w<QLineEdit>("crm")->setText(QString::fromLatin1(kCrm));
        w<QLineEdit>("ID")->clear();
        w<QPushButton>("btnCancelar")->setEnabled(true);
    }

    // Clicks the tab itself through the window's handle, mapping the tab's centre into top-level
    // coordinates, so the change takes the same path as a person's click; there is no click when
    // the tab is already current, and the wait confirms the index either way.
    void OpenTab(int tab) {
        Activate();
        QTabBar* bar = form->TabControl1->tabBar();
        if (bar->currentIndex() != tab - 1) {
            QWidget* top = form.get();
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->tabRect(tab - 1).center()));
        }
        ASSERT_TRUE(WaitFor([&] { return form->TabControl1->currentIndex() == tab - 1; }));
        Settle();
    }

    // The CPF field left with `cpf` typed in, as a person leaves it: the lookup runs.
    void LeaveCpfWith(const char* cpf) {
        OpenTab(2);
        auto* field = w<QLineEdit>("paciente_cpf");
        // Enabled again, because Identify leaves it disabled.
        field->setEnabled(true);
        // The count taken before typing lets the wait detect the lookup's request; clicking
        // nome_mae takes the focus out of the CPF field, which runs its exit check.
        const size_t before = server.requests().size();
        PersonType(field, QString::fromLatin1(cpf));
        PersonClick(w<QLineEdit>("nome_mae"));
        ASSERT_TRUE(WaitFor([&] { return server.requests().size() > before; }));
        Settle();
    }

    // Prerequisites come first, each looked up before its tab is opened; Act::None rows stop after
    // them, and the Lookup row leaves the CPF field instead of touching a control.
    void Answer() {
        for (const char* name : place.first) {
            QWidget* button = w<QWidget>(name);
            OpenTab(place.tab);
            PersonClick(button);
        }
        if (place.act == Act::None) return;
        if (place.act == Act::Lookup) {
            LeaveCpfWith(kCpf);
            return;
        }
        OpenTab(place.tab);
        QWidget* control = w<QWidget>(place.control);
        // Every answering control must be open to input; paciente_cpf is the exception, because
        // Identify disabled it.
        ASSERT_TRUE(control->isEnabled() || place.control == std::string("paciente_cpf")) << place.control;
        // Tick and Pick rows have no input, so it becomes an empty string.
        const QString input = QString::fromUtf8(place.input ? place.input : "");
        switch (place.act) {
        case Act::Tick:
        case Act::Pick:
            PersonClick(control);
            break;
        case Act::Choose:
            // The row fails unless PersonChoose reports success.
            ASSERT_TRUE(PersonChoose(qobject_cast<QComboBox*>(control), input));
            break;
        case Act::Type:
            // The CPF is typed while no patient is chosen yet.
            if (place.control == std::string("paciente_cpf")) control->setEnabled(true);
            // The field's exit check runs when the send takes the person to the last tab.
            PersonType(control, input);
            break;
        default:
            break;
        }
        // Gives queued work its turn before the send starts.
        Settle();
    }

    // Presses "Enviar dados" and returns the record that went out.
    nlohmann::ordered_json Send() {
        // The direct index change skips the click path that consent guards; OpenTab then finds the
        // last tab already current and does not click.
        if (!w<QCheckBox>("termo_aceite")->isChecked()) {
            // Without consent no person reaches the last tab; only the consent row prepares that state.
            form->TabControl1->setCurrentIndex(6);
            Settle();
        }
        OpenTab(7);
        // At least two new requests must arrive; the record is the body of the last one logged.
        const size_t before = server.requests().size();
        PersonClick(w<QPushButton>("Button1"));
        EXPECT_TRUE(WaitFor([&] { return server.requests().size() >= before + 2; }));
        Settle();
        const std::vector<LoggedRequest> log = server.requests();
        EXPECT_TRUE(Errors().empty());
        return ParseOrdered(log.back().body);
    }

    // Tick rows expect true, the Lookup row the number ("57" gives 57), and the rest the sent form
    // when one is given, else the input; so nascimento expects "07/02/1990".
    nlohmann::ordered_json Expected() const {
        switch (place.act) {
        case Act::Tick: return true;
        case Act::Lookup: return std::atoi(place.input);
        default: return place.sent ? place.sent : place.input;
        }
    }
};

TEST_P(AnswerPlaceTest, OneAnswerGoesToItsMemberAndComesBackToItsControl) {
    // Every request gets an empty wrapped object unless a resource has its own reply; for Lookup,
    // the CPF lookup answers with record 57 and CRM SP123.
    server.setDefault(Reply(200, ScriptedServer::wrap("{}")));
    if (place.act == Act::Lookup)
        server.onResource("GET", std::string("Cadastro/") + kCpf,
                          Reply(200, ScriptedServer::wrap(std::string(R"({"id":57,"crmuf":")") + kCrm + "\"}")));
    StartReady();
    // The consent row starts where a person has not yet ticked it.
    const bool consentRow = place.member == std::string("termo_aceite");
    if (consentRow) w<QCheckBox>("termo_aceite")->setChecked(false);

    // The send: the window as the baseline, then with the one answer given.
    Identify();
    // The prerequisites go into the baseline too, so Changed sees only the answer: for the
    // sorologia result, both prerequisite ticks appear in both sends.
    for (const char* name : place.first) {
        OpenTab(place.tab);
        PersonClick(w<QWidget>(name));
    }
    const nlohmann::ordered_json baseline = Send();
    // Both sends carry every member, in the questionnaire's order, so no binding drops a member or
    // adds one.
    ASSERT_EQ(MemberNames(baseline), Covid19MemberNames());
    if (consentRow) w<QCheckBox>("termo_aceite")->setChecked(false);
    Identify();
    Answer();
    const nlohmann::ordered_json answered = Send();
    ASSERT_EQ(MemberNames(answered), Covid19MemberNames());
    // A row that no control fills must change nothing; its member stays empty, except
    // data_ultima_alteracao, which must differ from the fixed value compared below.
    if (place.act == Act::None) {
        EXPECT_EQ(Changed(baseline, answered), std::set<std::string>{});
        if (place.member == std::string("data_ultima_alteracao")) {
            EXPECT_NE(answered[place.member], "1899-12-30T00:00:00.000Z") << "stamped by the send";
        } else {
            EXPECT_EQ(answered[place.member], "") << "no control fills it";
        }
    } else {
        // Exactly one member changes, and only to the expected value: a binding that wrote
        // somewhere else would show up as a second name here.
        EXPECT_EQ(Changed(baseline, answered), std::set<std::string>{place.member});
        EXPECT_EQ(answered[place.member], Expected());
    }
    // These three members have no control, so they stay empty whatever the row.
    for (const char* unfilled : {"servico", "data_coleta_covid19", "data_supspensao"}) EXPECT_EQ(answered[unfilled], "");

    // The load: a stored record with only this member set (and the number and
    // physician every load needs), against the empty window the send left.
    // The physician is the one the window shows: the stored CRM must match it.
    const std::string crm = w<QLineEdit>("crm")->text().toStdString();
    // The stored record holds number 41 and the window's CRM; the Lookup row uses its own number,
    // 57, instead.
    nlohmann::ordered_json stored = {{"id", 41}, {"crmuf", crm}};
    if (place.act == Act::Lookup) {
        stored["id"] = std::atoi(place.input);
    } else if (place.member == std::string("crmuf")) {
        stored["crmuf"] = QString::fromStdString(crm).toLower().toStdString();  // compared in capitals, never shown
    } else {
        // None rows store their input, for example servico "Ambulatorio"; the other rows store
        // what the send produced, for example "07/02/1990" for nascimento.
        stored[place.member] = place.act == Act::None ? nlohmann::ordered_json(place.input) : Expected();
    }
    // Set after both sends, so this stored record answers only the load's lookup.
    server.onResource("GET", std::string("Cadastro/") + kCpf, Reply(200, ScriptedServer::wrap(stored.dump())));
    // The picture of the empty window is taken before the load, so the difference holds only what
    // the load wrote.
    const WindowPicture empty = Answers(form.get());
    LeaveCpfWith(kCpf);
    const WindowPicture loaded = Answers(form.get());
    // ID shows the stored number: 41, or 57 for the Lookup row.
    EXPECT_EQ(w<QLineEdit>("ID")->text(), QString::number(stored["id"].get<int>()));
    EXPECT_EQ(w<QLineEdit>("paciente_cpf")->text(), QString::fromLatin1(kCpf));
    // ID, paciente_cpf and Memo1 are left out of the comparison, the first two being checked just
    // above; what remains is reduced to control names.
    const std::set<std::string> shown = Names(Differences(empty, loaded, {"ID", "paciente_cpf", "Memo1"}));
    // Fields that a patient load never shows: the physician's, the CPF, the consent.
    static const std::set<std::string> neverShown = {"crmuf", "medico", "medico_email", "medico_telefone",
                                                     "medico_sus", "medico_conv", "medico_part", "qualservico",
                                                     "paciente_cpf", "termo_aceite", "id"};
    // Members that no load shows must leave every control as it was; every other member must
    // change its own control and no other.
    if (place.act == Act::None || neverShown.count(place.member)) {
        EXPECT_EQ(shown, std::set<std::string>{}) << Differences(empty, loaded);
    } else {
        // For Pick rows that control is the radio button whose caption was clicked, so the loaded
        // value must select that same button.
        EXPECT_EQ(shown, std::set<std::string>{place.control}) << Differences(empty, loaded);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, AnswerPlaceTest, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.member); });

// Comparing as vectors catches a missing member, a duplicate and a row out of order alike.
TEST(AnswerPlaces, TheTableHoldsEveryMemberOnce) {
    std::vector<std::string> members;
    for (const Place& p : kPlaces) members.emplace_back(p.member);
    EXPECT_EQ(members, Covid19MemberNames());
}

}  // namespace
