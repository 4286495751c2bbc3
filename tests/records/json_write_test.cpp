/*
 * Checks the text ObjectToJsonString writes for three records: the case record, the configuration
 * record, and the envelope record that carries another record's JSON as a string. The never-filled
 * case record is compared member by member against a list in declaration order. Filled records are
 * checked for holding only ASCII and no blanks between tokens. A table of texts fixes the escaping
 * rule one string at a time. Finally, nlohmann::json, a separate parser, decodes the envelope to
 * show that the nested record text comes back byte for byte.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/json.h"
#include "samples.h"

namespace {

// The never-filled case record, one member per line, in declaration order.
const std::vector<std::string> kEmptyRecordMembers = {
    R"("id":0)",
    R"("medico":"")",
    R"("crmuf":"")",
    R"("medico_email":"")",
    R"("medico_telefone":"")",
    R"("medico_sus":false)",
    R"("medico_conv":false)",
    R"("medico_part":false)",
    R"("servico":"")",
    R"("qualservico":"")",
    R"("paciente":"")",
    R"("paciente_cpf":"")",
    R"("nascimento":"")",
    R"("sexo_genero":"")",
    R"("cor_raca":"")",
    R"("mae":"")",
    R"("paciente_atendido_pelo":"")",
    R"("paciente_tavore":"")",
    R"("paciente_cidade_moradia":"")",
    R"("paciente_uf_moradia":"")",
    R"("paciente_regiao_moradia":"")",
    R"("diagnostico":"")",
    R"("diagnostico_outros":false)",
    R"("diagnostico_outros_desc":"")",
    R"("data_inicio_doenca_neuro":"")",
    R"("teste_covid19":"")",
    R"("teste_covid19_sorologia":false)",
    R"("teste_covid19_sorologia_resultado":"")",
    R"("data_coleta_covid19_sorologia":"")",
    R"("teste_covid19_pcr":false)",
    R"("teste_covid19_pcr_resultado":"")",
    R"("data_coleta_covid19_pcr":"")",
    R"("data_coleta_covid19":"")",
    R"("teste_covid19_nao_realizado_obs":"")",
    R"("virus_detect_covid19_neg":"")",
    R"("virus_detect_covid19_neg_outros":"")",
    R"("usava_dmd":"")",
    R"("usava_dmd_acet_glat":false)",
    R"("usava_dmd_alemt":false)",
    R"("usava_dmd_beta_im":false)",
    R"("usava_dmd_beta_sc":false)",
    R"("usava_dmd_imunog":false)",
    R"("usava_dmd_azatioprina":false)",
    R"("usava_dmd_fingol":false)",
    R"("usava_dmd_metilp":false)",
    R"("usava_dmd_micof_mof":false)",
    R"("usava_dmd_nataliz":false)",
    R"("usava_dmd_plasm":false)",
    R"("usava_dmd_predn":false)",
    R"("usava_dmd_tecf":false)",
    R"("usava_dmd_terif":false)",
    R"("usava_dmd_ritux":false)",
    R"("usava_dmd_vitamina_d":false)",
    R"("usava_dmd_ocrevus":false)",
    R"("usava_dmd_outros":false)",
    R"("usava_dmd_outros_desc":"")",
    R"("dmd_mantida_periodo_epid":"")",
    R"("data_supspensao":"")",
    R"("dmd_suspensa_est_grip":"")",
    R"("est_grip_febre":false)",
    R"("est_grip_calafrio":false)",
    R"("est_grip_artralgia":false)",
    R"("est_grip_mialgia":false)",
    R"("est_grip_tosse_seca":false)",
    R"("est_grip_cefaleia":false)",
    R"("est_grip_obito":false)",
    R"("est_grip_pneumo_s_complic":false)",
    R"("est_grip_pneumo_grave":false)",
    R"("est_grip_sara":false)",
    R"("est_grip_sepse":false)",
    R"("est_grip_choq_sept":false)",
    R"("est_grip_disfuncao":false)",
    R"("est_grip_linfop":false)",
    R"("est_grip_trat_domic":false)",
    R"("est_grip_trat_hosp":false)",
    R"("est_grip_trat_hosp_uti":false)",
    R"("est_grip_doenca_base":false)",
    R"("est_grip_agrav_doenca":false)",
    R"("est_grip_trat_metilp":false)",
    R"("est_grip_infart_gang":false)",
    R"("est_grip_assintomatico":false)",
    R"("est_grip_diarreia":false)",
    R"("est_grip_coriza":false)",
    R"("est_grip_dispneia":false)",
    R"("est_grip_saturacao":false)",
    R"("est_grip_dor_garganta":false)",
    R"("est_grip_fadiga":false)",
    R"("est_grip_dor_abdominal":false)",
    R"("est_grip_outros":false)",
    R"("est_grip_outros_desc":"")",
    R"("data_ini_sint_grip":"")",
    R"("tempo_duracao_covid19":"")",
    R"("quad_clin_doenca_neuro_inalt":"")",
    R"("agrav_sint_previos_ou_novos_tip_doenca_base":"")",
    R"("sint_novos_nao_tip_doenca_base":"")",
    R"("sint_novos_nao_tip_doenca_base_qual":"")",
    R"("padrao_img_tip_doenca_base":"")",
    R"("padrao_img_tip_doenca_base_desc":"")",
    R"("res_per_infec_hemog_lt":"")",
    R"("res_per_infec_hemog_m":"")",
    R"("res_per_infec_hemog_plaq":"")",
    R"("res_per_infec_imunof_ltcd4":"")",
    R"("res_per_infec_imunof_ltcd8":"")",
    R"("res_per_infec_imunof_ltcd19":"")",
    R"("res_per_infec_imunog_lgg":"")",
    R"("res_per_infec_imunog_lga":"")",
    R"("res_per_infec_imunog_lgm":"")",
    R"("tomo_alt_desc_padrao":"")",
    R"("morb_has":false)",
    R"("morb_dm":false)",
    R"("morb_dislipdemia":false)",
    R"("morb_doenca_cardio":false)",
    R"("morb_doenca_cereb":false)",
    R"("morb_doenca_pulmonar":false)",
    R"("morb_doenca_renal":false)",
    R"("morb_doenca_hepatica":false)",
    R"("morb_imuno":false)",
    R"("morb_infeccao":false)",
    R"("morb_neoplasia":false)",
    R"("morb_outras":false)",
    R"("morb_outras_qual":"")",
    R"("hab_tabagista":false)",
    R"("hab_ex_tabagista":false)",
    R"("hab_exercicio_fisico":false)",
    R"("hab_sedentario":false)",
    R"("medic_conc_anti_hip":false)",
    R"("medic_conc_anti_hip_qual":"")",
    R"("medic_conc_anti_infl":false)",
    R"("medic_conc_anti_infl_qual":"")",
    R"("medic_conc_coment":"")",
    R"("termo_aceite":false)",
    R"("data_ultima_alteracao":"1899-12-30T00:00:00.000Z")",
};

// True when every UTF-16 code unit is at most 127. Surrogates lie above that, so a character
// outside the BMP written raw also fails the check.
bool isPlainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 127) return false;
    return true;
}

// Walks the written text with a cursor. After the opening brace, each expected member must start
// exactly at the cursor and be followed by a comma, or by the closing brace for the last one.
// After 132 members the cursor must stand at json.size().
TEST(WriteCaseRecord, NeverFilledRecordMatchesGoldenMemberByMember) {
    const std::string json = ObjectToJsonString(TCovid19()).toStdString();
    // Guards the golden list itself, so a dropped or duplicated entry fails here rather than as a
    // confusing mismatch further on.
    ASSERT_EQ(kEmptyRecordMembers.size(), 132u);
    ASSERT_FALSE(json.empty());
    ASSERT_EQ(json.front(), '{');
    // Empty values hold no commas, so the members can be cut at each comma.
    size_t pos = 1;
    for (size_t i = 0; i < kEmptyRecordMembers.size(); ++i) {
        const std::string& expected = kEmptyRecordMembers[i];
        // The last member is followed by the closing brace instead of a comma.
        const char separator = i + 1 < kEmptyRecordMembers.size() ? ',' : '}';
        // On a mismatch, the message shows ten characters beyond the expected length, so the text
        // actually written is visible.
        ASSERT_EQ(json.compare(pos, expected.size(), expected), 0)
            << "member #" << i + 1 << ": expected " << expected << " at " << json.substr(pos, expected.size() + 10);
        pos += expected.size();
        // Stops before indexing past the end when the text is shorter than the list expects.
        ASSERT_LT(pos, json.size());
        ASSERT_EQ(json[pos], separator) << "after member #" << i + 1;
        ++pos;
    }
    EXPECT_EQ(pos, json.size()) << "extra text after the object";
}

TEST(WriteCaseRecord, FullyFilledRecordIsPlainAsciiWithoutBlanksBetweenTokens) {
    const QString json = ObjectToJsonString(FullyFilledRecord());
    EXPECT_TRUE(isPlainAscii(json));
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\"id\":2147483647,\"medico\":\"Conv\\u00EAnio n\\u00BA 1 ")));
    EXPECT_TRUE(json.contains(QStringLiteral(",\"medico_sus\":true,")));
    EXPECT_TRUE(json.endsWith(QStringLiteral(",\"termo_aceite\":true,\"data_ultima_alteracao\":\"2020-05-17T10:30:15.250Z\"}")));
    EXPECT_FALSE(json.contains(QStringLiteral("\": ")));
    EXPECT_FALSE(json.contains(QStringLiteral(", \"")));
}

// The minimum int32 must be written as -2147483648. It is set as -2147483647 - 1 because the
// literal 2147483648 does not fit in an int.
TEST(WriteCaseRecord, NegativeIdIsWrittenInDecimal) {
    TCovid19 r;
    r.SetId(-2147483647 - 1);
    EXPECT_TRUE(ObjectToJsonString(r).startsWith(QStringLiteral("{\"id\":-2147483648,\"medico\":\"\",")));
}

// One escaping case: the text put into Config and the exact characters expected between the
// quotes.
struct EscapeCase {
    const char* name;
    QString text;
    const char* escaped;
};

class WriteEscaping : public testing::TestWithParam<EscapeCase> {};

// Config is the only field that is not default, so the whole output is fixed except the escaped
// part, and that output must be ASCII.
TEST_P(WriteEscaping, TextIsEscapedToPlainAscii) {
    TCovid19Sistema s;
    s.Config = GetParam().text;
    const QString json = ObjectToJsonString(s);
    EXPECT_EQ(json.toStdString(), std::string("{\"id\":0,\"config\":\"") + GetParam().escaped +
                                      "\",\"valor\":\"\",\"bloqueia_versao_anterior\":false}");
    EXPECT_TRUE(isPlainAscii(json));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteEscaping,
    testing::Values(
        EscapeCase{"Plain", QStringLiteral("Abc 123 ~!@#$%^&*()_+={}[]:;',.<>?"), "Abc 123 ~!@#$%^&*()_+={}[]:;',.<>?"},
        EscapeCase{"Quote", QStringLiteral("a\"b"), R"(a\"b)"},
        EscapeCase{"Backslash", QStringLiteral("a\\b"), R"(a\\b)"},
        EscapeCase{"SlashAndLineBreak", QStringLiteral("a/b\nc"), R"(a\/b\nc)"},
        EscapeCase{"ShortEscapes", QStringLiteral("\b\t\n\f\r"), R"(\b\t\n\f\r)"},
        EscapeCase{"OtherControls", QString(QChar(0)) + QChar(1) + QChar(0x0B) + QChar(0x1F), R"(\u0000\u0001\u000B\u001F)"},
        EscapeCase{"Char127AsIs", QStringLiteral("a\x7f" "b"), "a\x7f" "b"},
        EscapeCase{"AccentUpperCaseHex", QStringLiteral("Convênio"), R"(Conv\u00EAnio)"},
        EscapeCase{"Latin1Range", QString(QChar(0x80)) + QChar(0xFF), R"(\u0080\u00FF)"},
        EscapeCase{"BmpCharacter", QStringLiteral("€"), R"(\u20AC)"},
        EscapeCase{"SurrogatePairPerCodeUnit", QStringLiteral("😀"), R"(\uD83D\uDE00)"},
        EscapeCase{"LoneSurrogateStillEscaped", QString(QChar(0xDFFF)), R"(\uDFFF)"},
        EscapeCase{"Empty", QString(), ""}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// Members appear in the order id, config, valor, bloqueia_versao_anterior, and the flag's member
// name differs from its field name.
TEST(WriteServerRecords, SistemaMembersFollowTheFields) {
    TCovid19Sistema s;
    s.Id = 1;
    s.Config = QStringLiteral("versao");
    s.Valor = QStringLiteral("1.1.0");
    s.BloqueiaVersao = true;
    EXPECT_EQ(ObjectToJsonString(s).toStdString(),
              R"({"id":1,"config":"versao","valor":"1.1.0","bloqueia_versao_anterior":true})");
}

// The record text goes through the same escaping a second time: its \/ becomes \\\/ and each quote
// becomes \". The field nomecomputador is written as nome_computador.
TEST(WriteServerRecords, EnvelopeEscapesTheRecordTextOnceMore) {
    TCovid19Json e;
    e.jsonstring = QStringLiteral(R"({"a":"b\/c"})");
    e.operacao = QStringLiteral("Update");
    e.ip = QStringLiteral("10.0.0.1");
    e.nomecomputador = QStringLiteral("PC-01");
    e.id_covid19 = 57;
    EXPECT_EQ(ObjectToJsonString(e).toStdString(),
              R"({"id":0,"jsonstring":"{\"a\":\"b\\\/c\"}","operacao":"Update","ip":"10.0.0.1",)"
              R"("nome_computador":"PC-01","id_covid19":57})");
}

// nlohmann::json decodes the envelope, and its jsonstring must equal the record text exactly, so
// the write adds exactly one level of escaping. The ip that was never set comes back as an empty
// string.
TEST(WriteServerRecords, EnvelopeJsonStringUnescapesToTheRecordTextByteForByte) {
    const QString record = ObjectToJsonString(FullyFilledRecord());
    TCovid19Json e;
    e.jsonstring = record;
    e.operacao = QStringLiteral("Insert");
    const QString envelope = ObjectToJsonString(e);
    EXPECT_TRUE(isPlainAscii(envelope));
    // An independent parser does the unescaping.
    const auto parsed = nlohmann::json::parse(envelope.toStdString());
    EXPECT_EQ(parsed.at("jsonstring").get<std::string>(), record.toStdString());
    EXPECT_EQ(parsed.at("operacao").get<std::string>(), "Insert");
    EXPECT_EQ(parsed.at("ip").get<std::string>(), "");
}

}  // namespace
