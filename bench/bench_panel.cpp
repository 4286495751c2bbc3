// The researchers' panel over a large registry: every summary of one request
// (diagnosis, sex and age band, state, week, outcomes by DMD) counted in the
// database, with and without a filter.
//
//   bench_panel [--db=PATH_OR_URL] [--cases=N] [benchmark flags]
//
// The database defaults to a fresh SQLite file in a temporary folder, filled
// with N demonstration cases (default 100000); --db (or VK_BENCH_DB) names
// another store, e.g. a postgresql:// URL of an empty database. A store that
// already holds cases is measured as it is.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "localserver/demo_data.h"
#include "localserver/registry.h"
#include "localserver/summaries.h"

namespace {

std::string g_db;
long g_cases = 100000;

struct Fixture {
    Fixture() {
        std::string location = g_db;
        if (location.empty()) {
            location = dir.filePath(QStringLiteral("panel.sqlite")).toStdString();
        }
        registry = std::make_unique<Registry>(location);
        const auto stored = PanelSummaries(*registry, {}).at("tabelas").at(0).at("total");
        if (stored.is_null() || stored.get<long>() == 0) FillDemoData(*registry, g_cases, 20201, &std::cerr);
    }
    QTemporaryDir dir;
    std::unique_ptr<Registry> registry;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, const PanelFilter& filter) {
    Registry& r = *fixture().registry;
    for (auto _ : state) benchmark::DoNotOptimize(PanelSummaries(r, filter));
    state.counters["cases"] = static_cast<double>(PanelSummaries(r, {}).at("tabelas").at(0).at("total").get<long>());
}

void BM_PanelAll(benchmark::State& state) { run(state, {}); }
void BM_PanelNmoOneYear(benchmark::State& state) { run(state, {"nmo", "2020-06-01", "2021-05-31"}); }

BENCHMARK(BM_PanelAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PanelNmoOneYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (const char* env = std::getenv("VK_BENCH_DB")) g_db = env;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db=", 5) == 0) g_db = argv[i] + 5;
        if (std::strncmp(argv[i], "--cases=", 8) == 0) g_cases = std::atol(argv[i] + 8);
    }
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
