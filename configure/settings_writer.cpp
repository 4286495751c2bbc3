/*
 * Writes the settings file in three stages: creates private folders, builds the new bytes with
 * QSettings in a temporary copy, then replaces the file through mkstemp, fchmod, fsync and rename.
 * The folder is synced last, after the rename. Each failing stage returns a Portuguese sentence
 * through Failure; an empty text means the file was written.
 */
#include "configure/settings_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Failure(const QString& path, const QString& why) {
    return QStringLiteral("Não foi possível gravar %1: %2.").arg(QDir::toNativeSeparators(path), why);
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// mkdir -p with mode 0700 for each level it creates: the folder holds a password.
bool MakePrivateDirs(const QString& dir) {
    // cleanPath drops trailing slashes and "..". The loop calls mkdir for each prefix ending
    // before a '/', then for the whole path: "/home/u/.config/V" tries "/home", "/home/u", and so
    // on. Folders that already exist keep their mode.
    const QByteArray d = QFile::encodeName(QDir::cleanPath(dir));
    for (qsizetype pos = 1; pos <= d.size(); ++pos) {
        if (pos < d.size() && d[pos] != '/') continue;
        const QByteArray level = d.left(pos);
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    // EEXIST is also returned for a file, so the last level must be confirmed as a folder.
    return ::stat(d.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's new bytes, formatted by QSettings itself so the program reads back
// exactly what was written. It is staged in a private temporary folder.
QByteArray NewContents(const QString& path, const QString& baseUrl, const QString& user,
                       const QString& password, const QString& caFile, QString& error) {
    QTemporaryDir stage;
    if (!stage.isValid()) {
        error = stage.errorString();
        return {};
    }
    const QString staged = stage.filePath(QStringLiteral("settings.ini"));
    // Copying the current file keeps its other keys. With no file yet, the staged copy starts
    // empty.
    if (QFileInfo(path).isFile() && !QFile::copy(path, staged)) {
        error = QStringLiteral("o arquivo atual não pode ser lido");
        return {};
    }
    {
        QSettings ini(staged, QSettings::IniFormat);
        ini.setValue(QStringLiteral("ServerBaseURL"), baseUrl);
        ini.setValue(QStringLiteral("ServerUserName"), user);
        ini.setValue(QStringLiteral("ServerPassword"), password);
        if (caFile.isEmpty())
            ini.remove(QStringLiteral("ServerCACertificate"));
        else
            ini.setValue(QStringLiteral("ServerCACertificate"), caFile);
        ini.sync();
        // An existing file that QSettings cannot parse stops the save rather than being
        // overwritten.
        if (ini.status() != QSettings::NoError) {
            error = QStringLiteral("o arquivo atual não é um arquivo INI válido");
            return {};
        }
    }
    QFile f(staged);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return {};
    }
    return f.readAll();
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Partial writes advance the offset. EINTR is retried, while a zero result or any other
        // error fails.
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

QString WriteServerSettings(const QString& path, const QString& baseUrl, const QString& user,
                            const QString& password, const QString& caFile) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!MakePrivateDirs(dir)) return Failure(path, ErrnoText());

    QString error;
    const QByteArray contents = NewContents(path, baseUrl, user, password, caFile, error);
    if (!error.isEmpty()) return Failure(path, error);

    // mkstemp creates the file with mode 0600, so the password is never open to
    // others, not even for a moment; rename puts it in place whole.
    QByteArray temp = QFile::encodeName(dir) + "/.KLV-COVID19.ini.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Failure(path, ErrnoText());
    bool ok = WriteAll(fd, contents) && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        // The write error when the writes failed, otherwise the rename's. The temporary file is
        // then removed, so no partial copy is left.
        const int err = ok ? errno : savedErrno;
        ::unlink(temp.constData());
        errno = err;
        return Failure(path, ErrnoText());
    }
    // The new name is durable once its folder is.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    // Failing to sync the folder is not reported, because the file is already in place.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}
