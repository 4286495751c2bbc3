/*
 * Turns the program's arguments into a CommandLine and, for serving, loads the secrets it names.
 * ParseCommandLine walks the arguments once: options fill LocalServerOptions and the export and
 * account settings, and every other word is kept for takeCommand, which sets the command and
 * checks its operands for count and form. Only after that do the checks between options run, since
 * some options belong to one command alone. main then calls DefaultDatabasePath, LoadPassword and
 * LoadTlsFiles in that order. Every refusal is a UsageError with a text for the operator, which
 * main reports with exit status 2.
 */
#include "options.h"

#include <arpa/inet.h>
#include "account_rules.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "http_engine.h"

#include "vk_version.h"

// Printed as is by --help. The defaults it states are those of LocalServerOptions, and the ranges
// are those checked below, so a change to one should be made in the other too.
const char* const kUsage =
    "Usage: VaskarolLocalServer [options]\n"
    "       VaskarolLocalServer [--db LOCATION] account add CRM USER   (password on standard input)\n"
    "       VaskarolLocalServer [--db LOCATION] account passwd USER    (password on standard input)\n"
    "       VaskarolLocalServer [--db LOCATION] account add --researcher USER\n"
    "       VaskarolLocalServer [--db LOCATION] account remove USER\n"
    "       VaskarolLocalServer [--db LOCATION] account list\n"
    "       VaskarolLocalServer [--db LOCATION] backup FILE\n"
    "       VaskarolLocalServer [--db LOCATION] export --format csv|jsonl [--since yyyy-mm-dd]\n"
    "                                            [--deidentify] [--output FILE]\n"
    "       VaskarolLocalServer [--db LOCATION] demo-data N\n"
    "       VaskarolLocalServer [--db LOCATION] case history CPF\n"
    "       VaskarolLocalServer [--db LOCATION] case remove CPF\n"
    "The registry server, and the operator's commands on its database.\n"
    "\n"
    "  --listen ADDR         address to listen on (default 127.0.0.1)\n"
    "  --port N              port; 0 picks a free one (default 0)\n"
    "  --db LOCATION         SQLite database file, or a postgresql:// URL\n"
    "                        (default ${XDG_DATA_HOME:-~/.local/share}/Vaskarol/localserver.sqlite)\n"
    "  --user NAME           administration user for Basic authentication (default medico)\n"
    "  --password-file FILE  file whose first line is that user's password (mode 0600)\n"
    "  --tls-cert FILE       serve HTTPS (TLS 1.2 or later) with this PEM certificate (chain)\n"
    "  --tls-key FILE        and this PEM private key, readable by its owner alone (mode 0600)\n"
    "  --plain-http          allow plain HTTP on an address other than loopback (behind a TLS\n"
    "                        proxy on the same host only); a warning is printed at every start\n"
    "  --valor TEXT          program version the configuration record names (default " VK_VERSION ")\n"
    "  --block               the configuration record blocks earlier versions\n"
    "  --seed-demo           add the demonstration physician (CRM 12345-SP) when missing\n"
    "  --threads N           threads serving connections (default: one per core, at least 2)\n"
    "  --header-timeout S    seconds a request's headers may take, also the most an idle\n"
    "                        connection is kept between requests (default 10)\n"
    "  --max-connections N   connections at once (default 1000)\n"
    "  --max-per-address N   connections at once from one address (default 100)\n"
    "  --max-unauthenticated N   connections not yet past a login; beyond, the oldest\n"
    "                        one still waiting for its headers is closed (default 500)\n"
    "  --max-unauthenticated-per-address N   the same from one address (default 32)\n"
    "  --trusted-proxy ADDR  a reverse proxy: for requests it forwards, the client is the\n"
    "                        address it adds last to X-Forwarded-For (limits, log, audit)\n"
    "  --auth-threads N      password checks at once (default: one fewer than the cores,\n"
    "                        at least one, as the memory allows)\n"
    "  --auth-queue N        password checks waiting; beyond, 503 at once (default 64)\n"
    "  --failed-logins-per-user N      failed logins on one user name before each further\n"
    "                        one doubles a wait, answered 429 (default 5)\n"
    "  --failed-logins-per-address N   the same from one client address (default 30)\n"
    "  --foreign-lookups-per-hour N   lookups of another physician's patient one\n"
    "                        physician may make in an hour; beyond, 429 (default 20)\n"
    "  --format csv|jsonl    export: one row per case with a header, or one JSON record per line\n"
    "  --since DATE          export: only cases stored on or after that day (UTC)\n"
    "  --deidentify          export: no direct identifier: the CPF and the CRM as pseudonyms,\n"
    "                        the age instead of the birth date; names, contacts, the city\n"
    "                        and free texts left out\n"
    "  --output FILE         export: into a new FILE readable by its owner alone (mode 0600);\n"
    "                        an existing FILE is never replaced (default: standard output)\n"
    "  --researcher          account add: a researcher's login, without a CRM: it reads the\n"
    "                        panel's counts at /painel/ and nothing else\n"
    "  --version             show the version\n"
    "  --help                show this text\n"
    "\n"
    "Without --password-file the password is read from VASKAROL_SERVER_PASSWORD.\n"
    "A physician's account may see whole and change only the records of its CRM.\n"
    "Plain HTTP is served on loopback addresses only, unless --plain-http is given.\n"
    "Account names are unique without regard to case; the --user name is reserved.\n"
    "A CRM is digits, a hyphen and a state (12345-SP); a password has at least 12\n"
    "characters (a passphrase of several words is welcome).\n"
    "Every stored version of a case is kept with its login, time and address:\n"
    "'case history' lists them; 'case remove' deletes a case, its versions and its\n"
    "data in the audit, and records who removed it and when.\n"
    "When ready, one line 'listening on http://ADDR:PORT' (https:// with TLS) is printed\n"
    "on standard output.\n"
    "Each request is logged on one line to standard error.\n"
    "In a CSV export a text starting with =, +, -, @, a tab or a carriage return is\n"
    "written with a leading apostrophe, so that a spreadsheet shows it and never runs it.\n"
    "demo-data adds N synthetic cases (no real patients) from demonstration physicians.\n";

