#pragma once

#include <QString>
#include <QTemporaryDir>

// Certificates made at test time with the openssl command: a private authority,
// a second authority nobody trusts, and server certificates for 127.0.0.1 that
// are valid, signed by the unknown authority, made for another name, or expired.
// All share one private key (mode 0600).
class TestCertificates {
public:
    enum Kind { Valid, UnknownAuthority, WrongName, Expired };

    // Makes them all; false (with error() saying why) when openssl failed.
    bool Make();
    QString error() const { return m_error; }

    QString authority() const { return file(QStringLiteral("ca.pem")); }  // the private authority (PEM)
    QString key() const { return file(QStringLiteral("server.key")); }
    QString certificate(Kind kind) const;
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    bool Run(const QStringList& args);
    bool Write(const QString& name, const QByteArray& text);
    QTemporaryDir m_dir;
    QString m_error;
};

class QProcess;

// Starts `openssl s_server` on a loopback port offering TLS 1.0 alone, with the
// valid certificate. Returns its port, or 0 with `why` set (`unsupported` true when
// this OpenSSL cannot offer TLS 1.0 at all, so a test may skip).
int StartTls10Peer(QProcess& peer, const TestCertificates& certificates, QString& why, bool& unsupported);
