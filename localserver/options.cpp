#include "options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "vk_version.h"

const char* const kUsage =
    "Usage: VaskarolLocalServer [options]\n"
    "       VaskarolLocalServer [--db LOCATION] account add CRM USER   (password on standard input)\n"
    "       VaskarolLocalServer [--db LOCATION] account add --researcher USER\n"
    "       VaskarolLocalServer [--db LOCATION] account remove USER\n"
    "       VaskarolLocalServer [--db LOCATION] account list\n"
    "       VaskarolLocalServer [--db LOCATION] backup FILE\n"
    "       VaskarolLocalServer [--db LOCATION] export --format csv|jsonl [--since yyyy-mm-dd]\n"
    "                                            [--deidentify] [--output FILE]\n"
    "       VaskarolLocalServer [--db LOCATION] demo-data N\n"
    "The registry server, and the operator's commands on its database.\n"
    "\n"
    "  --listen ADDR         address to listen on (default 127.0.0.1)\n"
    "  --port N              port; 0 picks a free one (default 0)\n"
    "  --db LOCATION         SQLite database file, or a postgresql:// URL\n"
    "                        (default ${XDG_DATA_HOME:-~/.local/share}/Vaskarol/localserver.sqlite)\n"
    "  --user NAME           administration user for Basic authentication (default medico)\n"
    "  --password-file FILE  file whose first line is that user's password (mode 0600)\n"
    "  --valor TEXT          program version the configuration record names (default " VK_VERSION ")\n"
    "  --block               the configuration record blocks earlier versions\n"
    "  --seed-demo           add the demonstration physician (CRM 12345-SP) when missing\n"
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
    "When ready, one line 'listening on http://ADDR:PORT' is printed on standard output.\n"
    "Each request is logged on one line to standard error.\n"
    "In a CSV export a text starting with =, +, -, @, a tab or a carriage return is\n"
    "written with a leading apostrophe, so that a spreadsheet shows it and never runs it.\n"
    "demo-data adds N synthetic cases (no real patients) from demonstration physicians.\n";

namespace {

// yyyy-mm-dd, a real day.
bool isIsoDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

// The command word and its operands, checked for count and form.
void takeCommand(CommandLine& cl, const std::vector<std::string>& words) {
    if (words.empty()) return;
    auto expect = [&](size_t n, const char* form) {
        if (words.size() != n) throw UsageError(std::string("usage: VaskarolLocalServer ") + form);
    };
    const std::string& w = words[0];
    if (w == "account") {
        const std::string sub = words.size() > 1 ? words[1] : "";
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
        } else {
            throw UsageError("account needs add, remove or list");
        }
        cl.operands.assign(words.begin() + 2, words.end());
        const std::string& user = cl.operands.empty() ? std::string() : cl.operands.back();
        if (cl.command != Command::AccountList) {
            if (user.empty()) throw UsageError("the user name is empty");
            if (user.find(':') != std::string::npos) throw UsageError("a user name may not contain a colon");
            for (char c : user)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    throw UsageError("a user name may not contain control characters");
        }
        if (cl.command == Command::AccountAdd && !cl.researcher && cl.operands[0].empty())
            throw UsageError("the CRM is empty");
    } else if (w == "backup") {
        expect(2, "backup FILE");
        cl.command = Command::Backup;
        cl.operands.assign(words.begin() + 1, words.end());
    } else if (w == "export") {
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
        if (n.empty() || *end != '\0' || errno != 0 || count < 1 || count > 10000000)
            throw UsageError("demo-data needs a number of cases from 1 to 10000000, not '" + n + "'");
        cl.demoCount = count;
    } else {
        throw UsageError("unknown command '" + w + "'");
    }
}

}  // namespace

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
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
            return args[++i];
        };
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
            if (v.empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535)
                throw UsageError("--port needs a number from 0 to 65535, not '" + v + "'");
            cl.server.port = static_cast<int>(port);
        } else if (name == "--db") {
            cl.server.dbPath = takeValue();
        } else if (name == "--user") {
            cl.server.user = takeValue();
            if (cl.server.user.find(':') != std::string::npos)
                throw UsageError("--user may not contain a colon");
        } else if (name == "--password-file") {
            cl.passwordFile = takeValue();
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
            formatGiven = true;
        } else if (name == "--since") {
            cl.since = takeValue();
            if (!isIsoDate(cl.since)) throw UsageError("--since needs a date as yyyy-mm-dd, not '" + cl.since + "'");
            sinceGiven = true;
        } else if (name == "--deidentify") {
            noValue();
            cl.exportFields = ExportFields::Deidentified;
            exportOnly = true;
        } else if (name == "--output") {
            cl.output = takeValue();
            if (cl.output.empty()) throw UsageError("--output needs a file name");
            exportOnly = true;
        } else if (name == "--researcher") {
            noValue();
            cl.researcher = true;
        } else if (name == "--password") {
            throw UsageError(
                "the password is never taken from the command line: use --password-file FILE or "
                "the environment variable VASKAROL_SERVER_PASSWORD");
        } else {
            throw UsageError("unknown option '" + args[i] + "'");
        }
    }
    takeCommand(cl, words);
    if (cl.researcher && cl.command != Command::AccountAdd) throw UsageError("--researcher belongs to account add");
    if (cl.command == Command::Export && !formatGiven) throw UsageError("export needs --format csv or --format jsonl");
    if (cl.command != Command::Export && (formatGiven || sinceGiven))
        throw UsageError("--format and --since belong to export");
    if (cl.command != Command::Export && exportOnly) throw UsageError("--deidentify and --output belong to export");
    return cl;
}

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
        if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
            throw UsageError("password file " + passwordFile +
                             " can be read or written by group or others; run: chmod 600 " + passwordFile);
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) throw UsageError("cannot read password file " + passwordFile);
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) throw UsageError("password file " + passwordFile + " holds no password on its first line");
        return line;
    }
    if (envValue && *envValue) return envValue;
    throw UsageError(
        "no password: give --password-file FILE (mode 0600) or set the environment variable "
        "VASKAROL_SERVER_PASSWORD");
}

std::string DefaultDatabasePath() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        throw UsageError("cannot find a data directory: give --db PATH");
    }
    const std::string dir = base + "/Vaskarol";
    // mkdir -p: the levels that exist already fail harmlessly; the check below decides.
    for (size_t pos = 1; pos <= dir.size(); ++pos)
        if (pos == dir.size() || dir[pos] == '/') ::mkdir(dir.substr(0, pos).c_str(), 0700);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UsageError("cannot create the data directory " + dir + ": give --db PATH");
    return dir + "/localserver.sqlite";
}
