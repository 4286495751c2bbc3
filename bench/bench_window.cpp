// Loading a fully answered record into the real window, and clearing it again.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <memory>

#include "window/binding.h"
#include "window/form.h"
#include "window/widgets.h"

namespace {

std::unique_ptr<TForm_KLV_Covid19> g_form;
TCovid19 g_record;

// Every question of tabs 2 to 7 answered as a physician could: every box ticked
// but "Assintomático", the last button of each group, an item of each list, texts.
void AnswerEverything(TForm_KLV_Covid19& form) {
    int n = 0;
    for (int tab = 2; tab <= 7; ++tab) {
        for (const Binding& b : form.Binding(tab).send) {
            const QString& name = b.controls.first();
            ++n;
            switch (b.kind) {
            case BindKind::Check:
                if (name != QLatin1String("est_grip_assintomatico"))
                    form.findChild<QAbstractButton*>(name)->setChecked(true);
                break;
            case BindKind::Radio:
                form.findChild<QRadioButton*>(b.controls.last())->setChecked(true);
                break;
            case BindKind::Combo: {
                auto* combo = form.findChild<QComboBox*>(name);
                combo->setCurrentIndex(n % combo->count());
                break;
            }
            case BindKind::Memo:
                form.findChild<QPlainTextEdit*>(name)->setPlainText(QStringLiteral("linha %1\nsegunda linha").arg(n));
                break;
            case BindKind::DateEdit:
                form.findChild<TDateEdit*>(name)->setDate(QDate(2020, 4, n % 28 + 1));
                break;
            case BindKind::Edit: {
                QString text = QStringLiteral("resposta %1 ção").arg(n);
                if (name == QLatin1String("datanascimento")) text = QStringLiteral("07/02/1990");
                if (name == QLatin1String("data_inicio_doenca_neuro")) text = QStringLiteral("03/2019");
                if (name == QLatin1String("crm")) text = QStringLiteral("SP123");
                form.findChild<QLineEdit*>(name)->setText(text);
                break;
            }
            }
        }
    }
}

// The window shown offscreen, past its start-up (no server listens: the version
// check lets it start), and the record a fully answered window sends.
bool SetUpWindow() {
    ServerSettings settings;
    settings.ServerBaseURL = QStringLiteral("http://127.0.0.1:1");
    g_form = std::make_unique<TForm_KLV_Covid19>(settings, TFormOptions{.Terminate = [](int) {}});
    g_form->show();
    QElapsedTimer started;
    started.start();
    while (g_form->TabControl1->currentIndex() != 0 && started.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (g_form->TabControl1->currentIndex() != 0) return false;

    AnswerEverything(*g_form);
    for (int tab = 2; tab <= 7; ++tab)
        for (const Binding& b : g_form->Binding(tab).send) SendBinding(g_form.get(), b, g_record);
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
