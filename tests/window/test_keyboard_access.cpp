// A physician working from the keyboard or with a screen reader: what each
// control is called, the order Tab goes through each page, the arrow keys on
// the yes/no answers.
#include <QAccessible>
#include <QPlainTextEdit>
#include <QSet>
#include <QToolButton>
#include <map>

#include "tests/support/person.h"
#include "tests/window/page_orders.h"
#include "tests/window/window_fixture.h"
#include "window/accessibility.h"
#include "window/widgets.h"

namespace {

class KeyboardAccess : public WindowFixture {
protected:
    void SetUp() override { StartReady(); }

    QWidget* Page(int tab) const { return form->TabControl1->widget(tab - 1); }
    void Open(int tab) {
        form->TabControl1->setCurrentIndex(tab - 1);
        Settle();
    }

    // A date edit answers as one control, whichever of its parts has the focus.
    static QWidget* Control(QWidget* w) {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (qobject_cast<TDateEdit*>(p)) return p;
        return w;
    }

    // Everything on the pages a physician types into, ticks, picks or presses.
    QList<QWidget*> Controls() const {
        QList<QWidget*> found;
        for (int tab = 1; tab <= 7; ++tab) {
            for (QWidget* w : Page(tab)->findChildren<QWidget*>()) {
                const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                                   qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                   qobject_cast<TDateEdit*>(w);
                if (!input || w->isHidden() || Control(w) != w) continue;
                found << w;
            }
        }
        return found;
    }

    static QString Name(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }
    static QString Description(QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    }

    // Presses Tab (or Shift+Tab) from `first` and lists the controls reached
    // until the focus leaves the page.
    QStringList Walk(int tab, QWidget* first, bool backwards) {
        QStringList reached;
        first->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        Settle();
        for (int i = 0; i < 80; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !Page(tab)->isAncestorOf(focus)) break;
            reached << Control(focus)->objectName();
            PersonKey(focus, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            Settle();
        }
        return reached;
    }
};

// ---- Names ----

TEST_F(KeyboardAccess, EveryControlIsNamedByWhatItIsForNotByWhatItHolds) {
    // Values in every field, so that a name taken from the value shows.
    for (QWidget* w : Controls()) {
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QStringLiteral("Valor digitado"));
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(QStringLiteral("Valor digitado"));
        if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(0);
        if (auto* date = qobject_cast<TDateEdit*>(w)) date->setText(QStringLiteral("10/04/2020"));
    }
    std::map<std::pair<QString, QString>, QString> told;  // (name, description) -> control
    for (QWidget* w : Controls()) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QString name = Name(w);
        EXPECT_FALSE(name.trimmed().isEmpty());
        QString value;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) value = edit->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) value = memo->toPlainText();
        if (auto* combo = qobject_cast<QComboBox*>(w)) value = combo->currentText();
        if (auto* date = qobject_cast<TDateEdit*>(w)) value = date->text();
        if (!value.isEmpty()) {
            EXPECT_NE(name, value);
        }
        // Two controls read out alike could not be told apart.
        const auto key = std::make_pair(name, Description(w));
        EXPECT_FALSE(told.count(key)) << "read out as " << told[key].toStdString();
        told[key] = w->objectName();
    }
}

TEST_F(KeyboardAccess, EveryRowOfTheTablesNamesAControlOfTheWindowAndSaysWhatItIs) {
    for (int tab = 2; tab <= 7; ++tab)
        for (const FieldBinding& row : form->Binding(tab).send) {
            for (const QWidget* control : row.controls) EXPECT_TRUE(form->isAncestorOf(control));
            EXPECT_FALSE(row.spoken.name.isEmpty() && row.spoken.description.isEmpty())
                << row.controls.first()->objectName().toStdString();
        }
}

struct ExpectedName {
    const char* control;
    const char* name;
    const char* description;  // nullptr: not checked
};

