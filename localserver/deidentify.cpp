/*
 * Turns registry records into a de-identified form and supplies the helpers that form needs. A
 * fixed table tells, for each source column, whether it is dropped, kept under the same name,
 * replaced by a keyed pseudonym, or replaced by an age. Pseudonyms are keyed BLAKE2b hashes from
 * libsodium, taken under a hex key that NewPseudonymKey creates; the same key, kind and value
 * always give the same pseudonym, so records of one person still link, and pseudonyms match across
 * exports only when the caller passes the same key. AgeInYears computes whole years from a birth
 * date to the symptom start, or else to the record's date, reading both day/month/year and ISO
 * dates.
 */
#include "deidentify.h"

#include <sodium.h>

#include <QDate>
#include <QString>
#include <stdexcept>

namespace {

// Every key is this many bytes, written as twice as many hex characters.
constexpr size_t kKeyBytes = crypto_generichash_KEYBYTES;  // 32
// A 16-byte hash gives a 32-character hex pseudonym.
constexpr size_t kPseudonymBytes = 16;

void initSodium() {
    // sodium_init returns 0 on first success and 1 when already initialised, so every entry point
    // may call it; only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("cannot initialise libsodium");
}

// Accepts day/month/year first; returns nothing when neither form parses.
std::optional<QDate> readDate(const std::string& text) {
    const QString t = QString::fromStdString(text).trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    // Only the first ten characters are read as ISO, so a date-time such as "2021-03-04T10:15:00"
    // yields 2021-03-04.
    if (!d.isValid()) d = QDate::fromString(t.left(10), Qt::ISODate);
    // An empty date-time goes out as day 0 of the record's calendar: no date.
    if (!d.isValid() || d.year() < 1900) return std::nullopt;
    return d;
}

}  // namespace