namespace {

// yyyy-mm-dd, a real day.
bool isIsoDate(const std::string& s) {
    // The shape comes first: ten characters with hyphens at positions 4 and 7. The digit check
    // that follows means the stoi calls below always get digits and cannot throw.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
    // February is given 29 days here; the leap rule below refuses the 29th in other years. For
    // example 1900-02-29 is false (divisible by 100 but not by 400), while 2000-02-29 and
    // 2024-02-29 are true.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

// The options that set a limit of the server, each a number of 1 or more.
unsigned* limitOption(LocalServerOptions& o, const std::string& name) {
    // Returns the field itself, so the parse loop sets any of these limits with one positiveNumber
    // call. nullptr means the name is not a limit option, and the loop goes on to the other names.
    if (name == "--threads") return &o.threads;
    if (name == "--header-timeout") return &o.headerTimeoutSeconds;
    if (name == "--max-connections") return &o.maxConnections;
    if (name == "--max-per-address") return &o.maxConnectionsPerAddress;
    if (name == "--max-unauthenticated") return &o.maxUnauthenticated;
    if (name == "--max-unauthenticated-per-address") return &o.maxUnauthenticatedPerAddress;
    if (name == "--auth-threads") return &o.authThreads;
    if (name == "--auth-queue") return &o.authQueue;
    if (name == "--failed-logins-per-user") return &o.freeFailedLoginsPerUser;
    if (name == "--failed-logins-per-address") return &o.freeFailedLoginsPerAddress;
    if (name == "--foreign-lookups-per-hour") return &o.foreignLookupsPerHour;
    return nullptr;
}

unsigned positiveNumber(const std::string& name, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    // With base 10, strtoul alone would accept leading spaces and a sign, and "-1" would wrap to a
    // huge value. The first-character test refuses these, and *end refuses trailing text such as
    // "8x".
    unsigned long n = std::strtoul(v.c_str(), &end, 10);
    // The range is 1 to 1000000, so 0 cannot be given. For threads and authThreads, whose 0 means
    // a count chosen automatically, 0 can only come from the default.
    if (v.empty() || v[0] < '0' || v[0] > '9' || *end != '\0' || errno != 0 || n < 1 || n > 1000000)
        throw UsageError(name + " needs a number from 1 to 1000000, not '" + v + "'");
    return static_cast<unsigned>(n);
}

// The command word and its operands, checked for count and form.
void takeCommand(CommandLine& cl, const std::vector<std::string>& words) {
    // With no command words, the command keeps the value CommandLine starts with.
    if (words.empty()) return;
    // The count includes the command word and the subcommand, so "account add CRM USER" is 4
    // words.
    auto expect = [&](size_t n, const char* form) {
        if (words.size() != n) throw UsageError(std::string("usage: VaskarolLocalServer ") + form);
    };
    const std::string& w = words[0];
    if (w == "account") {
        const std::string sub = words.size() > 1 ? words[1] : "";
        // --researcher may appear anywhere among the arguments. All options are parsed before
        // takeCommand runs, so it is already known here and changes the expected form to 3 words.
        if (sub == "add" && cl.researcher) {
            expect(3, "account add --researcher USER");
            cl.command = Command::AccountAdd;
        } else if (sub == "add") {
            expect(4, "account add CRM USER");
            cl.command = Command::AccountAdd;
        } else if (sub == "remove") {
            expect(3, "account remove USER");
            cl.command = Command::AccountRemove;
        } else if (sub == "list") {
            expect(2, "account list");
            cl.command = Command::AccountList;
        } else if (sub == "passwd") {
            expect(3, "account passwd USER");
            cl.command = Command::AccountPasswd;
        } else {
            throw UsageError("account needs add, passwd, remove or list");
        }
        // The operands are the words after the subcommand: CRM and USER for a physician's add,
        // USER alone for the other forms, none for list.
        cl.operands.assign(words.begin() + 2, words.end());
        // The user is always the last operand. account list has none, so the name is empty there
        // and the checks below skip it.
        const std::string& user = cl.operands.empty() ? std::string() : cl.operands.back();
        if (cl.command != Command::AccountList) {
            if (user.empty()) throw UsageError("the user name is empty");
            // Basic authentication splits the name from the password at the first colon, so a name
            // with a colon could never log in.
            if (user.find(':') != std::string::npos) throw UsageError("a user name may not contain a colon");
            for (char c : user)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    throw UsageError("a user name may not contain control characters");
        }
        if (cl.command == Command::AccountAdd) {
            // The name is checked against the --user name of this same command line (medico unless
            // given), which the usage text calls reserved.
            if (auto why = CheckAccountName(user, cl.server.user)) throw UsageError(*why);
            if (!cl.researcher) {
                // operands[0] is the CRM. It is only checked here; main stores it in its canonical
                // form.
                if (cl.operands[0].empty()) throw UsageError("the CRM is empty");
                if (auto why = CheckCrm(cl.operands[0])) throw UsageError(*why);
            }
        }
    } else if (w == "backup") {
        expect(2, "backup FILE");
        cl.command = Command::Backup;
        cl.operands.assign(words.begin() + 1, words.end());
    } else if (w == "case") {
        const std::string sub = words.size() > 1 ? words[1] : "";
        if (sub == "history") {
            expect(3, "case history CPF");
            cl.command = Command::CaseHistory;
        } else if (sub == "remove") {
            expect(3, "case remove CPF");
            cl.command = Command::CaseRemove;
        } else {
            throw UsageError("case needs history or remove");
        }
        cl.operands.assign(words.begin() + 2, words.end());
        // Only one digit at least is required. The CPF is passed on to the registry as typed.
        if (cl.operands[0].find_first_of("0123456789") == std::string::npos)
            throw UsageError("a CPF has digits, not '" + cl.operands[0] + "'");
    } else if (w == "export") {
        // export takes no operands; its settings come from --format, --since, --deidentify and
        // --output.
        expect(1, "export --format csv|jsonl [--since yyyy-mm-dd] [--deidentify] [--output FILE]");
        cl.command = Command::Export;
    } else if (w == "demo-data") {
        expect(2, "demo-data N");
        cl.command = Command::DemoData;
        cl.operands.assign(words.begin() + 1, words.end());
        const std::string& n = cl.operands[0];
        char* end = nullptr;
        errno = 0;
        const long count = std::strtol(n.c_str(), &end, 10);
        // The range check refuses zero and negative counts. For example "-5" parses to -5 and is
        // refused, and "10x" stops at x and is refused.
        if (n.empty() || *end != '\0' || errno != 0 || count < 1 || count > 10000000)
            throw UsageError("demo-data needs a number of cases from 1 to 10000000, not '" + n + "'");
        cl.demoCount = count;
    } else {
        throw UsageError("unknown command '" + w + "'");
    }
}

}  // namespace

// Options and command words may be mixed in any order. A word not starting with "-" is a command
// word, so a lone "-" is reported as an unknown option.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> words;
    bool formatGiven = false, sinceGiven = false, exportOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name.rfind("-", 0) != 0) {
            words.push_back(name);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only long options may carry an inline value, as in --port=8080. A short form such as
        // -h=1 is not split and is refused as unknown.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // takeValue consumes the next argument whatever it looks like, so "--db --port" sets the
        // database location to "--port".
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
            return args[++i];
        };
        // Flags refuse an inline value: --block=1 is an error rather than a silent yes.
        auto noValue = [&] {
            if (inlineValue) throw UsageError("option " + name + " takes no value");
        };

        if (name == "--help" || name == "-h") {
            noValue();
            cl.help = true;
        } else if (name == "--listen") {
            cl.server.listenAddress = takeValue();
            if (cl.server.listenAddress.empty()) throw UsageError("--listen needs an address");
        } else if (name == "--port") {
            std::string v = takeValue();
            char* end = nullptr;
            errno = 0;
            long port = std::strtol(v.c_str(), &end, 10);
            // 0 is accepted and leaves the port to the system; 65536 and "80x" are refused.
            if (v.empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535)
                throw UsageError("--port needs a number from 0 to 65535, not '" + v + "'");
            cl.server.port = static_cast<int>(port);
        } else if (unsigned* limit = limitOption(cl.server, name)) {
            *limit = positiveNumber(name, takeValue());
        } else if (name == "--trusted-proxy") {
            cl.server.trustedProxy = takeValue();
            // 16 bytes is the size of an IPv6 address, the most inet_pton writes. Only literal
            // IPv4 or IPv6 addresses pass; host names are refused.
            unsigned char buf[16];
            if (inet_pton(AF_INET, cl.server.trustedProxy.c_str(), buf) != 1 &&
                inet_pton(AF_INET6, cl.server.trustedProxy.c_str(), buf) != 1)
                throw UsageError("--trusted-proxy needs an IP address, not '" + cl.server.trustedProxy + "'");
        } else if (name == "--db") {
            cl.server.dbPath = takeValue();
        } else if (name == "--user") {
            // The same colon rule as for account names, since this name is also sent through Basic
            // authentication.
            cl.server.user = takeValue();
            if (cl.server.user.find(':') != std::string::npos)
                throw UsageError("--user may not contain a colon");
        } else if (name == "--password-file") {
            // Only the name is kept here. LoadPassword reads the file later, and only when
            // serving.
            cl.passwordFile = takeValue();
        } else if (name == "--tls-cert") {
            cl.tlsCertFile = takeValue();
            // An empty name is refused because an empty tlsCertFile reads as "no TLS" in the
            // pairing check after the loop and in LoadTlsFiles.
            if (cl.tlsCertFile.empty()) throw UsageError("--tls-cert needs a file");
        } else if (name == "--tls-key") {
            cl.tlsKeyFile = takeValue();
            if (cl.tlsKeyFile.empty()) throw UsageError("--tls-key needs a file");
        } else if (name == "--plain-http") {
            noValue();
            cl.server.plainHttp = true;
        } else if (name == "--valor") {
            cl.server.valor = takeValue();
        } else if (name == "--block") {
            noValue();
            cl.server.block = true;
        } else if (name == "--seed-demo") {
            noValue();
            cl.server.seedDemo = true;
        } else if (name == "--version") {
            noValue();
            cl.version = true;
        } else if (name == "--format") {
            std::string v = takeValue();
            if (v == "csv")
                cl.exportFormat = ExportFormat::Csv;
            else if (v == "jsonl")
                cl.exportFormat = ExportFormat::Jsonl;
            else
                throw UsageError("--format needs csv or jsonl, not '" + v + "'");
            // Recorded for the checks after the loop, because the command is not known until
            // takeCommand has run.
            formatGiven = true;
        } else if (name == "--since") {
            cl.since = takeValue();
            if (!isIsoDate(cl.since)) throw UsageError("--since needs a date as yyyy-mm-dd, not '" + cl.since + "'");
            sinceGiven = true;
        } else if (name == "--deidentify") {
            noValue();
            cl.exportFields = ExportFields::Deidentified;
            // Marks options that only export accepts, checked once the command is known.
            exportOnly = true;
        } else if (name == "--output") {
            cl.output = takeValue();
            if (cl.output.empty()) throw UsageError("--output needs a file name");
            exportOnly = true;
        } else if (name == "--researcher") {
            noValue();
            cl.researcher = true;
        } else if (name == "--password") {
            // Recognised only to refuse it with guidance, rather than reporting an unknown option.
            throw UsageError(
                "the password is never taken from the command line: use --password-file FILE or "
                "the environment variable VASKAROL_SERVER_PASSWORD");
        } else {
            // args[i] is the argument as given, including any =value part.
            throw UsageError("unknown option '" + args[i] + "'");
        }
    }
    takeCommand(cl, words);
    // Both files or neither; a certificate without its key, or the reverse, is refused.
    if (cl.tlsCertFile.empty() != cl.tlsKeyFile.empty()) throw UsageError("--tls-cert and --tls-key go together");
    if (!cl.tlsCertFile.empty() && cl.server.plainHttp)
        throw UsageError("--plain-http and --tls-cert exclude each other");
    // Each option that belongs to one command is refused with any other; export also needs
    // --format.
    if (cl.researcher && cl.command != Command::AccountAdd) throw UsageError("--researcher belongs to account add");
    if (cl.command == Command::Export && !formatGiven) throw UsageError("export needs --format csv or --format jsonl");
    if (cl.command != Command::Export && (formatGiven || sinceGiven))
        throw UsageError("--format and --since belong to export");
    if (cl.command != Command::Export && exportOnly) throw UsageError("--deidentify and --output belong to export");
    return cl;
}

