// VaskarolLocalServer: the registry server, and the operator's commands on its database.
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <random>
#include <sys/stat.h>

#include "account_rules.h"
#include "auth.h"
#include "case_export.h"
#include "demo_data.h"
#include "local_server.h"
#include "options.h"
#include "registry.h"
#include "vk_version.h"

namespace {

// The new account's password from standard input, not echoed when typed at a terminal.
std::string readPassword() {
    // Settings are saved only when standard input is a terminal whose attributes can be read.
    // Otherwise, for example with piped input, the password is read as it comes, without a prompt.
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "Password: " << std::flush;
        termios quiet = saved;
        // Only echo is turned off. TCSAFLUSH discards input typed before the change, so nothing
        // typed earlier is taken as the password.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Restores the saved settings when the function returns or ReadNewPassword throws. It also
    // ends the prompt line, which the unechoed Enter left open.
    struct Restore {
        bool on;
        termios t;
        ~Restore() {
            if (on) {
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
                std::cerr << '\n';
            }
        }
    } restore{terminal, saved};
    return ReadNewPassword(std::cin);
}

// The operator as the audit names him: the system account that ran the command.
Author operatorAuthor() {
    // Without a passwd entry the numeric effective uid names the operator. Under sudo, the
    // invoking name is kept beside root, giving "operator NAME as root".
    const passwd* pw = ::getpwuid(::geteuid());
    std::string who = pw && pw->pw_name ? pw->pw_name : std::to_string(::geteuid());
    if (const char* sudoUser = std::getenv("SUDO_USER"); sudoUser && *sudoUser && who == "root")
        who = std::string(sudoUser) + " as root";
    return {"operator " + who, "local"};
}

// An empty audit field prints as a dash, so every history row keeps its five tab-separated
// columns.
std::string orDash(const std::string& s) { return s.empty() ? "-" : s; }

int runCommand(const CommandLine& cl) {
    const std::string& db = cl.server.dbPath;
    if (cl.command == Command::Backup) {
        if (Database::isPostgresUrl(db)) {
            std::cerr << "VaskarolLocalServer: backup copies SQLite databases; for PostgreSQL use pg_dump\n";
            return 1;
        }
        BackupSqlite(db, cl.operands[0]);
        std::cerr << "VaskarolLocalServer: copied " << db << " to " << cl.operands[0] << '\n';
        return 0;
    }
    // Read before the database is opened: a failed read changes nothing.
    std::string password;
    if (cl.command == Command::AccountAdd || cl.command == Command::AccountPasswd) {
        // A password that breaks the rules becomes a UsageError, which main reports with exit
        // status 2.
        password = readPassword();
        if (auto why = CheckNewPassword(password)) throw UsageError(*why);
    }

    Registry registry(db);
    switch (cl.command) {
    case Command::AccountAdd: {
        // A researcher's account stores an empty CRM, and a physician's stores the CRM in
        // canonical form. The user is the last operand in both forms.
        const std::string crm = cl.researcher ? std::string() : CanonicalCrm(cl.operands[0]);
        const std::string& user = cl.operands.back();
        // A false result means the name is taken, as the message says, without regard to case.
        if (!registry.addAccount({user, crm, HashPassword(password), cl.researcher})) {
            std::cerr << "VaskarolLocalServer: the account " << user << " exists already (names are compared without regard to case)\n";
            return 1;
        }
        if (cl.researcher)
            std::cerr << "VaskarolLocalServer: researcher's account " << user << " added\n";
        else
            std::cerr << "VaskarolLocalServer: account " << user << " added for CRM " << crm << '\n';
        return 0;
    }
    case Command::AccountRemove:
        if (!registry.removeAccount(cl.operands[0])) {
            std::cerr << "VaskarolLocalServer: there is no account " << cl.operands[0] << '\n';
            return 1;
        }
        std::cerr << "VaskarolLocalServer: account " << cl.operands[0] << " removed\n";
        return 0;
    case Command::AccountPasswd:
        if (!registry.setAccountPassword(cl.operands[0], HashPassword(password))) {
            std::cerr << "VaskarolLocalServer: there is no account " << cl.operands[0] << '\n';
            return 1;
        }
        std::cerr << "VaskarolLocalServer: password of " << cl.operands[0] << " changed\n";
        return 0;
    case Command::CaseHistory: {
        // The CPF operand is passed as typed. An empty list means no case, and the command exits
        // with status 1.
        auto versions = registry.caseHistory(QString::fromStdString(cl.operands[0]));
        if (versions.empty()) {
            std::cerr << "VaskarolLocalServer: no case is stored under that CPF\n";
            return 1;
        }
        std::cout << "version\tstored_at\tlogin\taddress\toperation\n";
        for (const auto& v : versions)
            std::cout << v.version << '\t' << v.storedAt << '\t' << orDash(v.author) << '\t' << orDash(v.address)
                      << '\t' << v.operation << '\n';
        // Exit status 1 when writing to standard output failed, for example into a closed pipe.
        // SIGPIPE is ignored, so such a failure shows in the stream.
        return std::cout.flush() ? 0 : 1;
    }
    case Command::CaseRemove: {
        // The removal is recorded under the system account that ran the command. An empty result
        // means there was no case under that CPF.
        auto id = registry.removeCase(QString::fromStdString(cl.operands[0]), operatorAuthor());
        if (!id) {
            std::cerr << "VaskarolLocalServer: no case is stored under that CPF\n";
            return 1;
        }
        std::cerr << "VaskarolLocalServer: case " << *id << " removed with its history; the audit keeps who and when\n";
        return 0;
    }
    case Command::AccountList:
        for (const auto& a : registry.accounts())
            std::cout << a.user << '\t' << (a.researcher ? std::string("(pesquisador)") : a.crm) << '\n';
        return std::cout.flush() ? 0 : 1;
    case Command::Export: {
        // Without --output the cases go to standard output and the count to standard error, so the
        // export can be piped on.
        long n = cl.output.empty()
                     ? ExportCases(registry, std::cout, cl.exportFormat, cl.since, cl.exportFields)
                     : ExportCasesToFile(registry, cl.output, cl.exportFormat, cl.since, cl.exportFields);
        std::cerr << "VaskarolLocalServer: " << n << " cases exported\n";
        return 0;
    }
    case Command::DemoData: {
        // Seeded from random_device, so each run adds different demonstration cases; progress goes
        // to standard error.
        const long n = FillDemoData(registry, cl.demoCount, std::random_device{}(), &std::cerr);
        std::cerr << "VaskarolLocalServer: " << n << " demonstration cases added\n";
        return 0;
    }
    // Commands not handled above end with exit status 2.
    default: return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by sigwait below; blocking them before any
    // thread starts keeps them away from the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // With SIGPIPE ignored, a write to a closed socket or pipe fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The database holds health data: its files are the user's alone.
    ::umask(077);

    CommandLine cl;
    try {
        cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (cl.help) {
            std::cout << kUsage;
            return 0;
        }
        if (cl.version) {
            std::cout << "VaskarolLocalServer " << VK_VERSION << '\n';
            return 0;
        }
        // The default location is computed only when --db is absent. Computing it creates the data
        // directory and may throw UsageError.
        if (cl.server.dbPath.empty()) cl.server.dbPath = DefaultDatabasePath();
        // Operator commands return their own status without a password or TLS. From here,
        // UsageError maps to 2 and other exceptions to 1.
        if (cl.command != Command::Serve) return runCommand(cl);
        // A password file takes precedence over the environment variable.
        cl.server.password = LoadPassword(cl.passwordFile, std::getenv("VASKAROL_SERVER_PASSWORD"));
        LoadTlsFiles(cl);
    } catch (const UsageError& e) {
        std::cerr << "VaskarolLocalServer: " << e.what() << "\nTry VaskarolLocalServer --help.\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "VaskarolLocalServer: " << e.what() << '\n';
        return 1;
    }
    // The mask is set before LocalServer creates its threads, which inherit it. sigwait in this
    // thread is then the one place where SIGINT and SIGTERM arrive.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The request log goes to standard error, leaving standard output for the single listening
    // line.
    cl.server.log = &std::cerr;

    if (const std::string warning = PlainHttpWarning(cl.server); !warning.empty())
        std::cerr << "VaskarolLocalServer: " << warning << '\n';
    LocalServer server(cl.server);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "VaskarolLocalServer: " << e.what() << '\n';
        return 1;
    }
    // std::endl flushes, so a process reading standard output sees the URL as soon as the server
    // serves.
    std::cout << "listening on " << server.url() << std::endl;

    int signal = 0;
    // Waits until SIGINT or SIGTERM. stop then finishes the requests under way before main
    // returns.
    sigwait(&stopSignals, &signal);
    std::cerr << "VaskarolLocalServer: stopping on signal " << signal << '\n';
    server.stop();
    return 0;
}
