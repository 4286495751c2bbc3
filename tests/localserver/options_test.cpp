// Command line, password sources, and the program itself.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>
#include <sstream>

#include "localserver/auth.h"
#include "localserver/database.h"
#include "localserver/options.h"
#include "vk_version.h"
#include "records/covid19_sistema.h"
#include "client/exchange.h"
#include "tests/support/test_certificates.h"

namespace {

// Thin wrapper so each test can pass a brace list; any UsageError escapes and fails the test, so
// it is only used on arguments expected to parse.
CommandLine parse(std::vector<std::string> args) { return ParseCommandLine(args); }

// Returns the message of the UsageError that ParseCommandLine throws, or an empty string when the
// arguments are accepted. Every row below names a non-empty text to look for, so an accepted row
// finds nothing in the empty string and fails. Other exception types are not caught.
std::string usageError(std::vector<std::string> args) {
    try {
        ParseCommandLine(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

// One call sets every option at once, mixing the "--port=8080" and "--port 8080" spellings.
// Parsing only records the password file's path; the password itself is read later by
// LoadPassword, so it stays empty here.
TEST(CommandLineTest, ReadsEveryOption) {
    auto cl = parse({"--listen", "::1", "--port=8080", "--db", "/tmp/x.sqlite", "--user", "ana", "--password-file",
                     "/tmp/pw", "--valor", "2.0.0", "--block", "--seed-demo"});
    EXPECT_EQ(cl.server.listenAddress, "::1");
    EXPECT_EQ(cl.server.port, 8080);
    EXPECT_EQ(cl.server.dbPath, "/tmp/x.sqlite");
    EXPECT_EQ(cl.server.user, "ana");
    EXPECT_EQ(cl.passwordFile, "/tmp/pw");
    EXPECT_EQ(cl.server.valor, "2.0.0");
    EXPECT_TRUE(cl.server.block);
    EXPECT_TRUE(cl.server.seedDemo);
    EXPECT_TRUE(cl.server.password.empty());

    // With no arguments the server listens on IPv4 loopback, takes port 0 (the real port is
    // announced at start, see ProgramTest), and reports the build's VK_VERSION.
    auto defaults = parse({});
    EXPECT_EQ(defaults.server.listenAddress, "127.0.0.1");
    EXPECT_EQ(defaults.server.port, 0);
    EXPECT_EQ(defaults.server.valor, VK_VERSION);
    EXPECT_FALSE(defaults.server.block);
    EXPECT_TRUE(parse({"--help"}).help);
}

// Each refused argument list must produce a message naming the option or form the operator has to
// change. For example, 70000 is above the highest TCP port, 2021-02-30 is not a real day, and
// demo-data refuses both 0 and 10000001 while 100000 is read below.
TEST(CommandLineTest, RefusesBadOptionsWithAMessage) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* mentions;
    };
    const Row rows[] = {
        {"unknown option", {"--verbose"}, "--verbose"},
        {"port out of range", {"--port", "70000"}, "--port"},
        {"port not a number", {"--port", "80a"}, "--port"},
        {"negative port", {"--port", "-1"}, "--port"},
        {"missing value", {"--db"}, "--db"},
        {"value on a switch", {"--block=yes"}, "--block"},
        {"password on the command line", {"--password", "segredo"}, "--password-file"},
        {"colon in the user", {"--user", "a:b"}, "colon"},
        {"unknown command", {"restore", "x"}, "restore"},
        {"account without a verb", {"account"}, "add, passwd, remove or list"},
        {"account add without a user", {"account", "add", "123-SP"}, "account add CRM USER"},
        {"account with a colon", {"account", "add", "123-SP", "a:b"}, "colon"},
        {"account with an empty CRM", {"account", "add", "", "ana"}, "CRM"},
        {"researcher with a CRM", {"account", "add", "--researcher", "123-SP", "ana"}, "account add --researcher USER"},
        {"researcher on another command", {"--researcher", "account", "list"}, "--researcher"},
        {"backup without a file", {"backup"}, "backup FILE"},
        {"export without a format", {"export"}, "--format"},
        {"export in another format", {"export", "--format", "xlsx"}, "xlsx"},
        {"since not a day", {"export", "--format", "csv", "--since", "2021-02-30"}, "--since"},
        {"since without export", {"--since", "2021-02-03"}, "export"},
        {"deidentify without export", {"--deidentify", "backup", "x"}, "export"},
        {"output without export", {"--output", "x.csv"}, "export"},
        {"output without a name", {"export", "--format", "csv", "--output="}, "--output"},
        {"demo-data without a number", {"demo-data"}, "demo-data N"},
        {"demo-data of none", {"demo-data", "0"}, "from 1"},
        {"demo-data not a number", {"demo-data", "mil"}, "mil"},
        {"demo-data beyond the limit", {"demo-data", "10000001"}, "10000001"},
        {"certificate without its key", {"--tls-cert", "c.pem"}, "--tls-key"},
        {"key without its certificate", {"--tls-key", "k.pem"}, "--tls-cert"},
        {"TLS and plain HTTP at once", {"--tls-cert", "c.pem", "--tls-key", "k.pem", "--plain-http"}, "--plain-http"},
        {"no threads", {"--threads", "0"}, "--threads"},
        {"negative limit", {"--max-unauthenticated", "-5"}, "--max-unauthenticated"},
        {"limit not a number", {"--header-timeout", "10s"}, "--header-timeout"},
        {"limit beyond reason", {"--auth-queue", "99999999999"}, "--auth-queue"},
        {"proxy not an address", {"--trusted-proxy", "proxy.example"}, "--trusted-proxy"},
    };
    // Names the row so a failure says which argument list broke.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string message = usageError(row.args);
        EXPECT_NE(message.find(row.mentions), std::string::npos) << message;
        // The one row that passes a password on the command line must not have it echoed back in
        // its message.
        EXPECT_EQ(message.find("segredo"), std::string::npos);
    }
}

// A pointer to a member lets one loop check every numeric limit; each option must take both the
// "--opt 7" and "--opt=12" spellings.
TEST(CommandLineTest, ReadsTheServersLimits) {
    struct Row {
        const char* option;
        unsigned LocalServerOptions::*field;
    };
    const Row rows[] = {
        {"--threads", &LocalServerOptions::threads},
        {"--header-timeout", &LocalServerOptions::headerTimeoutSeconds},
        {"--max-connections", &LocalServerOptions::maxConnections},
        {"--max-per-address", &LocalServerOptions::maxConnectionsPerAddress},
        {"--max-unauthenticated", &LocalServerOptions::maxUnauthenticated},
        {"--max-unauthenticated-per-address", &LocalServerOptions::maxUnauthenticatedPerAddress},
        {"--auth-threads", &LocalServerOptions::authThreads},
        {"--auth-queue", &LocalServerOptions::authQueue},
        {"--failed-logins-per-user", &LocalServerOptions::freeFailedLoginsPerUser},
        {"--failed-logins-per-address", &LocalServerOptions::freeFailedLoginsPerAddress},
        {"--foreign-lookups-per-hour", &LocalServerOptions::foreignLookupsPerHour},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        // The ".*" applies the row's member pointer to the parsed options.
        EXPECT_EQ(parse({row.option, "7"}).server.*row.field, 7u);
        EXPECT_EQ(parse({std::string(row.option) + "=12"}).server.*row.field, 12u);
    }
    EXPECT_EQ(parse({"--trusted-proxy", "::1"}).server.trustedProxy, "::1");
    // Zero means the count is decided at start, and DefaultServerThreads never gives fewer than
    // two.
    EXPECT_EQ(parse({}).server.threads, 0u) << "chosen by the cores at start";
    EXPECT_GE(DefaultServerThreads(), 2u);
}

// Global options such as --db may come before the command word and still apply; --researcher after
// "add" sets the flag and leaves only the user as an operand.
TEST(CommandLineTest, ReadsTheOperatorsCommands) {
    auto add = parse({"--db", "/tmp/r.sqlite", "account", "add", "123-SP", "ana"});
    EXPECT_EQ(add.command, Command::AccountAdd);
    EXPECT_EQ(add.operands, (std::vector<std::string>{"123-SP", "ana"}));
    EXPECT_EQ(add.server.dbPath, "/tmp/r.sqlite");
    EXPECT_FALSE(add.researcher);
    auto researcher = parse({"account", "add", "--researcher", "pesquisa"});
    EXPECT_EQ(researcher.command, Command::AccountAdd);
    EXPECT_TRUE(researcher.researcher);
    EXPECT_EQ(researcher.operands, std::vector<std::string>{"pesquisa"});
    EXPECT_EQ(parse({"account", "remove", "ana"}).command, Command::AccountRemove);
    EXPECT_EQ(parse({"account", "list"}).command, Command::AccountList);
    EXPECT_EQ(parse({"backup", "/tmp/copia.sqlite"}).operands, std::vector<std::string>{"/tmp/copia.sqlite"});
    // The 29 February 2020 leap day is accepted, and an export left without --deidentify and
    // --output is whole and goes to standard output.
    auto ex = parse({"export", "--since=2020-02-29", "--format", "jsonl"});
    EXPECT_EQ(ex.command, Command::Export);
    EXPECT_EQ(ex.exportFormat, ExportFormat::Jsonl);
    EXPECT_EQ(ex.since, "2020-02-29");
    EXPECT_EQ(ex.exportFields, ExportFields::Whole);
    EXPECT_EQ(ex.output, "");
    auto research = parse({"export", "--format", "csv", "--deidentify", "--output", "/tmp/pesquisa.csv"});
    EXPECT_EQ(research.exportFields, ExportFields::Deidentified);
    EXPECT_EQ(research.output, "/tmp/pesquisa.csv");
    auto demo = parse({"demo-data", "100000"});
    EXPECT_EQ(demo.command, Command::DemoData);
    EXPECT_EQ(demo.demoCount, 100000);
    EXPECT_EQ(parse({}).command, Command::Serve);
    EXPECT_TRUE(parse({"--version"}).version);

    // Only the first line counts: its CR LF is stripped and inner spaces are kept. An empty first
    // line is refused rather than taken as an empty password.
    std::istringstream typed("s3nha com espaço\r\nresto\n");
    EXPECT_EQ(ReadNewPassword(typed), "s3nha com espaço");
    std::istringstream nothing("\n");
    EXPECT_THROW(ReadNewPassword(nothing), UsageError);
}

TEST(PasswordTest, ComesFromAPrivateFileOrTheEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("senha").toStdString();
    // The file is rewritten and then chmod'ed, so its mode is exactly the one given whatever the
    // umask was at creation.
    auto write = [&](const char* content, mode_t mode) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    };
    // Returns LoadPassword's refusal message, or an empty string when it accepted; the find checks
    // below then fail on an accepted file.
    auto error = [&](const char* env) -> std::string {
        try {
            LoadPassword(file, env);
        } catch (const UsageError& e) {
            return e.what();
        }
        return {};
    };

