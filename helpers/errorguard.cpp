/*
 * Turns any exception from a window handler into a modal critical box: an EVaskarolError gives its
 * message, a std::exception gives its what() read as UTF-8, and anything else gives a fixed
 * Portuguese text.
 */
#include "helpers/libcovid19.h"

#include "records/errors.h"

#include <QMessageBox>

#include <exception>

namespace {
const QString kApplicationTitle = QStringLiteral("Vaskarol KLV COVID-19");
const QString kUnknownError = QStringLiteral("Ocorreu um erro inesperado");
}  // namespace

QString ErrorBoxText(const QString& message) {
    // "Erro" becomes "Erro."; a message ending in '.', '!' or ')' has a code not above '.' and is
    // kept as it is; an empty one stays empty.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void RunGuarded(QWidget* parent, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const EVaskarolError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = kUnknownError;
    }
    // Shown outside the catch blocks; nothing may leave this function, not even
    // a failure while showing the box.
    try {
        QMessageBox box(QMessageBox::Critical, kApplicationTitle, ErrorBoxText(message), QMessageBox::Ok,
                        parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } catch (...) {
    }
}
