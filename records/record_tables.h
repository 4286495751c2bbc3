#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <variant>

#include "covid19.h"
#include "covid19_sistema.h"

// Field tables of the two small server records, shaped like TCovid19::FieldInfo
// so that one JSON writer and one reader serve all three records.
template <class Record>
struct RecordField {
    using Member = std::variant<QString Record::*, bool Record::*, int32_t Record::*, double Record::*>;
    const char* fieldName;  // "Fnome_computador"
    const char* jsonName;   // "nome_computador"
    FieldType type;
    Member member;
};

std::span<const RecordField<TCovid19Sistema>> SistemaFields();
std::span<const RecordField<TCovid19Json>> EnvelopeFields();

inline std::span<const TCovid19::FieldInfo> RecordFields(const TCovid19*) { return TCovid19::Fields(); }
inline std::span<const RecordField<TCovid19Sistema>> RecordFields(const TCovid19Sistema*) { return SistemaFields(); }
inline std::span<const RecordField<TCovid19Json>> RecordFields(const TCovid19Json*) { return EnvelopeFields(); }
