/*
 * Turns errors from window handlers into a single modal error box. RunGuarded runs the handler and
 * keeps the message, plus advice for the application's own error type, from whatever it threw. It
 * then passes both to ShowErrorBox, whose text gets ErrorBoxText's full stop.
 */
#include "ui/error_guard.h"

#include "records/errors.h"

#include <QMessageBox>

#include <exception>

namespace {
const QString kApplicationTitle = QStringLiteral("Vaskarol KLV COVID-19");
const QString kUnknownError = QStringLiteral("Ocorreu um erro inesperado");
}  // namespace

QString ErrorBoxText(const QString& message) {
    // Example: "Falhou" ends in 'u', above '.', so it becomes "Falhou."; "Falhou." and "(x)" stay
    // as they are, since '.' and ')' are not above '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorBox(QWidget* parent, const QString& advice, const QString& message) {
    QString text = ErrorBoxText(message);
    if (!advice.isEmpty()) text = advice + QStringLiteral("\n\n") + text;
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok, parent);
    // Plain text, so a message containing markup is drawn as typed, not read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void RunGuarded(QWidget* parent, const std::function<void()>& handler) {
    QString message;
    QString advice;
    try {
        handler();
        return;
    } catch (const EVaskarolError& e) {
        // Only the application's own error type brings advice, which is drawn above the message.
        message = e.message();
        advice = e.advice();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = kUnknownError;
    }
    // Shown outside the catch blocks; nothing may leave this function, not even
    // a failure while showing the box.
    try {
        ShowErrorBox(parent, advice, message);
    } catch (...) {
    }
}