// The table is built on the first call (local static initialisation is thread-safe) and lives
// until exit, so callers may keep the reference. Output names are empty exactly for Dropped
// entries, and each Kept entry keeps its source name. Only two columns become pseudonyms, crmuf as
// medico_pseudonimo and paciente_cpf as paciente_pseudonimo, and only nascimento becomes an age,
// as idade. Entries appear in a fixed order, so output columns come out in the same order on every
// run.
const std::vector<DeidentifiedMember>& DeidentifiedMembers() {
    using enum Treatment;
    // Dropped: whatever names or reaches a person (the patient, the mother, the
    // physician and the physician's institution, the city) and every free text,
    // since a physician may write anything there. Kept: answers from a closed list,
    // flags, dates of the illness, measurements.
    static const std::vector<DeidentifiedMember> members = {
        {"id", Dropped, ""},  // the registry's own number: the pseudonym is the row's key
        {"medico", Dropped, ""},
        {"crmuf", Pseudonym, "medico_pseudonimo"},
        {"medico_email", Dropped, ""},
        {"medico_telefone", Dropped, ""},
        {"medico_sus", Kept, "medico_sus"},
        {"medico_conv", Kept, "medico_conv"},
        {"medico_part", Kept, "medico_part"},
        {"servico", Dropped, ""},
        {"qualservico", Dropped, ""},
        {"paciente", Dropped, ""},
        {"paciente_cpf", Pseudonym, "paciente_pseudonimo"},
        {"nascimento", Age, "idade"},
        {"sexo_genero", Kept, "sexo_genero"},
        {"cor_raca", Kept, "cor_raca"},
        {"mae", Dropped, ""},
        {"paciente_atendido_pelo", Kept, "paciente_atendido_pelo"},
        {"paciente_tavore", Kept, "paciente_tavore"},
        {"paciente_cidade_moradia", Dropped, ""},
        {"paciente_uf_moradia", Kept, "paciente_uf_moradia"},
        {"paciente_regiao_moradia", Kept, "paciente_regiao_moradia"},
        {"diagnostico", Kept, "diagnostico"},
        {"diagnostico_outros", Kept, "diagnostico_outros"},
        {"diagnostico_outros_desc", Dropped, ""},
        {"data_inicio_doenca_neuro", Kept, "data_inicio_doenca_neuro"},
        {"teste_covid19", Kept, "teste_covid19"},
        {"teste_covid19_sorologia", Kept, "teste_covid19_sorologia"},
        {"teste_covid19_sorologia_resultado", Kept, "teste_covid19_sorologia_resultado"},
        {"data_coleta_covid19_sorologia", Kept, "data_coleta_covid19_sorologia"},
        {"teste_covid19_pcr", Kept, "teste_covid19_pcr"},
        {"teste_covid19_pcr_resultado", Kept, "teste_covid19_pcr_resultado"},
        {"data_coleta_covid19_pcr", Kept, "data_coleta_covid19_pcr"},
        {"data_coleta_covid19", Kept, "data_coleta_covid19"},
        {"teste_covid19_nao_realizado_obs", Dropped, ""},
        {"virus_detect_covid19_neg", Kept, "virus_detect_covid19_neg"},
        {"virus_detect_covid19_neg_outros", Dropped, ""},
        {"usava_dmd", Kept, "usava_dmd"},
        {"usava_dmd_acet_glat", Kept, "usava_dmd_acet_glat"},
        {"usava_dmd_alemt", Kept, "usava_dmd_alemt"},
        {"usava_dmd_beta_im", Kept, "usava_dmd_beta_im"},
        {"usava_dmd_beta_sc", Kept, "usava_dmd_beta_sc"},
        {"usava_dmd_imunog", Kept, "usava_dmd_imunog"},
        {"usava_dmd_azatioprina", Kept, "usava_dmd_azatioprina"},
        {"usava_dmd_fingol", Kept, "usava_dmd_fingol"},
        {"usava_dmd_metilp", Kept, "usava_dmd_metilp"},
        {"usava_dmd_micof_mof", Kept, "usava_dmd_micof_mof"},
        {"usava_dmd_nataliz", Kept, "usava_dmd_nataliz"},
        {"usava_dmd_plasm", Kept, "usava_dmd_plasm"},
        {"usava_dmd_predn", Kept, "usava_dmd_predn"},
        {"usava_dmd_tecf", Kept, "usava_dmd_tecf"},
        {"usava_dmd_terif", Kept, "usava_dmd_terif"},
        {"usava_dmd_ritux", Kept, "usava_dmd_ritux"},
        {"usava_dmd_vitamina_d", Kept, "usava_dmd_vitamina_d"},
        {"usava_dmd_ocrevus", Kept, "usava_dmd_ocrevus"},
        {"usava_dmd_outros", Kept, "usava_dmd_outros"},
        {"usava_dmd_outros_desc", Dropped, ""},
        {"dmd_mantida_periodo_epid", Kept, "dmd_mantida_periodo_epid"},
        {"data_supspensao", Kept, "data_supspensao"},
        {"dmd_suspensa_est_grip", Kept, "dmd_suspensa_est_grip"},
        {"est_grip_febre", Kept, "est_grip_febre"},
        {"est_grip_calafrio", Kept, "est_grip_calafrio"},
        {"est_grip_artralgia", Kept, "est_grip_artralgia"},
        {"est_grip_mialgia", Kept, "est_grip_mialgia"},
        {"est_grip_tosse_seca", Kept, "est_grip_tosse_seca"},
        {"est_grip_cefaleia", Kept, "est_grip_cefaleia"},
        {"est_grip_obito", Kept, "est_grip_obito"},
        {"est_grip_pneumo_s_complic", Kept, "est_grip_pneumo_s_complic"},
        {"est_grip_pneumo_grave", Kept, "est_grip_pneumo_grave"},
        {"est_grip_sara", Kept, "est_grip_sara"},
        {"est_grip_sepse", Kept, "est_grip_sepse"},
        {"est_grip_choq_sept", Kept, "est_grip_choq_sept"},
        {"est_grip_disfuncao", Kept, "est_grip_disfuncao"},
        {"est_grip_linfop", Kept, "est_grip_linfop"},
        {"est_grip_trat_domic", Kept, "est_grip_trat_domic"},
        {"est_grip_trat_hosp", Kept, "est_grip_trat_hosp"},
        {"est_grip_trat_hosp_uti", Kept, "est_grip_trat_hosp_uti"},
        {"est_grip_doenca_base", Kept, "est_grip_doenca_base"},
        {"est_grip_agrav_doenca", Kept, "est_grip_agrav_doenca"},
        {"est_grip_trat_metilp", Kept, "est_grip_trat_metilp"},
        {"est_grip_infart_gang", Kept, "est_grip_infart_gang"},
        {"est_grip_assintomatico", Kept, "est_grip_assintomatico"},
        {"est_grip_diarreia", Kept, "est_grip_diarreia"},
        {"est_grip_coriza", Kept, "est_grip_coriza"},
        {"est_grip_dispneia", Kept, "est_grip_dispneia"},
        {"est_grip_saturacao", Kept, "est_grip_saturacao"},
        {"est_grip_dor_garganta", Kept, "est_grip_dor_garganta"},
        {"est_grip_fadiga", Kept, "est_grip_fadiga"},
        {"est_grip_dor_abdominal", Kept, "est_grip_dor_abdominal"},
        {"est_grip_outros", Kept, "est_grip_outros"},
        {"est_grip_outros_desc", Dropped, ""},
        {"data_ini_sint_grip", Kept, "data_ini_sint_grip"},
        {"tempo_duracao_covid19", Kept, "tempo_duracao_covid19"},
        {"quad_clin_doenca_neuro_inalt", Kept, "quad_clin_doenca_neuro_inalt"},
        {"agrav_sint_previos_ou_novos_tip_doenca_base", Kept, "agrav_sint_previos_ou_novos_tip_doenca_base"},
        {"sint_novos_nao_tip_doenca_base", Kept, "sint_novos_nao_tip_doenca_base"},
        {"sint_novos_nao_tip_doenca_base_qual", Dropped, ""},
        {"padrao_img_tip_doenca_base", Kept, "padrao_img_tip_doenca_base"},
        {"padrao_img_tip_doenca_base_desc", Dropped, ""},
        {"res_per_infec_hemog_lt", Kept, "res_per_infec_hemog_lt"},
        {"res_per_infec_hemog_m", Kept, "res_per_infec_hemog_m"},
        {"res_per_infec_hemog_plaq", Kept, "res_per_infec_hemog_plaq"},
        {"res_per_infec_imunof_ltcd4", Kept, "res_per_infec_imunof_ltcd4"},
        {"res_per_infec_imunof_ltcd8", Kept, "res_per_infec_imunof_ltcd8"},
        {"res_per_infec_imunof_ltcd19", Kept, "res_per_infec_imunof_ltcd19"},
        {"res_per_infec_imunog_lgg", Kept, "res_per_infec_imunog_lgg"},
        {"res_per_infec_imunog_lga", Kept, "res_per_infec_imunog_lga"},
        {"res_per_infec_imunog_lgm", Kept, "res_per_infec_imunog_lgm"},
        {"tomo_alt_desc_padrao", Dropped, ""},
        {"morb_has", Kept, "morb_has"},
        {"morb_dm", Kept, "morb_dm"},
        {"morb_dislipdemia", Kept, "morb_dislipdemia"},
        {"morb_doenca_cardio", Kept, "morb_doenca_cardio"},
        {"morb_doenca_cereb", Kept, "morb_doenca_cereb"},
        {"morb_doenca_pulmonar", Kept, "morb_doenca_pulmonar"},
        {"morb_doenca_renal", Kept, "morb_doenca_renal"},
        {"morb_doenca_hepatica", Kept, "morb_doenca_hepatica"},
        {"morb_imuno", Kept, "morb_imuno"},
        {"morb_infeccao", Kept, "morb_infeccao"},
        {"morb_neoplasia", Kept, "morb_neoplasia"},
        {"morb_outras", Kept, "morb_outras"},
        {"morb_outras_qual", Dropped, ""},
        {"hab_tabagista", Kept, "hab_tabagista"},
        {"hab_ex_tabagista", Kept, "hab_ex_tabagista"},
        {"hab_exercicio_fisico", Kept, "hab_exercicio_fisico"},
        {"hab_sedentario", Kept, "hab_sedentario"},
        {"medic_conc_anti_hip", Kept, "medic_conc_anti_hip"},
        {"medic_conc_anti_hip_qual", Dropped, ""},
        {"medic_conc_anti_infl", Kept, "medic_conc_anti_infl"},
        {"medic_conc_anti_infl_qual", Dropped, ""},
        {"medic_conc_coment", Dropped, ""},
        {"termo_aceite", Kept, "termo_aceite"},
        {"data_ultima_alteracao", Kept, "data_ultima_alteracao"},
    };
    return members;
}

