// What the wait path adds to one lookup: the same GET Medico through the window's client
// set, run on the calling thread and run as the window runs it (a worker thread, the
// busy pointer, input held back, a nested event loop), against one local HTTP server.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QWidget>
#include <thread>

#include "bench/registry_stub.h"
#include "client/exchange.h"
#include "ui/wait.h"
#include "records/json.h"

namespace {

ServerSettings settingsFor(const RegistryStub& server) {
    ServerSettings s;
    s.ServerBaseURL = QString::fromStdString(server.base());
    s.ServerUserName = QStringLiteral("crm");
    s.ServerPassword = QStringLiteral("segredo");
    return s;
}

void lookup(benchmark::State& state, bool throughWaiter) {
    static RegistryStub server;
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
