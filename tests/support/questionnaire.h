#pragma once
// Answers the questionnaire through its controls: every question of tabs 2 to 7,
// in the send order, so that each rule acts as it would for a person going down
// the page. The tests, the benchmarks and the screenshot driver differ only in
// the answers they give, which `Answers` holds.
#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QString>
#include <functional>

#include "checks/dates.h"
#include "window/binding.h"
#include "window/form.h"
#include "window/widgets.h"

// The physician's fields and the patient's key are the user's to type.
inline const QSet<QString>& IdentityControls() {
    static const QSet<QString> names = {"ID",          "crm",        "medico",     "medicoemail",     "medicotelefone",
                                        "medicosus",   "medicoconv", "medicopart", "qualinstituicao", "paciente_cpf"};
    return names;
}

// The answers, each chosen from the running number `n` of the question. The
// defaults: every box ticked, the last button of each radio group, texts with
// characters the JSON form must escape.
struct Answers {
    // Whether a box is ticked; "Assintomático" never is (it would empty the symptoms).
    std::function<bool(int n)> tick = [](int) { return true; };
    // Which of a radio group's `buttons` is chosen.
    std::function<int(int n, int buttons)> radio = [](int, int buttons) { return buttons - 1; };
    std::function<QString(int n)> memo = [](int n) {
        return QStringLiteral("linha %1 \"ação\"\nsegunda/linha \\ fim").arg(n);
    };
    std::function<QDate(int n)> date = [](int n) { return QDate(2020, 4, n % 28 + 1); };
    // A line's text; the dates and the duration read as such by default.
    std::function<QString(const QString& name, int n)> text = [](const QString& name, int n) {
        if (name == QLatin1String("datanascimento")) return QStringLiteral("07/02/1990");
        if (name == QLatin1String("data_inicio_doenca_neuro")) return QStringLiteral("03/2019");
        if (name == QLatin1String("Tempo_duracao_covid19")) return QString::number(n);
        return QStringLiteral("r%1 ç\"/\\").arg(n);
    };
    bool identity = false;     // also the IdentityControls()
    bool enabledOnly = false;  // leaves a disabled line alone, as a person must
};

inline void AnswerTheQuestionnaire(TForm_KLV_Covid19& form, const Answers& answers = {}) {
    int n = 0;
    for (int tab = 2; tab <= 7; ++tab) {
        for (const FieldBinding& b : form.Binding(tab).send) {
            const QString name = b.controls.first()->objectName();
            if (!answers.identity && IdentityControls().contains(name)) continue;
            ++n;
            switch (b.kind) {
            case BindKind::Check:
                if (name != QLatin1String("est_grip_assintomatico") && answers.tick(n))
                    form.findChild<QAbstractButton*>(name)->setChecked(true);
                break;
            case BindKind::Radio:
                qobject_cast<QRadioButton*>(b.controls[answers.radio(n, int(b.controls.size()))])->setChecked(true);
                break;
            case BindKind::Combo: {
                auto* combo = form.findChild<QComboBox*>(name);
                combo->setCurrentIndex(n % combo->count());
                break;
            }
            case BindKind::Memo:
                form.findChild<QPlainTextEdit*>(name)->setPlainText(answers.memo(n));
                break;
            case BindKind::DateEdit:
                form.findChild<TDateEdit*>(name)->setText(answers.date(n).toString(ShortDateFormat()));
                break;
            case BindKind::Edit: {
                auto* edit = form.findChild<QLineEdit*>(name);
                if (!answers.enabledOnly || edit->isEnabled()) edit->setText(answers.text(name, n));
                break;
            }
            }
        }
    }
}
