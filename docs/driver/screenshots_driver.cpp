// Takes the pictures of docs/screenshots: the real window against a running
// local server, driven as a physician drives it, every tab empty and answered,
// and every message window as it opens.
//   VaskarolScreenshots OUTDIR URL OUTDATED_URL   (password in VASKAROL_SERVER_PASSWORD)
// OUTDATED_URL is a local server that names another program version.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "configure/config_window.h"
#include "tests/support/closed_address.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/questionnaire.h"
#include "window/binding.h"
#include "window/form.h"
#include "window/program_setup.h"
#include "window/widgets.h"

namespace {

QString g_out;
QString g_nextModal;  // file name for the next modal window
int g_failures = 0;

void Save(QWidget* w, const QString& name) {
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void Settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

ServerSettings Settings(const QString& url) {
    ServerSettings s;
    s.ServerBaseURL = url;
    s.ServerUserName = QStringLiteral("medico");
    s.ServerPassword = qEnvironmentVariable("VASKAROL_SERVER_PASSWORD");
    return s;
}

// A started window; waits until start-up has run (bounded).
std::unique_ptr<TForm_KLV_Covid19> StartWith(const ServerSettings& settings) {
    auto form = std::make_unique<TForm_KLV_Covid19>(settings, TFormOptions{.Terminate = [](int) {}});
    form->show();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitFor([&] { return form->TabControl1->currentIndex() == 0; }, 60000)) {
        std::fprintf(stderr, "the window did not finish its start-up\n");
        ++g_failures;
    }
    Settle();
    return form;
}
std::unique_ptr<TForm_KLV_Covid19> Start(const QString& url) { return StartWith(Settings(url)); }

// Settings as a physician's computer would report them, with a problem of the given kind.
ServerSettings Unusable(TSettingsProblem kind) {
    ServerSettings s;
    s.filePath = QStringLiteral("/home/medico/.config/Vaskarol/KLV-COVID19.ini");
    s.problemKind = kind;
    s.problem = QStringLiteral("unusable settings");
    return s;
}

template <class W>
W* Find(TForm_KLV_Covid19& form, const char* name) {
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    if (!w) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return w;
}

// Expects the action to open a message window, which is pictured under `name`.
template <class F>
void WithMessage(ModalAnswerer& modals, const QString& name, F action) {
    g_nextModal = name;
    const qsizetype before = modals.seen().size();
    action();
    Settle();
    if (modals.seen().size() == before) {
        std::fprintf(stderr, "no message window for %s\n", qPrintable(name));
        ++g_failures;
    }
}

void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Leaves a field with the Tab key, which runs its exit rules.
void Leave(TForm_KLV_Covid19& form, QWidget* from) {
    QApplication::setActiveWindow(&form);
    from->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(from, Qt::Key_Tab);
    Settle();
}

const char* const kTabNames[] = {"consentimento", "identificacao", "diagnostico", "dmd",
                                 "sintomas", "exames", "comorbidades"};

void PictureTabs(TForm_KLV_Covid19& form, const QString& suffix, int from) {
    for (int i = from; i < 7; ++i) {
        form.TabControl1->setCurrentIndex(i);
        Settle();
        Save(&form, QStringLiteral("aba-%1-%2-%3").arg(i + 1).arg(QLatin1String(kTabNames[i]), suffix));
    }
}

// Plausible answers for the free texts; the other answers follow the binding.
QString TextFor(const QString& name, int n) {
    static const QMap<QString, QString> texts = {
        {"nome_paciente", "Maria Aparecida dos Santos"}, {"datanascimento", "14/08/1985"},
        {"nome_mae", "Josefa dos Santos"},               {"paciente_cidade_moradia", "Campinas"},
        {"data_inicio_doenca_neuro", "03/2012"},         {"Tempo_duracao_covid19", "12"},
    };
    if (texts.contains(name)) return texts.value(name);
    if (name.startsWith(QLatin1String("res_per_infec"))) return QString::number(800 + 37 * n);
    return QStringLiteral("Descrição %1").arg(n);
}

// Answers tabs 3 to 7 and the patient's part of tab 2 through the controls, as a
// physician might: two boxes in three, the buttons of a group in turn.
void AnswerAsAPhysician(TForm_KLV_Covid19& form) {
    Answers answers;
    answers.tick = [](int n) { return n % 3 != 0; };
    answers.radio = [](int n, int buttons) { return n % buttons; };
    answers.memo = [](int n) { return QStringLiteral("Observação %1").arg(n); };
    answers.date = [](int n) { return QDate(2020, 5, n % 28 + 1); };
    answers.text = TextFor;
    answers.enabledOnly = true;
    AnswerTheQuestionnaire(form, answers);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program's own face (app/main.cpp), so the pictures show what physicians see.
    QApplication::setFont(LayoutFace());
    if (argc != 4) {
        std::fprintf(stderr, "usage: VaskarolScreenshots OUTDIR URL OUTDATED_URL\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QString outdated = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(g_out);

    ModalAnswerer modals;
    modals.setInspector([](QWidget* w) {
        Settle();
        Save(w, g_nextModal.isEmpty() ? QStringLiteral("mensagem-sem-nome") : g_nextModal);
        g_nextModal.clear();
    });

    // Start-up against a server that names another version.
    WithMessage(modals, QStringLiteral("mensagem-01-versao-desatualizada"), [&] { Start(outdated); });

    auto form = Start(url);
    auto& f = *form;
    PictureTabs(f, QStringLiteral("vazia"), 0);
    f.TabControl1->setCurrentIndex(0);
    Settle();

    // A tab opened before the consent.
    WithMessage(modals, QStringLiteral("mensagem-02-termo-de-aceite"), [&] {
        QTabBar* bar = f.TabControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    });
    Find<QCheckBox>(f, "termo_aceite")->setChecked(true);
    Settle();
    Save(&f, QStringLiteral("aba-1-consentimento-aceito"));

    QTabBar* bar = f.TabControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    Settle();
    auto* crm = Find<QLineEdit>(f, "crm");
    auto* cpf = Find<QLineEdit>(f, "paciente_cpf");
    auto* nascimento = Find<QLineEdit>(f, "datanascimento");
    auto* enviar = Find<QPushButton>(f, "Button1");
    auto* cancelar = Find<QPushButton>(f, "btnCancelar");

    WithMessage(modals, QStringLiteral("mensagem-09-informe-o-crm"), [&] { QTest::mouseClick(enviar, Qt::LeftButton); });
    // The physician's lookup fills his fields (the demonstration physician).
    Type(crm, QStringLiteral("12345-SP"));
    Leave(f, crm);
    WithMessage(modals, QStringLiteral("mensagem-10-informe-o-cpf"), [&] { QTest::mouseClick(enviar, Qt::LeftButton); });

    Type(cpf, QStringLiteral("12345678900"));
    WithMessage(modals, QStringLiteral("mensagem-03-cpf-invalido"), [&] { Leave(f, cpf); });
    Type(nascimento, QStringLiteral("31021990"));
    WithMessage(modals, QStringLiteral("mensagem-04-data-de-nascimento-invalida"), [&] { Leave(f, nascimento); });
    Type(nascimento, QDate::currentDate().addDays(1).toString(QStringLiteral("ddMMyyyy")));
    WithMessage(modals, QStringLiteral("mensagem-05-data-de-nascimento-futura"),
                [&] { Leave(f, nascimento); });
    nascimento->clear();

    f.TabControl1->setCurrentIndex(2);
    Settle();
    auto* inicio = Find<QLineEdit>(f, "data_inicio_doenca_neuro");
    Type(inicio, QStringLiteral("1312"));
    WithMessage(modals, QStringLiteral("mensagem-06-data-invalida"), [&] { Leave(f, inicio); });
    Type(inicio, QDate::currentDate().addMonths(1).toString(QStringLiteral("MMyyyy")));
    WithMessage(modals, QStringLiteral("mensagem-07-data-futura"), [&] { Leave(f, inicio); });
    inicio->clear();

    // A date edit left with digits that are not yet a date.
    f.TabControl1->setCurrentIndex(4);
    Settle();
    auto* inicioSintomas = Find<TDateEdit>(f, "data_ini_sint_grip");
    inicioSintomas->lineEdit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(inicioSintomas->lineEdit(), QStringLiteral("2011"));
    WithMessage(modals, QStringLiteral("mensagem-14-data-com-calendario-invalida"),
                [&] { Leave(f, inicioSintomas->lineEdit()); });
    inicioSintomas->setText(QString());

    // A new patient, answered on every tab and sent.
    f.TabControl1->setCurrentIndex(1);
    Settle();
    Type(cpf, QStringLiteral("52998224725"));
    Leave(f, cpf);
    AnswerAsAPhysician(f);
    Settle();
    PictureTabs(f, QStringLiteral("respondida"), 1);
    WithMessage(modals, QStringLiteral("mensagem-11-registro-incluido"), [&] { QTest::mouseClick(enviar, Qt::LeftButton); });

    // The same patient again: loaded from the server, changed and sent.
    Type(cpf, QStringLiteral("52998224725"));
    Leave(f, cpf);
    Save(&f, QStringLiteral("aba-2-identificacao-carregada"));
    f.TabControl1->setCurrentIndex(1);
    WithMessage(modals, QStringLiteral("mensagem-12-registro-alterado"), [&] { QTest::mouseClick(enviar, Qt::LeftButton); });

    // "Cancelar" asks first.
    Type(cpf, QStringLiteral("11144477735"));
    Leave(f, cpf);
    modals.enqueue(QStringLiteral("btn1"));
    WithMessage(modals, QStringLiteral("mensagem-13-deseja-cancelar"), [&] { QTest::mouseClick(cancelar, Qt::LeftButton); });

    // Another physician's patient: the one just sent, looked up under another CRM.
    Type(crm, QStringLiteral("54321-RJ"));
    Leave(f, crm);
    Type(cpf, QStringLiteral("52998224725"));
    WithMessage(modals, QStringLiteral("mensagem-08-paciente-de-outro-medico"), [&] { Leave(f, cpf); });

    // Closing with answers not sent asks first; the default answer keeps the window.
    WithMessage(modals, QStringLiteral("mensagem-15-fechar-sem-enviar"), [&] { f.windowHandle()->close(); });

    // No server at the address: the error box of a lookup.
    form.reset();
    auto offline = Start(ClosedAddress());
    Find<QCheckBox>(*offline, "termo_aceite")->setChecked(true);
    offline->TabControl1->setCurrentIndex(1);
    Settle();
    auto* crm2 = Find<QLineEdit>(*offline, "crm");
    Type(crm2, QStringLiteral("12345-SP"));
    WithMessage(modals, QStringLiteral("erro-servidor-inalcancavel"),
                [&] { Leave(*offline, crm2); });
    offline.reset();

    // Start-up with settings that cannot be used.
    WithMessage(modals, QStringLiteral("erro-configuracoes-ausentes"),
                [&] { StartWith(Unusable(TSettingsProblem::Missing)); });
    WithMessage(modals, QStringLiteral("erro-configuracoes-abertas-a-outros"),
                [&] { StartWith(Unusable(TSettingsProblem::OpenToOthers)); });

    // The configuration window, after a successful try.
    QTemporaryDir scratch;
    ServerConfigWindow config(scratch.filePath(QStringLiteral("KLV-COVID19.ini")));
    config.show();
    config.endereco->setText(url);
    config.usuario->setText(QStringLiteral("medico"));
    config.senha->setText(qEnvironmentVariable("VASKAROL_SERVER_PASSWORD"));
    config.Testar();
    Settle();
    Save(&config, QStringLiteral("configurar-servidor"));

    for (const ModalSeen& s : modals.seen())
        std::printf("seen %s: %s | %s\n", qPrintable(s.kind), qPrintable(s.title), qPrintable(s.message));
    return g_failures == 0 ? 0 : 1;
}