    // Only the first line is taken, without its CR, and the file is preferred over the environment
    // value passed beside it.
    write("s3nha\r\nsegunda linha\n", 0600);
    EXPECT_EQ(LoadPassword(file, "do-ambiente"), "s3nha");  // the file wins

    // A file readable by others and one writable by the group are both refused, with the chmod 600
    // hint; only the 0600 files are accepted.
    write("s3nha\n", 0644);
    EXPECT_NE(error(nullptr).find("chmod 600"), std::string::npos);
    write("s3nha\n", 0620);
    EXPECT_NE(error(nullptr).find("chmod 600"), std::string::npos);
    // An empty first line means no password, even though a later line has text.
    write("\nsenha\n", 0600);
    EXPECT_NE(error(nullptr).find("no password"), std::string::npos);
}

TEST(PasswordTest, MissingSourcesAreRefused) {
    // With no file named, the environment value is used; a null or empty value is refused, and the
    // message names the variable to set.
    EXPECT_EQ(LoadPassword("", "do-ambiente"), "do-ambiente");
    for (const char* env : {static_cast<const char*>(nullptr), ""}) {
        try {
            LoadPassword("", env);
            ADD_FAILURE() << "accepted no password";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("VASKAROL_SERVER_PASSWORD"), std::string::npos);
        }
    }
    // A named file that cannot be read is refused even though the environment holds a password;
    // the environment is not a fallback in that case.
    EXPECT_THROW(LoadPassword("/nonexistent/senha", "do-ambiente"), UsageError);
}