namespace {

// The file is read whole in binary. The only check here is that a PEM header appears somewhere in
// it; the content is not otherwise examined.
std::string readWhole(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    // The error text comes from errno as left by the failed open.
    if (!in) throw UsageError(std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("-----BEGIN ") == std::string::npos) throw UsageError(path + " holds no PEM " + what);
    return text;
}

}  // namespace

void LoadTlsFiles(CommandLine& cl) {
    // No certificate means no TLS. The pairing check in ParseCommandLine makes sure the key file
    // is then empty too.
    if (cl.tlsCertFile.empty()) return;
    struct stat st {};
    // The key file's mode is checked before it is read, and any group or other bit refuses it. For
    // example 0640 is refused, while 0600 and 0400 pass. The certificate file's mode is not
    // checked.
    if (::stat(cl.tlsKeyFile.c_str(), &st) != 0)
        throw UsageError("cannot read TLS key file " + cl.tlsKeyFile + ": " + std::strerror(errno));
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw UsageError("TLS key file " + cl.tlsKeyFile +
                         " can be used by group or others; run: chmod 600 " + cl.tlsKeyFile);
    cl.server.tlsCertificatePem = readWhole(cl.tlsCertFile, "certificate");
    cl.server.tlsKeyPem = readWhole(cl.tlsKeyFile, "key");
}

