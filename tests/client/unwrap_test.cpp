// The server wraps each looked-up record; the wrapping is taken off the text, never off
// a parsed structure, so the record's own string values are left alone.
#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "records/json.h"

namespace {

// One case: a name used as the test-name suffix, the reply text, and the text expected after
// unwrapping.
struct UnwrapRow {
    const char* name;
    QString body;
    QString unwrapped;
};

class UnwrapResultTest : public ::testing::TestWithParam<UnwrapRow> {};

// UnwrapResult works on raw text, so each row compares strings, not parsed JSON.
TEST_P(UnwrapResultTest, TakesOffTheWrappingOnly) { EXPECT_EQ(UnwrapResult(GetParam().body), GetParam().unwrapped); }

// The key matches in any letter case, and blanks and control characters outside the braces are
// trimmed. Only a double bracket counts as wrapping, and an empty inner array gives a null string.
// Brackets or braces inside string values are never taken for the wrapping. A blank inside the
// prefix means no prefix, yet the trailing ]]} is still removed. The lambda names each case after
// its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnwrapResultTest,
    ::testing::Values(
        UnwrapRow{"wrapped", QStringLiteral(R"({"result":[[{"id":1}]]})"), QStringLiteral(R"({"id":1})")},
        UnwrapRow{"capitals", QStringLiteral(R"({"RESULT":[[{"id":1}]]})"), QStringLiteral(R"({"id":1})")},
        UnwrapRow{"mixed_case", QStringLiteral(R"({"ReSuLt":[[{"id":1}]]})"), QStringLiteral(R"({"id":1})")},
        UnwrapRow{"blanks_and_controls_around", QStringLiteral("\r\n\t {\"result\":[[{\"id\":1}]]} \n\x01"),
                  QStringLiteral(R"({"id":1})")},
        UnwrapRow{"empty_array", QStringLiteral(R"({"result":[[]]})"), QString()},
        UnwrapRow{"single_bracket_kept", QStringLiteral(R"({"result":[{"id":1}]})"),
                  QStringLiteral(R"({"result":[{"id":1}]})")},
        UnwrapRow{"closing_inside_a_string_value", QStringLiteral(R"({"result":[[{"obs":"a]]}"}]]})"),
                  QStringLiteral(R"({"obs":"a]]}"})")},
        UnwrapRow{"opening_inside_a_string_value", QStringLiteral(R"({"result":[[{"obs":"{\"result\":[["}]]})"),
                  QStringLiteral(R"({"obs":"{\"result\":[["})")},
        UnwrapRow{"not_wrapped", QStringLiteral(R"({"id":1})"), QStringLiteral(R"({"id":1})")},
        UnwrapRow{"blank_inside_the_prefix_is_no_prefix", QStringLiteral(R"({ "result":[[{"id":1}]]})"),
                  QStringLiteral(R"({ "result":[[{"id":1})")},
        UnwrapRow{"empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The same replies through a lookup: what the window gets as a record.
TEST_F(ExchangeTest, LookupRepliesReadAsTheRecordInside) {
    // A row either expects EConversionError or gives the id and free-text field the record must
    // hold.
    struct Row {
        const char* name;
        std::string body;
        bool conversionError;
        int id;
        QString obs;
    };
    // The single-bracket reply parses as an object whose only member is result, so the record
    // keeps the default id 0. An empty array or plain text leaves no object to parse and raises
    // the conversion error.
    const std::vector<Row> rows{
        {"wrapped", R"({"result":[[{"id":5,"teste_covid19_nao_realizado_obs":"x"}]]})", false, 5, "x"},
        {"capitals read the same record", R"({"RESULT":[[{"id":5,"teste_covid19_nao_realizado_obs":"x"}]]})", false,
         5, "x"},
        {"closing characters in a free text survive",
         R"({"result":[[{"id":5,"teste_covid19_nao_realizado_obs":"fim]]}"}]]})", false, 5, "fim]]}"},
        {"single bracket: an object whose only member is result", R"({"result":[{"id":5}]})", false, 0, ""},
        {"unwrapped reply read unchanged", R"({"id":5})", false, 5, ""},
        {"empty array", R"({"result":[[]]})", true, 0, ""},
        {"plain text", "Acesso negado", true, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // setDefault answers every request, so each row's body answers the same lookup.
        server.setDefault(Reply(200, row.body));
        if (row.conversionError) {
            try {
                rest.GetCadastro(QStringLiteral("123.456.789-09")).Record();
                ADD_FAILURE() << "no conversion error";
            } catch (const EConversionError& e) {
                // The message is fixed, whether the text was empty or not JSON at all.
                EXPECT_EQ(e.message(), QStringLiteral("The input value is not a valid Object"));
            }
        } else {
            const auto record = rest.GetCadastro(QStringLiteral("123.456.789-09")).Record();
            EXPECT_EQ(record->GetId(), row.id);
            EXPECT_EQ(record->GetTesteCovid19NaoRealizadoObs(), row.obs);
        }
    }
}

TEST_F(ExchangeTest, TheVersionRecordIsReadFromItsWrapping) {
    // Here the resource is given without a leading slash, and the lookup still matches it.
    server.onResource("GET", "Sistema/1",
                      Reply(200, ScriptedServer::wrap(R"({"valor":"1.1.0","bloqueia_versao_anterior":true})")));
    const auto sistema = rest.GetSistema().Record();
    // The reply carries no id, so Id stays 0 while the two other fields come from the unwrapped
    // object.
    EXPECT_EQ(sistema->Id, 0);
    EXPECT_EQ(sistema->Valor, QStringLiteral("1.1.0"));
    EXPECT_TRUE(sistema->BloqueiaVersao);
}

}  // namespace
