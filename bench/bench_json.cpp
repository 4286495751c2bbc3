// Our JSON writer and reader against nlohmann::json on a fully filled case record.
#include <benchmark/benchmark.h>

#include <QString>
#include <nlohmann/json.hpp>

#include "records/json.h"

namespace {

// Every text field gets its own text with accented letters, quotes and a slash, so the writer must
// escape and the reader unescape. Every flag is true. The integer and date members are set after
// the loop.
TCovid19 FullyFilledRecord() {
    TCovid19 r;
    for (int i = 0; i < TCovid19::FieldCount; ++i) {
        const auto f = static_cast<Covid19Field>(i);
        if (TCovid19::Info(f).type == FieldType::Text)
            r.setText(f, QStringLiteral("Convênio %1: \"São José\" / Atenção à coleção").arg(i));
        else if (TCovid19::Info(f).type == FieldType::Flag)
            r.setFlag(f, true);
    }
    r.SetId(123456);
    r.SetData_alteracao(43968.4375);
    return r;
}

// The same record as a nlohmann object with the same member order.
nlohmann::ordered_json EquivalentObject(const TCovid19& r) {
    // ordered_json keeps insertion order, so the dump lists members in Fields() order, as ours
    // does.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& f : TCovid19::Fields()) {
        switch (f.type) {
            // The variant alternative read matches the field's type case. A field whose member
            // held another alternative would make std::get throw.
            case FieldType::Text: j[f.jsonName] = (r.*std::get<0>(f.member)).toStdString(); break;
            case FieldType::Flag: j[f.jsonName] = r.*std::get<1>(f.member); break;
            case FieldType::Integer: j[f.jsonName] = r.*std::get<2>(f.member); break;
            case FieldType::DateTime: j[f.jsonName] = DateTimeToIso8601(r.*std::get<3>(f.member)).toStdString(); break;
        }
    }
    return j;
}

void BM_Write_Ours(benchmark::State& state) {
    const TCovid19 record = FullyFilledRecord();
    for (auto _ : state) benchmark::DoNotOptimize(ObjectToJsonString(record));
    // The byte count comes from one extra write outside the timed loop, multiplied by the
    // iterations.
    state.SetBytesProcessed(state.iterations() * ObjectToJsonString(record).size());
}
BENCHMARK(BM_Write_Ours);

void BM_Write_NlohmannDump(benchmark::State& state) {
    const nlohmann::ordered_json object = EquivalentObject(FullyFilledRecord());
    // ensure_ascii gives the same plain-ASCII text as ours.
    for (auto _ : state) benchmark::DoNotOptimize(object.dump(-1, ' ', true));
    state.SetBytesProcessed(state.iterations() * object.dump(-1, ' ', true).size());
}
BENCHMARK(BM_Write_NlohmannDump);

void BM_Read_Ours(benchmark::State& state) {
    const QString json = ObjectToJsonString(FullyFilledRecord());
    for (auto _ : state) benchmark::DoNotOptimize(JsonToObject<TCovid19>(json));
    // Size in UTF-16 units; the text is plain ASCII, so it equals the UTF-8 byte count the
    // nlohmann cases use.
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_Read_Ours);

// nlohmann parses the UTF-8 text prepared beforehand (ours also converts from
// UTF-16 inside the loop), then the record is filled from the object.
void BM_Read_NlohmannParseAndFill(benchmark::State& state) {
    const std::string json = ObjectToJsonString(FullyFilledRecord()).toStdString();
    for (auto _ : state) {
        const auto j = nlohmann::json::parse(json);
        auto record = std::make_unique<TCovid19>();
        for (const auto& f : TCovid19::Fields()) {
            const auto it = j.find(f.jsonName);
            // A member absent from the object leaves the record's default, as a missing field
            // would.
            if (it == j.end()) continue;
            switch (f.type) {
                case FieldType::Text: (*record).*std::get<0>(f.member) = QString::fromStdString(it->get_ref<const std::string&>()); break;
                // nlohmann's get throws if the member's JSON type differs, so a mismatch would
                // stop the benchmark.
                case FieldType::Flag: (*record).*std::get<1>(f.member) = it->get<bool>(); break;
                case FieldType::Integer: (*record).*std::get<2>(f.member) = it->get<int32_t>(); break;
                case FieldType::DateTime:
                    (*record).*std::get<3>(f.member) = Iso8601ToDateTime(QString::fromStdString(it->get_ref<const std::string&>()));
                    break;
            }
        }
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_Read_NlohmannParseAndFill);

}  // namespace

BENCHMARK_MAIN();
