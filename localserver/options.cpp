#include "options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

const char* const kUsage =
    "Usage: VaskarolLocalServer [options]\n"
    "A registry server for trying the program on one machine.\n"
    "\n"
    "  --listen ADDR         address to listen on (default 127.0.0.1)\n"
    "  --port N              port; 0 picks a free one (default 0)\n"
    "  --db PATH             SQLite database file\n"
    "                        (default ${XDG_DATA_HOME:-~/.local/share}/Vaskarol/localserver.sqlite)\n"
    "  --user NAME           user name for Basic authentication (default medico)\n"
    "  --password-file FILE  file whose first line is the password (mode 0600)\n"
    "  --valor TEXT          program version the configuration record names (default 1.1.0)\n"
    "  --block               the configuration record blocks earlier versions\n"
    "  --seed-demo           add the demonstration physician (CRM 12345-SP) when missing\n"
    "  --help                show this text\n"
    "\n"
    "Without --password-file the password is read from VASKAROL_SERVER_PASSWORD.\n"
    "When ready, one line 'listening on http://ADDR:PORT' is printed on standard output.\n"
    "Each request is logged on one line to standard error.\n";

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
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
        } else if (name == "--password") {
            throw UsageError(
                "the password is never taken from the command line: use --password-file FILE or "
                "the environment variable VASKAROL_SERVER_PASSWORD");
        } else {
            throw UsageError("unknown option '" + args[i] + "'");
        }
    }
    return cl;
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