std::string PlainHttpWarning(const LocalServerOptions& options) {
    // No warning when plain HTTP was not asked for, when TLS is configured, or when the address is
    // loopback.
    if (!options.plainHttp || !options.tlsCertificatePem.empty() || IsLoopbackAddress(options.listenAddress))
        return {};
    return "warning: serving plain HTTP on " + options.listenAddress +
           ": passwords and health data cross the network readable unless a TLS proxy on this host "
           "is the only way in";
}

// Takes only the first line, without a trailing carriage return from CRLF line endings. An empty
// first line or no input is refused; strength rules are left to the caller, which calls
// CheckNewPassword.
std::string ReadNewPassword(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw UsageError("no password: give it on the first line of standard input");
    return line;
}

std::string LoadPassword(const std::string& passwordFile, const char* envValue) {
    if (!passwordFile.empty()) {
        struct stat st {};
        if (::stat(passwordFile.c_str(), &st) != 0)
            throw UsageError("cannot read password file " + passwordFile + ": " + std::strerror(errno));
        // Only the read and write bits of group and others refuse the file, so 0600 and 0700 pass.
        // The key file check above refuses execute bits as well.
        if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
            throw UsageError("password file " + passwordFile +
                             " can be read or written by group or others; run: chmod 600 " + passwordFile);
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) throw UsageError("cannot read password file " + passwordFile);
        std::string line;
        std::getline(in, line);
        // The same first-line rule as ReadNewPassword, so a file saved with CRLF endings gives the
        // same password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) throw UsageError("password file " + passwordFile + " holds no password on its first line");
        return line;
    }
    // The environment is used only without --password-file, and a set but empty variable counts as
    // unset.
    if (envValue && *envValue) return envValue;
    throw UsageError(
        "no password: give --password-file FILE (mode 0600) or set the environment variable "
        "VASKAROL_SERVER_PASSWORD");
}

std::string DefaultDatabasePath() {
    std::string base;
    // XDG_DATA_HOME takes precedence, then HOME with /.local/share added. With neither, the
    // operator must name the database.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        throw UsageError("cannot find a data directory: give --db PATH");
    }
    // Each prefix ending before a slash is created, starting at position 1 so the root is skipped.
    // For example, HOME=/home/u gives mkdir of /home, /home/u, /home/u/.local,
    // /home/u/.local/share and finally /home/u/.local/share/Vaskarol, each 0700 as narrowed by
    // main's umask.
    const std::string dir = base + "/Vaskarol";
    // mkdir -p: the levels that exist already fail harmlessly; the check below decides.
    for (size_t pos = 1; pos <= dir.size(); ++pos)
        if (pos == dir.size() || dir[pos] == '/') ::mkdir(dir.substr(0, pos).c_str(), 0700);
    struct stat st {};
    // mkdir's results are ignored, so the directory must exist now and be a directory. A plain
    // file by that name is refused.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UsageError("cannot create the data directory " + dir + ": give --db PATH");
    return dir + "/localserver.sqlite";
}
