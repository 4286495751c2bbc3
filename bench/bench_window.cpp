// Loading a fully answered record into the real window, and clearing it again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <memory>

#include "tests/support/questionnaire.h"
#include "window/binding.h"
#include "window/form.h"

namespace {

std::unique_ptr<TForm_KLV_Covid19> g_form;
TCovid19 g_record;

// The window shown offscreen, past its start-up (no server listens: the version
// check lets it start), and the record a fully answered window sends.
bool SetUpWindow() {
    ServerSettings settings;
    settings.ServerBaseURL = QStringLiteral("http://127.0.0.1:1");
    g_form = std::make_unique<TForm_KLV_Covid19>(settings, TFormOptions{.Terminate = [](int) {}});
    g_form->show();
    QElapsedTimer started;
    started.start();
    // Ready once the version check has ended and the first clear has run: answers
    // given before then would be cleared under the benchmark.
    while (!g_form->Ready() && started.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!g_form->Ready()) return false;

    // Every question, the physician's fields and the patient's key too.
    AnswerTheQuestionnaire(*g_form, {.identity = true});
    for (int tab = 2; tab <= 7; ++tab)
        for (const FieldBinding& b : g_form->Binding(tab).send) SendBinding(b, g_record);
    g_record.SetId(57);  // a stored record of this physician: the whole window is loaded
    return true;
}

void BM_CarregaFormulario(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        g_form->LimpaTela();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        g_form->CarregaFormulario(&g_record);
    }
}
BENCHMARK(BM_CarregaFormulario)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LimpaTela(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        g_form->CarregaFormulario(&g_record);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        g_form->LimpaTela();
    }
}
BENCHMARK(BM_LimpaTela)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SetUpWindow()) {
        fprintf(stderr, "the window did not finish its start-up\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_form.reset();
    return 0;
}
