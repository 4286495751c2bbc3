#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "local_server.h"

// A command line or password source that cannot be used; the message is for the user.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    LocalServerOptions server;  // password not yet filled in
    std::string passwordFile;
    bool help = false;
};

// Raises UsageError on an unknown option or a bad value.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The password: the first line of `passwordFile` when one is named (a file that
// group or others can read is refused), else `envValue`. Never from the command
// line, never built in. Raises UsageError when there is none.
std::string LoadPassword(const std::string& passwordFile, const char* envValue);

// ${XDG_DATA_HOME:-~/.local/share}/Vaskarol/localserver.sqlite, its folder created.
std::string DefaultDatabasePath();

extern const char* const kUsage;
