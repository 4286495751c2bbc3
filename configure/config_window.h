#pragma once

#include <QDialog>

#include "configure/server_trial.h"
#include "ui/wait.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Configurar servidor": asks for the server's address, user and password,
// tries them on the server and writes the program's settings file.
class ServerConfigWindow : public QDialog {
    Q_OBJECT
public:
    // Starts with the values of the settings file at `settingsPath`, if it can be read.
    explicit ServerConfigWindow(const QString& settingsPath, QWidget* parent = nullptr);

    QLineEdit* endereco = nullptr;
    QLineEdit* usuario = nullptr;
    QLineEdit* senha = nullptr;
    QLineEdit* certificadoCA = nullptr;  // optional: the private authority's PEM file
    QPushButton* btnProcurarCA = nullptr;
    QPushButton* btnTestar = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnFechar = nullptr;
    QLabel* lblResultado = nullptr;  // what the last try or save gave
    QLabel* lblDetalhe = nullptr;    // the technical line of the last try

    // Shortened only by tests.
    int timeoutMs = 30000;
    // The server is asked on a worker thread: the window keeps drawing, takes no
    // input, and past a moment shows the wait window with "Cancelar".
    TRequestWaiter Waiter{this};

    // Both return what they did, as the labels show it.
    TrialResult Testar();
    bool Salvar();  // true when the file was written

private:
    void Show(const QString& message, const QString& technical, bool good);
    bool ConfirmSaveUnconfirmed(const TrialResult& r);
    bool ConfirmPlainHttp(const QString& address);
    void ChooseCAFile();
    QString m_settingsPath;
};
