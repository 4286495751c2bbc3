#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The program's one message window: a wrapped text, a caption and two buttons.
// Result 1 for btn1, 2 for btn2 or any other way of closing it.
class TfrmMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMessageBox(QWidget* owner = nullptr);
    ~TfrmMessageBox() override;

    QLabel* lblMensagem;
    QPushButton* btn1;
    QPushButton* btn2;

    void btn1Click();
    void btn2Click();

protected:
    void reject() override;  // Escape and other closes give 2
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The message window created last (null once that window is gone).
extern TfrmMessageBox* frmMessageBox;

// Shows a new modal message window; returns 1 for the first button, 2 for the
// second or any other way of closing it. An empty caption hides its button.
int ApplicationShowMessage(const QString& aMsg, const QString& aTitulo,
                           const QString& aCaptionBotao1, const QString& aCaptionBotao2);
