// What the wait path adds to one lookup: the same GET Medico through the window's client
// set, run on the calling thread and run as the window runs it (a worker thread, the
// busy pointer, input held back, a nested event loop), against one local HTTP server.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QWidget>
#include <thread>

#include "records/json.h"
#include "server/exchange.h"
#include "wait/wait.h"

namespace {

const std::string kPrefix = "/datasnap/rest/TwsdmCadastro";

class LocalServer {
public:
    LocalServer() {
        TCovid19 medico;
        medico.SetId(12);
        medico.SetCRM(QStringLiteral("123456SP"));
        medico.SetMedico(QStringLiteral("Dra. Conceição Araújo"));
        const std::string reply = "{\"result\":[[" + ObjectToJsonString(medico).toStdString() + "]]}";
        m_server.Get(kPrefix + "/Medico/123456SP", [reply](const httplib::Request&, httplib::Response& res) {
            res.set_content(reply, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~LocalServer() {
        m_server.stop();
        m_thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

ServerSettings settingsFor(const LocalServer& server) {
    ServerSettings s;
    s.ServerBaseURL = server.base();
    s.ServerUserName = QStringLiteral("crm");
    s.ServerPassword = QStringLiteral("segredo");
    return s;
}

void lookup(benchmark::State& state, bool throughWaiter) {
    static LocalServer server;
    QWidget window;
    window.show();
    TRequestWaiter waiter(&window);
    TRESTSet rest(settingsFor(server));
    if (throughWaiter) rest.waiter = &waiter;
    for (auto _ : state) benchmark::DoNotOptimize(rest.GetMedico(QStringLiteral("123456SP")).Record());
}

void BM_LookupOnTheCallingThread(benchmark::State& state) { lookup(state, false); }
void BM_LookupThroughTheWaitPath(benchmark::State& state) { lookup(state, true); }
BENCHMARK(BM_LookupOnTheCallingThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupThroughTheWaitPath)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
