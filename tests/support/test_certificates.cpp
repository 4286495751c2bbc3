/*
 * Creates test certificates by running the openssl command line in the directory m_dir, and starts
 * an openssl TLS 1.0 server for tests. Make() first builds two self-signed authorities and one
 * server key, then a signing request per certificate. It signs valid and wrongname with ca and
 * unknown with otherca, and it issues expired through the ca command with a date range in the
 * past. Run and Write store the failure in m_error and return false, so Make stops at the first
 * failed step. certificate() maps each Kind to its file, and StartTls10Peer serves the Valid
 * certificate with key().
 */
#include "test_certificates.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

namespace {
// Holds both the loopback address and localhost, so a client that reaches the server by either
// name matches; the valid, unknown and expired requests carry it.
const QString kAddress = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
}

// On a timeout after 60 seconds, a crash or a nonzero exit code, the command line and its output
// go into m_error.
bool TestCertificates::Run(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    // Merged channels put openssl's error text, which it writes to stderr, into the readAll()
    // below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// Succeeds only when every byte is written; an empty text counts as written, which is how
// index.txt is created empty.
bool TestCertificates::Write(const QString& name, const QByteArray& text) {
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) return true;
    m_error = f.errorString();
    return false;
}

QString TestCertificates::certificate(Kind kind) const {
    switch (kind) {
    case Valid: return file(QStringLiteral("valid.pem"));
    case UnknownAuthority: return file(QStringLiteral("unknown.pem"));
    case WrongName: return file(QStringLiteral("wrongname.pem"));
    case Expired: return file(QStringLiteral("expired.pem"));
    }
    // Reached only with a value outside the four enumerators.
    return {};
}

bool TestCertificates::Make() {
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return false;
    }
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // A self-signed authority, valid for two days, with its key left unencrypted (-nodes) in
    // name.key so later steps can sign without a passphrase.
    auto authority = [&](const QString& name, const QString& subject) {
        return Run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                               name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
                               QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    };
    // A signing request per name, so the extension travels with it.
    auto request = [&](const QString& name, const QString& altName) {
        return Run(QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"),
                               QStringLiteral("server.key"), QStringLiteral("-out"), name + QStringLiteral(".csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=registro de teste"),
                               QStringLiteral("-addext"), altName});
    };
    // -copy_extensions copy carries the subjectAltName from the request into the certificate;
    // -CAcreateserial creates the authority's serial file on first use.
    auto sign = [&](const QString& name, const QString& ca) {
        return Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                    QStringLiteral("-CA"), ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                    ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-copy_extensions"), QStringLiteral("copy"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem")});
    };
    // Two unrelated authorities: a certificate signed by otherca cannot be verified by a client
    // that trusts only ca.
    if (!authority(QStringLiteral("ca"), QStringLiteral("/CN=Autoridade de teste do registro")) ||
        !authority(QStringLiteral("otherca"), QStringLiteral("/CN=Autoridade desconhecida")))
        return false;
    // One key is shared by all four server certificates, so key() serves for each of them.
    if (!Run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-out"), QStringLiteral("server.key")}))
        return false;
    // The return value is ignored; a failure here leaves the key usable for the steps that follow.
    QFile::setPermissions(key(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // expired gets only its request here; the ca command below signs it.
    if (!request(QStringLiteral("valid"), kAddress) || !sign(QStringLiteral("valid"), QStringLiteral("ca")) ||
        !request(QStringLiteral("unknown"), kAddress) || !sign(QStringLiteral("unknown"), QStringLiteral("otherca")) ||
        !request(QStringLiteral("wrongname"), QStringLiteral("subjectAltName=DNS:outro.exemplo.org.br")) ||
        !sign(QStringLiteral("wrongname"), QStringLiteral("ca")) || !request(QStringLiteral("expired"), kAddress))
        return false;
    // x509 cannot date a certificate in the past; the ca command can.
    if (!Write(QStringLiteral("index.txt"), {}) || !Write(QStringLiteral("serial"), "1000\n") ||
        !Write(QStringLiteral("ca.cnf"), "[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\n"
                                         "serial = serial\ndefault_md = sha256\npolicy = p\n"
                                         "copy_extensions = copy\nunique_subject = no\n[p]\ncommonName = supplied\n"))
        return false;
    // The start and end dates both lie in the past, so expired.pem is already expired when it is
    // made; index.txt and serial are the database that ca.cnf names.
    return Run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                QStringLiteral("-cert"), QStringLiteral("ca.pem"), QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
                QStringLiteral("-in"), QStringLiteral("expired.csr"), QStringLiteral("-out"),
                QStringLiteral("expired.pem"), QStringLiteral("-notext"), QStringLiteral("-startdate"),
                QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"), QStringLiteral("20200201000000Z")});
}

// Returns the port the server listens on, or 0 with `why` holding the reason; `unsupported` tells
// whether the failure looks like openssl lacking TLS 1.0 rather than a real fault.
int StartTls10Peer(QProcess& peer, const TestCertificates& certificates, QString& why, bool& unsupported) {
    unsupported = false;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    // Its standard input stays open: at the end of it the command would stop serving.
    peer.start(QStringLiteral("openssl"),
               {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                QStringLiteral("-tls1"), QStringLiteral("-cipher"), QStringLiteral("DEFAULT@SECLEVEL=0"),
                QStringLiteral("-cert"), certificates.certificate(TestCertificates::Valid), QStringLiteral("-key"),
                certificates.key()});
    if (!peer.waitForStarted(10000)) {
        why = QStringLiteral("openssl s_server did not start");
        return 0;
    }
    QString seen;
    // Port 0 lets the system choose, so the actual port is read from the ACCEPT line that s_server
    // prints once it listens.
    const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer deadline(20000);
    // The output is gathered in 500 ms steps for up to 20 seconds, because the ACCEPT line may
    // arrive split across reads.
    while (peer.state() == QProcess::Running && !deadline.hasExpired()) {
        peer.waitForReadyRead(500);
        seen += QString::fromLocal8Bit(peer.readAll());
        const auto m = accept.match(seen);
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    seen += QString::fromLocal8Bit(peer.readAll());
    why = seen;
    // A guess from words in the output: the option was rejected, or no protocol remains at this
    // security level.
    unsupported = seen.contains(QLatin1String("tls1"), Qt::CaseInsensitive) ||
                  seen.contains(QLatin1String("unknown option"), Qt::CaseInsensitive) ||
                  seen.contains(QLatin1String("no protocols"), Qt::CaseInsensitive);
    return 0;
}
