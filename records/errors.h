#pragma once

#include <QString>
#include <stdexcept>

// Every error the program raises carries a UTF-16 message for the error box;
// what() holds the same text in UTF-8.
class EVaskarolError : public std::runtime_error {
public:
    explicit EVaskarolError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    virtual ~EVaskarolError() = default;
    QString message() const { return m_message; }
    // A sentence for the person ahead of the message: what happened and what to do. Empty: none.
    virtual QString advice() const { return {}; }

private:
    QString m_message;
};

// A text that is not a JSON object where a record was expected.
class EConversionError : public EVaskarolError {
public:
    explicit EConversionError(const QString& message = QStringLiteral("The input value is not a valid Object"))
        : EVaskarolError(message) {}
};