// Rejected input gives nullopt, distinct from the empty string that "" decodes to. Padding must
// complete a four-character group ("YQ=" has three), may hold at most two '=' and only at the very
// end ("YW=j", "YQ==YWJj"), and spaces or characters outside the alphabet are refused.
TEST(Base64Test, DecodesOnlyStrictBase64) {
    struct Row {
        const char* text;
        std::optional<std::string> decoded;
    };
    const Row rows[] = {
        {"", std::string()},       {"YQ==", std::string("a")}, {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")}, {"bWVkaWNvOmE6Yg==", std::string("medico:a:b")},
        {"YQ=", std::nullopt},     {"Y===", std::nullopt},     {"YQ==YWJj", std::nullopt},
        {"YW J", std::nullopt},    {"YW=j", std::nullopt},     {"****", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(DecodeBase64(row.text), row.decoded) << row.text;
}

// The program as run.sh starts it.
class ProgramTest : public ::testing::Test {
protected:
    // Finds the server binary beside the test's own build tree through /proc/self/exe, so this
    // works on Linux only: a test at build/tests/x yields build/localserver/VaskarolLocalServer.
    static QString program() {
        auto self = std::filesystem::read_symlink("/proc/self/exe");
        return QString::fromStdString((self.parent_path().parent_path() / "localserver" / "VaskarolLocalServer").string());
    }
    // Fails early, printing the path, when the binary has not been built.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::exists(program())) << program().toStdString();
    }
    // Starts from the test's own environment but drops any inherited password, so only the
    // argument decides. XDG_DATA_HOME points into the temporary directory, which is where the
    // default database is expected below. An empty argument leaves the variable unset.
    QProcessEnvironment env(const QString& password) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("VASKAROL_SERVER_PASSWORD"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
        if (!password.isEmpty()) e.insert(QStringLiteral("VASKAROL_SERVER_PASSWORD"), password);
        return e;
    }
    QTemporaryDir dir;
};

// Port 0 lets the program choose its port. The loop waits up to 30 s for a whole first line and
// stops early if the process exits. The regular expression must match the entire announcement, and
// its capture is the chosen port.
TEST_F(ProgramTest, AnnouncesItsPortServesAndStopsOnSigterm) {
    QProcess p;
    p.setProcessEnvironment(env(QStringLiteral("s3nha")));
    p.start(program(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed-demo")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    while (!p.canReadLine() && p.state() == QProcess::Running && !deadline.hasExpired()) p.waitForReadyRead(1000);
    const QString line = QString::fromUtf8(p.readLine());
    auto m = QRegularExpression(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)\\n$")).match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString() << p.readAllStandardError().toStdString();

    // The request relies on the data created by --seed-demo and on the password given in the
    // environment.
    httplib::Client c("127.0.0.1", m.captured(1).toInt());
    c.set_basic_auth("medico", "s3nha");
    auto res = c.Get("/datasnap/rest/TwsdmCadastro/Medico/12345-SP");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("12345-SP"), std::string::npos);

    // The request's log line, with its method, path and status, is expected on standard error
    // after a clean exit with code 0.
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const std::string log = p.readAllStandardError().toStdString();
    EXPECT_NE(log.find("GET /datasnap/rest/TwsdmCadastro/Medico/12345-SP 200"), std::string::npos) << log;
    // Its database went to the user's data directory, readable by the user alone.
    const QString db = dir.filePath(QStringLiteral("Vaskarol/localserver.sqlite"));
    ASSERT_TRUE(QFile::exists(db));
    EXPECT_FALSE(QFile::permissions(db) & (QFile::ReadGroup | QFile::ReadOther));
}

// With neither a password file nor the variable set, the program exits with code 2, a usage error,
// and prints nothing on standard output, so no port is announced.
TEST_F(ProgramTest, RefusesToStartWithoutAPassword) {
    QProcess p;
    p.setProcessEnvironment(env(QString()));
    p.start(program(), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_NE(p.readAllStandardError().indexOf("no password"), -1);
}

TEST_F(ProgramTest, RunsTheOperatorsCommandsOnItsDatabase) {
    const QString db = dir.filePath(QStringLiteral("r.sqlite"));
    struct Result {
        int code;
        std::string out, err;
    };
    // Every run gets "--db" and the same file prepended, so the commands share one database. The
    // input is written to standard input and then closed, so the password prompt sees end of input
    // after it. The environment carries no server password, so operator commands run without one.
    auto run = [&](QStringList args, const QByteArray& input = {}) {
        QProcess p;
        p.setProcessEnvironment(env(QString()));
        args.prepend(db);
        args.prepend(QStringLiteral("--db"));
        p.start(program(), args);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return Result{p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    };
    const QString add = QStringLiteral("add");
    const QString account = QStringLiteral("account");

    auto version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.out, std::string("VaskarolLocalServer ") + VK_VERSION + "\n");
    EXPECT_EQ(run({account, add, QStringLiteral("777-RJ"), QStringLiteral("ana")}, "senha-da-ana\n").code, 0);
    EXPECT_EQ(run({account, add, QStringLiteral("123-SP"), QStringLiteral("beto")}, "senha-do-beto\n").code, 0);
    // Code 1 marks a refused operation, as distinct from code 2 for a usage error such as the
    // empty input on the next run.
    auto taken = run({account, add, QStringLiteral("123-SP"), QStringLiteral("ana")}, "outra senha longa\n");
    EXPECT_EQ(taken.code, 1);
    EXPECT_NE(taken.err.find("exists"), std::string::npos);
    EXPECT_EQ(run({account, add, QStringLiteral("123-SP"), QStringLiteral("caio")}, "").code, 2);
    EXPECT_EQ(run({account, add, QStringLiteral("--researcher"), QStringLiteral("dora")}, "senha-da-dora\n").code, 0);
    // One line per account, with the user and a tab, then the CRM or "(pesquisador)" for a
    // researcher.
    EXPECT_EQ(run({account, QStringLiteral("list")}).out, "ana\t777-RJ\nbeto\t123-SP\ndora\t(pesquisador)\n");
    EXPECT_EQ(run({account, QStringLiteral("remove"), QStringLiteral("dora")}).code, 0);
    EXPECT_EQ(run({account, QStringLiteral("remove"), QStringLiteral("beto")}).code, 0);
    // Removing an account that no longer exists fails with code 1.
    EXPECT_EQ(run({account, QStringLiteral("remove"), QStringLiteral("beto")}).code, 1);
    EXPECT_EQ(run({account, QStringLiteral("list")}).out, "ana\t777-RJ\n");

    // The password itself is kept nowhere in the file.
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's raw bytes are searched, so the plain password must appear in no table, index or
    // free page.
    EXPECT_EQ(f.readAll().indexOf("senha-da-ana"), -1);

    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    EXPECT_EQ(run({QStringLiteral("backup"), copy}).code, 0);
    EXPECT_EQ(SqliteIntegrityCheck(copy.toStdString()), "ok");
    auto csv = run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(csv.code, 0);
    // No cases were stored, so the export holds its header line alone.
    EXPECT_EQ(csv.out.rfind("id,medico,crmuf,", 0), 0u) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1);  // the header only
    // A PostgreSQL database is copied with PostgreSQL's own tools.
    auto pg = run({QStringLiteral("--db"), QStringLiteral("postgresql:///registro"), QStringLiteral("backup"), copy});
    EXPECT_EQ(pg.code, 1);
    EXPECT_NE(pg.err.find("pg_dump"), std::string::npos);
}

// How the program starts with and without TLS, as an operator would run it.
TEST_F(ProgramTest, ServesTlsOrPlainHttpOnlyAsAllowed) {
    // The function-local statics make the certificates once per process, so repeated runs of this
    // test reuse them. The key copy is given group read permission so that the server refuses it.
    static TestCertificates certificates;
    static const bool made = certificates.Make();
    ASSERT_TRUE(made) << certificates.error().toStdString();
    const QString openKey = dir.filePath(QStringLiteral("open.key"));
    ASSERT_TRUE(QFile::copy(certificates.key(), openKey));
    QFile::setPermissions(openKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QString cert = certificates.certificate(TestCertificates::Valid);

    struct Row {
        const char* name;
        QStringList args;
        const char* firstLine;  // start of the line on standard output; nullptr: it must not start
        const char* stderrMentions;
    };
    const Row rows[] = {
        {"TLS on loopback", {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), certificates.key()},
         "listening on https://127.0.0.1:", ""},
        {"key readable by the group", {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), openKey},
         nullptr, "chmod 600"},
        // 192.0.2.1 is a documentation address: never bound here, so nothing listens beyond loopback.
        {"plain HTTP on another address", {QStringLiteral("--listen"), QStringLiteral("192.0.2.1")}, nullptr,
         "--tls-cert FILE and --tls-key FILE"},
        {"plain HTTP asked for", {QStringLiteral("--listen"), QStringLiteral("192.0.2.1"), QStringLiteral("--plain-http")},
         nullptr, "warning: serving plain HTTP on 192.0.2.1"},
    };
    // Each row starts its own process on port 0 with a password, waiting for a first line as in
    // the test above.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess p;
        p.setProcessEnvironment(env(QStringLiteral("s3nha")));
        p.start(program(), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + row.args);
        ASSERT_TRUE(p.waitForStarted(10000));
        QDeadlineTimer deadline(30000);
        while (!p.canReadLine() && p.state() == QProcess::Running && !deadline.hasExpired()) p.waitForReadyRead(500);
        const QString line = QString::fromUtf8(p.readLine());
        // "listening on " is 13 characters, so mid(13) leaves the URL, and trimming drops the
        // newline. The test authority lets the client verify the server's certificate, and one
        // GetSistema call proves a full request over TLS.
        if (row.firstLine) {
            EXPECT_TRUE(line.startsWith(QLatin1String(row.firstLine))) << line.toStdString();
            ServerSettings s;
            s.ServerBaseURL = line.mid(13).trimmed();
            s.ServerUserName = QStringLiteral("medico");
            s.ServerPassword = QStringLiteral("s3nha");
            s.ServerCACertificate = certificates.authority();
            TRESTSet rest(s);
            EXPECT_EQ(rest.GetSistema().Record()->Valor, QStringLiteral("1.1.0"));
            p.terminate();
        }
        // Already ended (a refused start): waitForFinished would say false.
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(10000));
        // A refused start announces nothing and ends with a non-zero code.
        if (!row.firstLine) {
            EXPECT_TRUE(line.isEmpty()) << line.toStdString();
            EXPECT_NE(p.exitCode(), 0);
        }
        const std::string err = p.readAllStandardError().toStdString();
        // The TLS row gives "" to look for, which find returns at position 0, so only the refused
        // rows really check standard error.
        EXPECT_NE(err.find(row.stderrMentions), std::string::npos) << err;
        // The environment password must never reach the log, not even in a refusal.
        EXPECT_EQ(err.find("s3nha"), std::string::npos);
    }
}
