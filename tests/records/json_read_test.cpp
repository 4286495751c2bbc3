/*
 * Checks how JsonToObject fills TCovid19 and TCovid19Sistema from JSON text. In the table-driven
 * cases, each input comes with a lambda that sets the expected fields on an empty record; the
 * result is compared field by field and then as a whole with ==. A second table lists texts that
 * must fail with the exact conversion message for both record types. Round-trip tests write a
 * record with ObjectToJsonString and read it back. Expected dates come from DateTimeValue in
 * samples.h, which is built independently of the record code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/json.h"
#include "samples.h"

namespace {

// One reading case; the generator lambda at the end of the instantiation turns name into the test
// name.
struct ReadCase {
    const char* name;
    std::string json;  // UTF-8
    std::function<void(TCovid19&)> expect;  // fills the expected record from an empty one
};

// Lets gtest print a failing parameter as its name and JSON text instead of a byte dump.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name << ": " << c.json; }

class ReadCaseRecord : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCaseRecord, FillsTheMatchingFields) {
    TCovid19 expected;
    // An empty expect means the input must leave every field at its default value.
    if (GetParam().expect) GetParam().expect(expected);
    const auto record = JsonToObject<TCovid19>(QString::fromUtf8(GetParam().json));
    ASSERT_TRUE(record);
    // The four named fields are compared first so that a failure shows which value differs. The
    // final == catches every other field.
    EXPECT_EQ(record->GetId(), expected.GetId());
    EXPECT_EQ(record->GetMedico(), expected.GetMedico());
    EXPECT_EQ(record->GetCRM(), expected.GetCRM());
    EXPECT_EQ(record->GetData_alteracao(), expected.GetData_alteracao());
    EXPECT_TRUE(*record == expected) << "some other field differs";
}

// Both date cases expect this value: the text with Z, and the text with a +03:00 offset three
// hours ahead, must give the same UTC instant.
const double kMay17 = DateTimeValue(2020, 5, 17, 10, 30, 15, 250);

// Rules fixed here: member names match case-insensitively, and a later duplicate overwrites an
// earlier one. Null or a value of the wrong kind resets the field to empty. A string into id must
// be a plain signed decimal within 32 bits, and a number into id must be whole and within range.
// Numbers into text fields keep their written form. For example, "+43" after "-42" leaves 43,
// while 3000000000 and 5.5 leave 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCaseRecord,
    testing::Values(
        ReadCase{"EmptyObject", "{}", {}},
        ReadCase{"ServerWrappingMatchesNoField", R"({"result":[[{"id":5,"medico":"A"}]]})", {}},
        ReadCase{"KnownMembersSetStrayIgnored", R"({"crmuf":"12345-SP","medico":"Dr. Ana","outro":"x"})",
                 [](TCovid19& r) { r.SetCRM("12345-SP"); r.SetMedico("Dr. Ana"); }},
        ReadCase{"NamesIgnoreCase", R"({"ID":7,"MeDiCo":"A","EST_GRIP_INFART_GANG":true})",
                 [](TCovid19& r) { r.SetId(7); r.SetMedico("A"); r.SetEst_grip_infart_gang(true); }},
        ReadCase{"FieldNameItselfIsNoMember", R"({"Fmedico":"A","fid":3})", {}},
        ReadCase{"LaterDuplicateOverwrites", R"({"medico":"A","MEDICO":"B","id":1,"id":2})",
                 [](TCovid19& r) { r.SetMedico("B"); r.SetId(2); }},
        ReadCase{"BlanksBetweenTokens", " {\n \"id\" : 3 ,\t\"medico\" : \"A\" } \n", [](TCovid19& r) { r.SetId(3); r.SetMedico("A"); }},
        ReadCase{"StringUnchanged", R"({"medico":"S\u00E3o Jo\u00e3o \/ \"x\" \\ \t 😀 \ud83d\ude00"})",
                 [](TCovid19& r) { r.SetMedico(QStringLiteral("São João / \"x\" \\ \t 😀 😀")); }},
        ReadCase{"FlagsTrueAndFalse", R"({"medico_sus":true,"medico_conv":false,"termo_aceite":true})",
                 [](TCovid19& r) { r.SetMedicoSus(true); r.SetTermo_aceite(true); }},
        ReadCase{"NullGivesEmptyValue", R"({"medico":"A","medico":null,"id":5,"id":null,"medico_sus":true,"medico_sus":null,"data_ultima_alteracao":null})", {}},
        // Strings into the integer field.
        ReadCase{"IdFromDecimalString", R"({"id":"42"})", [](TCovid19& r) { r.SetId(42); }},
        ReadCase{"IdFromSignedStrings", R"({"id":"-42","medico":"x","ID":"+43"})", [](TCovid19& r) { r.SetId(43); r.SetMedico("x"); }},
        ReadCase{"IdFromNonNumberString", R"({"id":"abc"})", {}},
        ReadCase{"IdFromEmptyString", R"({"id":"5","id":""})", {}},
        ReadCase{"IdFromPaddedString", R"({"id":" 42"})", {}},
        ReadCase{"IdFromFractionString", R"({"id":"4.2"})", {}},
        ReadCase{"IdFromOutOfRangeString", R"({"id":"2147483648"})", {}},
        ReadCase{"IdFromMinimumString", R"({"id":"-2147483648"})", [](TCovid19& r) { r.SetId(-2147483647 - 1); }},
        // Numbers into the integer field: whole numbers within 32 bits, else 0.
        ReadCase{"IdFromWholeFloat", R"({"id":5.0})", [](TCovid19& r) { r.SetId(5); }},
        ReadCase{"IdFromExponent", R"({"id":1e2})", [](TCovid19& r) { r.SetId(100); }},
        ReadCase{"IdFromFraction", R"({"id":5.5})", {}},
        ReadCase{"IdFromTooLarge", R"({"id":3000000000})", {}},
        ReadCase{"IdFromHugeUnsigned", R"({"id":18446744073709551615})", {}},
        ReadCase{"IdFromMinimum", R"({"id":-2147483648})", [](TCovid19& r) { r.SetId(-2147483647 - 1); }},
        ReadCase{"IdFromBelowMinimum", R"({"id":-2147483649})", {}},
        // Numbers into a text field: the text as written.
        ReadCase{"NumberTextAsWritten", R"({"medico":12.50,"crmuf":-0,"paciente":1E+3})",
                 [](TCovid19& r) { r.SetMedico("12.50"); r.SetCRM("-0"); r.SetPaciente("1E+3"); }},
        ReadCase{"IntegerTextAsWritten", R"({"medico":-17,"crmuf":18446744073709551616,"paciente":0})",
                 [](TCovid19& r) { r.SetMedico("-17"); r.SetCRM("18446744073709551616"); r.SetPaciente("0"); }},
        // Date-time.
        ReadCase{"DateWithZ", R"({"data_ultima_alteracao":"2020-05-17T10:30:15.250Z"})",
                 [](TCovid19& r) { r.SetData_alteracao(kMay17); }},
        ReadCase{"DateWithOffsetMovedToUtc", R"({"data_ultima_alteracao":"2020-05-17T13:30:15.250+03:00"})",
                 [](TCovid19& r) { r.SetData_alteracao(kMay17); }},
        ReadCase{"UnreadableDateIsEmpty", R"({"data_ultima_alteracao":"2020-05-17T10:30:15.250Z","data_ultima_alteracao":"ontem"})", {}},
        // A value of the wrong kind empties the field; nested values are skipped whole.
        ReadCase{"WrongKindsEmptyTheField",
                 R"({"medico":"A","medico":true,"medico_sus":true,"medico_sus":"true","medico_conv":1,"id":true,"data_ultima_alteracao":44000})", {}},
        ReadCase{"ObjectOrArrayIntoFieldsIsSkipped",
                 R"({"medico":"A","medico":{"crmuf":"no","id":9},"paciente":[1,{"mae":"no"}],"crmuf":"yes"})",
                 [](TCovid19& r) { r.SetCRM("yes"); }},
        ReadCase{"NestedMembersOfUnknownMemberDoNotLeak",
                 R"({"extra":{"medico":"no","inner":{"id":9}},"list":[{"id":8},"x",[null]],"id":4})",
                 [](TCovid19& r) { r.SetId(4); }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Each parameter is UTF-8 text that is not exactly one JSON object: empty text, another top-level
// value, unbalanced or trailing text, a leading zero, single quotes, a trailing comma, a bad
// escape, a raw line break, NaN or a comment.
class ReadNotAnObject : public testing::TestWithParam<std::string> {};

TEST_P(ReadNotAnObject, FailsWithTheConversionError) {
    // Each input is read once as the case record and once as the configuration record, so both
    // types must reject it in the same way.
    for (const bool sistema : {false, true}) {
        try {
            if (sistema)
                (void)JsonToObject<TCovid19Sistema>(QString::fromUtf8(GetParam()));
            else
                (void)JsonToObject<TCovid19>(QString::fromUtf8(GetParam()));
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no error for " << GetParam();
        } catch (const EConversionError& e) {
            // The message is the same for every kind of malformed input, so this check cannot tell
            // which rule rejected the text.
            EXPECT_EQ(e.message(), QStringLiteral("The input value is not a valid Object"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadNotAnObject,
                         testing::Values("", " ", "not json", "[]", R"([{"id":1}])", "\"text\"", "42", "null",
                                         "true", R"({"id":1)", R"({"id":1}})", R"({"id":1}{"id":2})", R"({"id":1} x)",
                                         R"({"id":01})", R"({'id':1})", R"({"id":1,})", R"({"medico":"a\qb"})",
                                         "{\"medico\":\"line\nbreak\"}", R"({"id":NaN})", "/*c*/{}"));