// Produces 32 random bytes as 64 lowercase hex characters, exactly the length Pseudonym accepts.
std::string NewPseudonymKey() {
    initSodium();
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    // One extra byte holds the terminating NUL that sodium_bin2hex writes.
    char hex[2 * kKeyBytes + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    // sodium_memzero is not optimised away, so the raw key does not linger on the stack; the hex
    // copy in the returned string remains.
    sodium_memzero(key, sizeof key);
    return hex;
}

// Throws std::invalid_argument for a bad key before hashing anything; the same inputs always
// return the same 32 hex characters.
std::string Pseudonym(const std::string& keyHex, const std::string& kind, const std::string& value) {
    initSodium();
    unsigned char key[kKeyBytes];
    size_t keyLength = 0;
    // The length test comes first: 64 characters that are all hex decode to 32 bytes, while any
    // non-hex character stops decoding early, leaving keyLength short and the key refused.
    if (keyHex.size() != 2 * kKeyBytes ||
        sodium_hex2bin(key, sizeof key, keyHex.data(), keyHex.size(), nullptr, &keyLength, nullptr) != 0 ||
        keyLength != kKeyBytes)
        throw std::invalid_argument("the pseudonym key is malformed");
    // The NUL keeps kind and value apart: kind "ab" with value "c" and kind "a" with value "bc"
    // hash different messages. The kind also separates uses, so one value under two kinds gives
    // unrelated pseudonyms.
    const std::string message = kind + '\0' + value;
    unsigned char hash[kPseudonymBytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key, sizeof key);
    // The decoded key is wiped as soon as the hash no longer needs it.
    sodium_memzero(key, sizeof key);
    char hex[2 * kPseudonymBytes + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// Returns nothing when the birth date or both reference dates are unreadable or before 1900.
std::optional<int> AgeInYears(const std::string& birth, const std::string& symptomStart,
                              const std::string& recordDateTime) {
    const auto born = readDate(birth);
    auto at = readDate(symptomStart);
    // The record's date stands in only when the symptom start is missing or unreadable.
    if (!at) at = readDate(recordDateTime);
    if (!born || !at) return std::nullopt;
    int years = at->year() - born->year();
    // A birthday not yet reached in the reference year takes one year off: born 15/06/1980 and
    // seen 2021-06-14 gives 41 - 1 = 40.
    if (at->month() < born->month() || (at->month() == born->month() && at->day() < born->day())) --years;
    // A negative age (reference before birth) or one above 130 is treated as unknown rather than
    // exported.
    if (years < 0 || years > 130) return std::nullopt;
    return years;
}
