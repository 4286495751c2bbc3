/*
 * Reads the server settings from an INI file into a ServerSettings value and stops at the first
 * problem. The checks run in order: the path must be a regular file, readable, and parseable by
 * QSettings. A password is accepted only if group and others hold no permission bits, and
 * ServerBaseURL must be non-empty and free of user info. Each failure sets problem to a message
 * and problemKind to its kind, then returns with the server fields unset. TRESTSet copies problem
 * into the REST client, which then refuses every request.
 */
#include "client/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

namespace {

// An unquoted value with a comma is read by QSettings as a list; the text was one value.
QString textValue(const QSettings& ini, const QString& key) {
    const QVariant v = ini.value(key);
    // An unquoted "a,b" comes back as the list ["a","b"] and is joined back into "a,b".
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
    return v.toString();
}

}  // namespace

QString SettingsFilePath() {
    // The generic config directory, such as ~/.config on Linux, followed by a fixed relative path.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vaskarol/KLV-COVID19.ini");
}

ServerSettings LoadServerSettings() { return LoadServerSettings(SettingsFilePath()); }

ServerSettings LoadServerSettings(const QString& filePath) {
    ServerSettings s;
    s.filePath = filePath;
    const QString shown = QDir::toNativeSeparators(filePath);

    struct stat st {};
    // stat is used here because its st_mode is needed later for the permission check; S_ISREG
    // rejects directories and other non-regular entries.
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        s.problem = QStringLiteral("the settings file %1 does not exist; it must set ServerBaseURL").arg(shown);
        s.problemKind = TSettingsProblem::Missing;
        return s;
    }
    if (!QFileInfo(filePath).isReadable()) {
        s.problem = QStringLiteral("the settings file %1 cannot be read").arg(shown);
        s.problemKind = TSettingsProblem::Unreadable;
        return s;
    }

    QSettings ini(filePath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        s.problem = QStringLiteral("the settings file %1 cannot be read as an INI file").arg(shown);
        s.problemKind = TSettingsProblem::NotIni;
        return s;
    }

    // The password is read first because the permission check applies only when one is set.
    const QString password = textValue(ini, QStringLiteral("ServerPassword"));
    // As with ssh keys: a password others can read, or a file others can change
    // to send that password elsewhere, is not used.
    if (!password.isEmpty() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        s.problem = QStringLiteral("the settings file %1 holds a password and is open to group or others; "
                                   "run chmod 600 %1")
                        .arg(shown);
        s.problemKind = TSettingsProblem::OpenToOthers;
        return s;
    }

    QString base = textValue(ini, QStringLiteral("ServerBaseURL")).trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    if (base.isEmpty()) {
        s.problem = QStringLiteral("the settings file %1 does not set ServerBaseURL").arg(shown);
        s.problemKind = TSettingsProblem::NoBaseURL;
        return s;
    }

    // Not named in the message: the address would show the password it holds.
    if (!QUrl(base).userInfo().isEmpty()) {
        // The same check runs in Execute; doing it here reports the problem before any request is
        // made.
        s.problem = QStringLiteral("the settings file %1 gives ServerBaseURL with a user name or password in it "
                                   "(user:password@); they belong in ServerUserName and ServerPassword")
                        .arg(shown);
        s.problemKind = TSettingsProblem::UserInfoInAddress;
        return s;
    }

    s.ServerBaseURL = base;
    // Only the address and CA path are trimmed; user name and password keep any spaces they
    // contain.
    s.ServerCACertificate = textValue(ini, QStringLiteral("ServerCACertificate")).trimmed();
    s.ServerUserName = textValue(ini, QStringLiteral("ServerUserName"));
    s.ServerPassword = password;
    return s;
}
