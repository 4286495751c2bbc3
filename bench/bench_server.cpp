// Requests per second of the registry server on loopback: GET Cadastro/{cpf}
// and PUT Cadastro with 1 and 8 concurrent keep-alive clients, each with and
// without 64 idle connections held open meanwhile.
//
//   bench_server [--db=PATH_OR_URL] [--server-threads=N] [benchmark flags]
//
// The database defaults to a fresh SQLite file in a temporary folder; --db (or
// VK_BENCH_DB) names another store, so the same run measures every engine.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "localserver/local_server.h"
#include "records/covid19.h"
#include "records/json.h"

namespace {

const std::string kResource = "/datasnap/rest/TwsdmCadastro/";
const char* const kPassword = "bench-senha";
std::string g_db;  // empty: a temporary SQLite file
unsigned g_threads = 0;  // server threads; 0: the server's default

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

// One server for the whole run.
struct Fixture {
    Fixture() {
        LocalServerOptions o;
        o.dbPath = g_db.empty() ? dir.filePath("bench.sqlite").toStdString() : g_db;
        o.password = kPassword;
        o.seedDemo = true;
        // Every client here comes from one address, and the server may not yet have
        // seen the closes of an earlier run's connections when the next one opens its own.
        o.maxConnectionsPerAddress = 1000;
        if (g_threads > 0) o.threads = g_threads;
        server = std::make_unique<LocalServer>(o);
        server->start();
        // The looked-up record; a store reused across runs may hold it already.
        auto res = client()->Put((kResource + "Cadastro").c_str(),
                                 ObjectToJsonString(record("123.456.789-09")).toStdString(), "application/json");
        if (!res || (res->status != 201 && res->status != 409)) {
            std::fprintf(stderr, "cannot store the looked-up record\n");
            std::exit(1);
        }
    }
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        c->set_basic_auth("medico", kPassword);
        c->set_keep_alive(true);
        // As the program's client does; without it Nagle holds a body back for a delayed ACK.
        c->set_tcp_nodelay(true);
        c->set_read_timeout(30);
        return c;
    }
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> server;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Connections that are opened and then say nothing, as a crowd of idle or
// stalled clients would.
std::vector<int> g_idle;

void openIdle(const benchmark::State& state) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(fixture().server->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int64_t i = 0; i < state.range(0); ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::fprintf(stderr, "cannot open idle connection: %s\n", std::strerror(errno));
            std::exit(1);
        }
        g_idle.push_back(fd);
    }
}

void closeIdle(const benchmark::State&) {
    for (int fd : g_idle) ::close(fd);
    g_idle.clear();
}

std::atomic<int64_t> g_nextCpf{0};

std::string failure(const char* what, const httplib::Result& res) {
    return std::string(what) + " failed: " + (res ? std::to_string(res->status) : httplib::to_string(res.error()));
}

void BM_GetCadastro(benchmark::State& state) {
    auto c = fixture().client();
    const std::string path = kResource + "Cadastro/123.456.789-09";
    for (auto _ : state) {
        auto res = c->Get(path.c_str());
        if (!res || res->status != 200) {
            state.SkipWithError(failure("GET", res).c_str());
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
    // Distinct from earlier runs on a kept store; eleven digits at most.
    static const int64_t base = static_cast<int64_t>(::getpid()) % 10000 * 10000000;
    for (auto _ : state) {
        std::string cpf = std::to_string(base + g_nextCpf++);
        body.replace(at + 11 - cpf.size(), cpf.size(), cpf);
        auto res = c->Put((kResource + "Cadastro").c_str(), body, "application/json");
        if (!res || res->status != 201) {
            state.SkipWithError(failure("PUT", res).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void clients(benchmark::internal::Benchmark* b) {
    b->ArgName("idle")->Arg(0)->Arg(64)->Threads(1)->Threads(8)->UseRealTime();
    b->Setup(openIdle)->Teardown(closeIdle);
}

}  // namespace

BENCHMARK(BM_GetCadastro)->Apply(clients);
BENCHMARK(BM_PutCadastro)->Apply(clients);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* env = std::getenv("VK_BENCH_DB")) g_db = env;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db=", 5) == 0) {
            g_db = argv[i] + 5;
        } else if (std::strncmp(argv[i], "--server-threads=", 17) == 0) {
            g_threads = static_cast<unsigned>(std::atoi(argv[i] + 17));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    fixture();  // started before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