// Expected field values for one read of the configuration record. The text values are UTF-8 and
// are compared after fromUtf8.
struct SistemaCase {
    const char* name;
    const char* json;
    int32_t id;
    const char* config;
    const char* valor;
    bool bloqueia;
};

class ReadSistema : public testing::TestWithParam<SistemaCase> {};

TEST_P(ReadSistema, FillsTheConfigurationRecord) {
    const auto s = JsonToObject<TCovid19Sistema>(QString::fromUtf8(GetParam().json));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Id, GetParam().id);
    EXPECT_EQ(s->Config, QString::fromUtf8(GetParam().config));
    EXPECT_EQ(s->Valor, QString::fromUtf8(GetParam().valor));
    EXPECT_EQ(s->BloqueiaVersao, GetParam().bloqueia);
}

// Absent members keep 0, empty text and false. Names match case-insensitively, and unknown or
// nested members are skipped. A number into valor keeps its written digits, as 1.10 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSistema,
    testing::Values(
        SistemaCase{"AllMembers", R"({"id":1,"config":"versao","valor":"1.1.0","bloqueia_versao_anterior":true})", 1,
                    "versao", "1.1.0", true},
        SistemaCase{"ValorAndFlagOnly", R"({"valor":"1.2.0","bloqueia_versao_anterior":true})", 0, "", "1.2.0", true},
        SistemaCase{"WithoutFlag", R"({"valor":"1.1.0"})", 0, "", "1.1.0", false},
        SistemaCase{"UnknownMembersSkipped", R"({"versao":"9","valor":"1.1.0","extra":{"valor":"x"},"BLOQUEIA_VERSAO_ANTERIOR":false})",
                    0, "", "1.1.0", false},
        SistemaCase{"PropertyNamesAreNoMembers", R"({"bloqueiaversao":true,"Fvalor":"x"})", 0, "", "", false},
        SistemaCase{"NumberAsValor", R"({"valor":1.10})", 0, "", "1.10", false}),
    [](const testing::TestParamInfo<SistemaCase>& info) { return info.param.name; });

// FullyFilledRecord sets every text to something that needs escaping, every flag to true, id to
// its maximum and a date. Reading it back must give an equal record, and writing it again must
// give identical text.
TEST(ReadRoundTrip, FullyFilledRecordComesBackEqual) {
    const TCovid19 original = FullyFilledRecord();
    const QString json = ObjectToJsonString(original);
    const auto back = JsonToObject<TCovid19>(json);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == original);
    EXPECT_EQ(ObjectToJsonString(*back), json);
}

// A negative id and a config holding accents, a slash and a quote exercise escaping on the way out
// and decoding on the way in.
TEST(ReadRoundTrip, SistemaComesBackEqual) {
    TCovid19Sistema s;
    s.Id = -3;
    s.Config = QStringLiteral("ação/\"x\"");
    s.Valor = QStringLiteral("1.1.0");
    s.BloqueiaVersao = true;
    const auto back = JsonToObject<TCovid19Sistema>(ObjectToJsonString(s));
    EXPECT_EQ(back->Id, s.Id);
    EXPECT_EQ(back->Config, s.Config);
    EXPECT_EQ(back->Valor, s.Valor);
    EXPECT_EQ(back->BloqueiaVersao, s.BloqueiaVersao);
}

}  // namespace
