// Requests per second of the local server on loopback: GET Cadastro/{cpf} and
// PUT Cadastro, with 1 and 8 concurrent clients. Each request opens a fresh
// connection, as the program's client does.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "localserver/local_server.h"
#include "records/covid19.h"
#include "records/json.h"

namespace {

const std::string kResource = "/datasnap/rest/TwsdmCadastro/";
const char* const kPassword = "bench-senha";

TCovid19 record(const QString& cpf) {
    TCovid19 r;
    r.SetCRM(QStringLiteral("12345-SP"));
    r.SetMedico(QStringLiteral("Dra. Demonstração da Silva"));
    r.SetPacienteCpf(cpf);
    r.SetPaciente(QStringLiteral("João da Conceição"));
    r.SetDiagnostico(QStringLiteral("EM"));
    r.SetMedic_conc_coment(QString(300, QChar(u'x')));
    return r;
}

// One server for the whole run, its database in a folder removed at exit.
struct Fixture {
    Fixture() {
        LocalServerOptions o;
        o.dbPath = dir.filePath("bench.sqlite").toStdString();
        o.password = kPassword;
        o.seedDemo = true;
        server = std::make_unique<LocalServer>(o);
        server->start();
        auto c = client();
        auto res = c->Put((kResource + "Cadastro").c_str(), ObjectToJsonString(record("123.456.789-09")).toStdString(),
                          "application/json");
        if (!res || res->status != 201) std::abort();
    }
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        c->set_basic_auth("medico", kPassword);
        return c;
    }
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> server;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::atomic<int> g_nextCpf{0};

void BM_GetCadastro(benchmark::State& state) {
    auto c = fixture().client();
    const std::string path = kResource + "Cadastro/123.456.789-09";
    for (auto _ : state) {
        auto res = c->Get(path.c_str());
        if (!res || res->status != 200) {
            state.SkipWithError("GET failed");
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PutCadastro(benchmark::State& state) {
    auto c = fixture().client();
    // A fresh CPF each time, written into a prepared body so the loop measures the server.
    std::string body = ObjectToJsonString(record(QStringLiteral("00000000000"))).toStdString();
    const size_t at = body.find("00000000000");
    for (auto _ : state) {
        std::string cpf = std::to_string(g_nextCpf++);
        body.replace(at + 11 - cpf.size(), cpf.size(), cpf);
        auto res = c->Put((kResource + "Cadastro").c_str(), body, "application/json");
        if (!res || res->status != 201) {
            state.SkipWithError("PUT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_GetCadastro)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PutCadastro)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
