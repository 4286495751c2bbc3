/*
 * Defines the field tables of the configuration record and the audit envelope. Each is a
 * function-local static array returned as a span, so the JSON writer and reader can walk them like
 * the case record's table.
 */
#include "record_tables.h"

#include <array>

// Member names follow the field names (Fnome_computador -> nome_computador),
// not the properties, and the order is the fields' declaration order.
std::span<const RecordField<TCovid19Sistema>> SistemaFields() {
    static const std::array<RecordField<TCovid19Sistema>, 4> table = {{
        {"Fid", "id", FieldType::Integer, &TCovid19Sistema::Id},
        {"Fconfig", "config", FieldType::Text, &TCovid19Sistema::Config},
        {"Fvalor", "valor", FieldType::Text, &TCovid19Sistema::Valor},
        {"Fbloqueia_versao_anterior", "bloqueia_versao_anterior", FieldType::Flag,
         &TCovid19Sistema::BloqueiaVersao},
    }};
    return table;
}

std::span<const RecordField<TCovid19Json>> EnvelopeFields() {
    static const std::array<RecordField<TCovid19Json>, 6> table = {{
        {"Fid", "id", FieldType::Integer, &TCovid19Json::Id},
        {"Fjsonstring", "jsonstring", FieldType::Text, &TCovid19Json::jsonstring},
        {"Foperacao", "operacao", FieldType::Text, &TCovid19Json::operacao},
        {"Fip", "ip", FieldType::Text, &TCovid19Json::ip},
        {"Fnome_computador", "nome_computador", FieldType::Text, &TCovid19Json::nomecomputador},
        {"Fid_covid19", "id_covid19", FieldType::Integer, &TCovid19Json::id_covid19},
    }};
    return table;
}