TEST_F(KeyboardAccess, ControlsTakeTheLabelOrQuestionBesideThem) {
    w<QComboBox>("sexo_genero")->setCurrentIndex(2);
    w<QComboBox>("teste_covid_PCR_resultado")->setCurrentIndex(2);
    const ExpectedName rows[] = {
        {"crm", "CRM-UF", nullptr},
        // Its own label, not the title of the group around it.
        {"qualinstituicao", "Instituição", "TRABALHA"},
        {"medicosus", "SUS", "TRABALHA"},
        {"atendido_pelo_sus", "SUS", "PACIENTE FOI ATENDIDO PELO"},
        // Combo boxes by their label and the item chosen, the label alone while none is.
        {"sexo_genero", "SEXO/GÊNERO: Transgênero", nullptr},
        {"paciente_estado_moradia", "ESTADO", "LOCAL DE MORADIA DO PACIENTE"},
        {"teste_covid_PCR_resultado", "Resultado do PCR: Não conhecido", "3. O TESTE PARA COVID19 FOI"},
        {"data_coleta_covid19_sorologia", "Data da coleta da sorologia", "3. O TESTE PARA COVID19 FOI"},
        {"data_coleta_covid19_pcr", "Data da coleta do PCR", "3. O TESTE PARA COVID19 FOI"},
        {"data_ini_sint_grip", "9. DATA DO INÍCIO DO QUADRO INFECCIOSO", nullptr},
        // The answers of a yes/no question carry the question.
        {"paciente_tavore_nao", "Já incluído no registro TAVORE: Não",
         "ESTE PACIENTE JÁ FOI INCLUIDO NO SISTEMA DE REGISTRO DE DOENÇAS NEUROLÓGICAS (TAVORE) DA KELVARINE?"},
        {"Quad_clin_doenca_neuro_inalt_sim", "11. Quadro clínico da doença de base inalterado: Sim",
         "11. O QUADRO CLÍNICO DA DOENÇA NEUROLÓGICA DE BASE (ex. EM/ NMO) SE MANTEVE INALTERADO?"},
        {"Agrav_sint_previos_ou_novos_tip_doenca_base_nao", "12. Agravamento ou sintomas novos típicos da doença de base: Não",
         nullptr},
        {"Sint_novos_nao_tip_doenca_base_sim", "13. Sintomas novos não típicos da doença de base: Sim", nullptr},
        {"Padrao_img_tip_doenca_base_nao", "14. Imagens típicas da doença de base: Não", nullptr},
        {"res_per_infec_imunof_ltcd8", "b) Linfócitos T CD8 (%)", "16. IMUNOFENOTIPAGEM"},
        {"Est_grip_outros", "Outros", "8. O PACIENTE DESENVOLVEU OS SEGUINTES SINTOMAS E CONDIÇÕES"},
        {"Button1", "Enviar dados", nullptr},
    };
    for (const ExpectedName& row : rows) {
        SCOPED_TRACE(row.control);
        QWidget* control = w<QWidget>(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Name(control), QString::fromUtf8(row.name));
        if (row.description) {
            EXPECT_EQ(Description(control), QString::fromUtf8(row.description));
        }
    }
    // The selected item is still there for the reader, as the value.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w<QComboBox>("sexo_genero"))->text(QAccessible::Value),
              QStringLiteral("Transgênero"));
}

// What takes the focus in a date edit is its text part: the reader announces
// that part's name, also on a page that was never shown.
TEST_F(KeyboardAccess, DateFieldsAreAnnouncedByTheirOwnNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"data_coleta_covid19_sorologia", "Data da coleta da sorologia"},
        {"data_coleta_covid19_pcr", "Data da coleta do PCR"},
        {"data_ini_sint_grip", "9. DATA DO INÍCIO DO QUADRO INFECCIOSO"},
    };
    for (const auto& [control, name] : rows) {
        SCOPED_TRACE(control);
        auto* date = w<TDateEdit>(control);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(Name(date->lineEdit()), QString::fromUtf8(name));
        EXPECT_EQ(Name(date->calendarButton()), QStringLiteral("Abrir calendário de ") + QString::fromUtf8(name));
    }
}

struct ChoiceRow {
    const char* combo;
    int tab;
    const char* question;
    const char* item;
};

// The name follows the item however it changes: a person's choice, a load, a clear.
TEST_F(KeyboardAccess, DropDownNameCarriesTheChosenItem) {
    const ChoiceRow rows[] = {
        {"sexo_genero", 2, "SEXO/GÊNERO", "Feminino"},
        {"cor_raca", 2, "COR/ETNIA", "Amarela/asiática "},
        {"paciente_estado_moradia", 2, "ESTADO", "RS"},
        {"paciente_regiao_moradia", 2, "REGIÃO", "Sul"},
        {"teste_covid_sorologia_resultado", 3, "Resultado da sorologia", "Negativo"},
        {"teste_covid_PCR_resultado", 3, "Resultado do PCR", "Positivo"},
    };
    w<QRadioButton>("teste_covid_colhida")->setChecked(true);
    w<QCheckBox>("teste_covid_sorologia")->setChecked(true);
    w<QCheckBox>("teste_covid_PCR")->setChecked(true);
    for (const ChoiceRow& row : rows) {
        SCOPED_TRACE(row.combo);
        auto* combo = w<QComboBox>(row.combo);
        ASSERT_NE(combo, nullptr);
        const QString question = QString::fromUtf8(row.question);
        EXPECT_EQ(Name(combo), question);
        Open(row.tab);
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(PersonChoose(combo, QString::fromUtf8(row.item)));
        EXPECT_EQ(Name(combo), question + QStringLiteral(": ") + QString::fromUtf8(row.item).trimmed());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Value), QString::fromUtf8(row.item));
    }
    // "Cancelar" clears the patient: every drop-down is back to its question alone.
    w<QPushButton>("btnCancelar")->setEnabled(true);  // as a chosen patient leaves it
    modals.enqueue("btn1");
    Open(2);
    PersonClick(w<QPushButton>("btnCancelar"));
    Settle();
    for (const ChoiceRow& row : rows) {
        EXPECT_EQ(Name(w<QComboBox>(row.combo)), QString::fromUtf8(row.question)) << row.combo;
    }
}

