#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_export.h"
#include "local_server.h"

// A command line or password source that cannot be used; the message is for the user.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the program is asked to do: serve (no command word), or one of the
// operator's commands on the database named by --db.
enum class Command { Serve, AccountAdd, AccountRemove, AccountList, AccountPasswd, Backup, Export, CaseHistory, CaseRemove, DemoData };

struct CommandLine {
    LocalServerOptions server;  // password not yet filled in
    std::string passwordFile;
    std::string tlsCertFile;
    std::string tlsKeyFile;
    bool help = false;
    bool version = false;
    Command command = Command::Serve;
    std::vector<std::string> operands;  // the command's words after its name: CRM USER, USER, FILE, CPF, N
    ExportFormat exportFormat = ExportFormat::Csv;
    std::string since;  // export: yyyy-mm-dd, or "" for every case
    ExportFields exportFields = ExportFields::Whole;
    std::string output;    // export: the new file to write, or "" for standard output
    long demoCount = 0;    // demo-data: how many cases
    bool researcher = false;  // account add: a researcher's login, operands USER only
};

// Raises UsageError on an unknown option or a bad value.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The password: the first line of `passwordFile` when one is named (a file that
// group or others can read is refused), else `envValue`. Never from the command
// line, never built in. Raises UsageError when there is none.
std::string LoadPassword(const std::string& passwordFile, const char* envValue);

// Reads the certificate and key named by --tls-cert and --tls-key into `server`.
// A key file that group or others can read or write is refused, as the password file is.
// Raises UsageError.
void LoadTlsFiles(CommandLine& cl);

// The warning printed at every start when plain HTTP serves an address other
// than loopback; empty when there is none to give.
std::string PlainHttpWarning(const LocalServerOptions& options);

// Reads the password of a new account: the first line of `in`, without its line end.
// Raises UsageError when it is empty.
std::string ReadNewPassword(std::istream& in);

// ${XDG_DATA_HOME:-~/.local/share}/Vaskarol/localserver.sqlite, its folder created.
std::string DefaultDatabasePath();

extern const char* const kUsage;
