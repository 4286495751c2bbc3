#pragma once
// Shared by the send, load and clear tests: a window fixture that presses
// "Enviar dados" and a picture of every answer and enabled state; the filler
// that answers every question of tabs 2 to 7 comes with it.
#include <QAbstractButton>
#include <QDate>
#include <QMap>
#include <QPlainTextEdit>
#include <QSet>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ui/messagebox.h"
#include "tests/support/questionnaire.h"
#include "checks/dates.h"
#include "tests/window/window_fixture.h"
#include "window/binding.h"
#include "window/widgets.h"

// Every named control's enabled state and value: what a user can see of the answers.
using WindowPicture = QMap<QString, QString>;

inline WindowPicture Picture(const QWidget* root) {
    WindowPicture p;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        QString value;
        if (auto* date = qobject_cast<TDateEdit*>(w))
            value = date->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            value = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            value = button->isCheckable() ? QString::number(button->isChecked()) : QString();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            value = QString::number(combo->currentIndex());
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            value = memo->toPlainText();
        else
            continue;
        p.insert(name, (w->isEnabled() ? QStringLiteral("on|") : QStringLiteral("off|")) + value);
    }
    return p;
}

// The controls whose entries differ, one per line ("" when the pictures agree).
inline std::string Differences(const WindowPicture& a, const WindowPicture& b, const QSet<QString>& ignore = {}) {
    std::ostringstream out;
    QSet<QString> names;
    for (const QString& n : a.keys()) names.insert(n);
    for (const QString& n : b.keys()) names.insert(n);
    for (const QString& n : names) {
        if (ignore.contains(n) || a.value(n) == b.value(n)) continue;
        out << n.toStdString() << ": [" << a.value(n).toStdString() << "] vs [" << b.value(n).toStdString()
            << "]\n";
    }
    return out.str();
}

// A member-ordered reading of a JSON text (the order is part of the form).
inline nlohmann::ordered_json ParseOrdered(const std::string& text) { return nlohmann::ordered_json::parse(text); }
inline nlohmann::ordered_json ParseOrdered(const QString& text) { return ParseOrdered(text.toStdString()); }

inline std::vector<std::string> MemberNames(const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
}

inline std::vector<std::string> Covid19MemberNames() {
    std::vector<std::string> names;
    for (const auto& f : TCovid19::Fields()) names.emplace_back(f.jsonName);
    return names;
}

// A started window with consent; presses "Enviar dados" as the user does, on its tab.
class RoadFixture : public WindowFixture {
protected:
    static constexpr const char* kCpf = "123.456.789-09";

    QPlainTextEdit* Memo1() const { return w<QPlainTextEdit>("Memo1"); }

    // The state the CPF check leaves for a chosen patient.
    void Identify(const QString& crm, const QString& cpf, const QString& id = {}) {
        w<QLineEdit>("crm")->setText(crm);
        w<QLineEdit>("paciente_cpf")->setText(cpf);
        w<QLineEdit>("paciente_cpf")->setEnabled(false);
        w<QPushButton>("btnCancelar")->setEnabled(true);
        w<QLineEdit>("ID")->setText(id);
    }

    // A message window that closed may leave the main window inactive on the
    // offscreen platform; a user's next click activates it again.
    void Activate() {
        QApplication::setActiveWindow(form.get());
        Settle();
    }

    void PressSend() {
        Activate();
        form->TabControl1->setCurrentIndex(6);
        Settle();
        PersonClick(w<QPushButton>("Button1"));
    }

    std::vector<ModalSeen> Errors() const {
        std::vector<ModalSeen> e;
        for (const ModalSeen& s : modals.seen())
            if (s.kind == QLatin1String("error")) e.push_back(s);
        return e;
    }

    // After a completed send: cleared, the identification tab, the CPF open and focused.
    void ExpectReadyForTheNextPatient(const QString& crm) {
        EXPECT_EQ(form->TabControl1->currentIndex(), 1);
        EXPECT_EQ(w<QLineEdit>("ID")->text(), QString());
        EXPECT_EQ(w<QLineEdit>("paciente_cpf")->text(), QString());
        EXPECT_EQ(w<QLineEdit>("nome_paciente")->text(), QString());
        EXPECT_TRUE(w<QLineEdit>("paciente_cpf")->isEnabled());
        EXPECT_FALSE(w<QPushButton>("btnCancelar")->isEnabled());
        EXPECT_EQ(w<QLineEdit>("crm")->text(), crm);
        EXPECT_TRUE(w<QCheckBox>("termo_aceite")->isChecked());
        EXPECT_EQ(form->PacienteHeld(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return Focused() == w<QLineEdit>("paciente_cpf"); }));
    }
};