// ---- Tab order ----

TEST_F(KeyboardAccess, TabGoesThroughEveryPageInItsOrderAndShiftTabBack) {
    // Every control enabled, and some answers given: a selected button must not
    // keep Tab from the other buttons of its group.
    w<QPushButton>("btnCancelar")->setEnabled(true);
    w<QRadioButton>("atendido_pelo_convenio")->setChecked(true);
    w<QRadioButton>("paciente_tavore_sim")->setChecked(true);
    w<QRadioButton>("teste_covid_colhida")->setChecked(true);
    w<QCheckBox>("teste_covid_sorologia")->setChecked(true);
    w<QCheckBox>("teste_covid_PCR")->setChecked(true);
    w<QRadioButton>("teste_influenzaB")->setChecked(true);
    w<QRadioButton>("usava_dmd_nao")->setChecked(true);
    w<QRadioButton>("Sint_novos_nao_tip_doenca_base_sim")->setChecked(true);
    w<QRadioButton>("Padrao_img_tip_doenca_base_sim")->setChecked(true);


    for (int tab = 1; tab <= 7; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        const QStringList& order = PageTabOrder(tab);
        Open(tab);
        QWidget* first = w<QWidget>(order.first().toLatin1().constData());
        QWidget* last = w<QWidget>(order.last().toLatin1().constData());
        ASSERT_TRUE(first && last);
        EXPECT_EQ(Walk(tab, first, false), order);
        QStringList reversed(order.rbegin(), order.rend());
        EXPECT_EQ(Walk(tab, last, true), reversed);
    }
}

// ---- Arrow keys ----

TEST_F(KeyboardAccess, ArrowKeysAnswerAYesNoQuestion) {
    const std::pair<int, std::pair<const char*, const char*>> pairs[] = {
        {2, {"paciente_tavore_sim", "paciente_tavore_nao"}},
        {4, {"Dmd_mantida_periodo_epid_sim", "Dmd_mantida_periodo_epi_nao"}},
        {5, {"Quad_clin_doenca_neuro_inalt_sim", "Quad_clin_doenca_neuro_inalt_nao"}},
        {6, {"Padrao_img_tip_doenca_base_sim", "Padrao_img_tip_doenca_base_nao"}},
    };
    for (const auto& [tab, buttons] : pairs) {
        SCOPED_TRACE(buttons.first);
        Open(tab);
        auto* sim = w<QRadioButton>(buttons.first);
        auto* nao = w<QRadioButton>(buttons.second);
        ASSERT_TRUE(sim && nao);
        sim->setFocus(Qt::TabFocusReason);
        Settle();
        ASSERT_FALSE(sim->isChecked() || nao->isChecked());
        PersonKey(sim, Qt::Key_Right);
        Settle();
        EXPECT_TRUE(nao->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), nao);
        // At the end of the group the key changes nothing.
        PersonKey(nao, Qt::Key_Down);
        Settle();
        EXPECT_TRUE(nao->isChecked());
        PersonKey(nao, Qt::Key_Left);
        Settle();
        EXPECT_TRUE(sim->isChecked());
        EXPECT_FALSE(nao->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), sim);
    }
}

TEST_F(KeyboardAccess, AnArrowKeyAnswerRunsTheRuleAClickRuns) {
    Open(3);
    auto* colhida = w<QRadioButton>("teste_covid_colhida");
    colhida->setFocus(Qt::TabFocusReason);
    PersonKey(colhida, Qt::Key_Space);
    Settle();
    ASSERT_TRUE(colhida->isChecked());
    w<QCheckBox>("teste_covid_PCR")->setChecked(true);
    PersonKey(colhida, Qt::Key_Down);
    Settle();
    EXPECT_TRUE(w<QRadioButton>("teste_covid_nao_realizadp")->isChecked());
    EXPECT_FALSE(w<QCheckBox>("teste_covid_PCR")->isChecked());
    EXPECT_FALSE(w<QCheckBox>("teste_covid_PCR")->isEnabled());
}

}  // namespace
