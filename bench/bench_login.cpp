// What a login costs the server: GET Cadastro/{cpf} per second with the
// administration login and with a physician's own login (Argon2id, checked once
// and then remembered), and the time of a refused login, for an existing user
// with a wrong password and for an unknown user (the two should not differ).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <memory>

#include "localserver/auth.h"
#include "localserver/local_server.h"
#include "localserver/registry.h"
#include "records/covid19.h"
#include "records/json.h"

namespace {

const std::string kPath = "/datasnap/rest/TwsdmCadastro/Cadastro/123.456.789-09";
const char* const kAdminPassword = "bench-senha";
const char* const kPhysicianPassword = "senha-do-medico";

struct Fixture {
    Fixture() {
        LocalServerOptions o;
        o.dbPath = dir.filePath("bench.sqlite").toStdString();
        o.password = kAdminPassword;
        // What a refused check costs is measured here, not how soon a guesser is slowed down.
        o.freeFailedLoginsPerUser = 1000000;
        o.freeFailedLoginsPerAddress = 1000000;
        {
            Registry r(o.dbPath);
            r.addAccount({"drsilva", "12345-SP", HashPassword(kPhysicianPassword)});
        }
        server = std::make_unique<LocalServer>(o);
        server->start();
        TCovid19 rec;
        rec.SetCRM(QStringLiteral("12345-SP"));
        rec.SetPacienteCpf(QStringLiteral("123.456.789-09"));
        rec.SetPaciente(QStringLiteral("João da Conceição"));
        auto res = client("medico", kAdminPassword)
                       ->Put("/datasnap/rest/TwsdmCadastro/Cadastro", ObjectToJsonString(rec).toStdString(),
                             "application/json");
        if (!res || res->status != 201) std::abort();
        // Made on first need, outside the timing: the comparison hash for unknown
        // users, and the remembered check of the physician's login.
        client("ninguem", "x")->Get(kPath.c_str());
        client("drsilva", kPhysicianPassword)->Get(kPath.c_str());
    }
    std::unique_ptr<httplib::Client> client(const char* user, const char* password) const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        c->set_basic_auth(user, password);
        return c;
    }
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> server;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, const char* user, const char* password, int expected) {
    auto c = fixture().client(user, password);
    for (auto _ : state) {
        auto res = c->Get(kPath.c_str());
        if (!res || res->status != expected) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetAsAdministration(benchmark::State& s) { run(s, "medico", kAdminPassword, 200); }
void BM_GetAsPhysician(benchmark::State& s) { run(s, "drsilva", kPhysicianPassword, 200); }
void BM_RefusedWrongPassword(benchmark::State& s) { run(s, "drsilva", "errada", 401); }
void BM_RefusedUnknownUser(benchmark::State& s) { run(s, "ninguem", "errada", 401); }

}  // namespace

BENCHMARK(BM_GetAsAdministration)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_GetAsPhysician)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RefusedWrongPassword)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedUnknownUser)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
