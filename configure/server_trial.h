#pragma once

#include <QString>

class TRESTWaiter;

// What the registry server made of an address, a user name and a password.
enum class TrialOutcome {
    Accepted,     // answered the configuration record with 2xx
    Refused,      // answered 401 or 403: the user name or the password is wrong
    NotRegistry,  // answered, but not as the registry does (another status, or not a record)
    ServerError,  // answered 500 or above
    NoAnswer,     // not reached, broken connection, time-out
    Cancelled,    // "Cancelar" pressed while the server was asked
    BadAddress,   // not an http:// or https:// address; nothing was sent
};

struct TrialResult {
    TrialOutcome outcome = TrialOutcome::NoAnswer;
    QString message;    // for the physician, in Portuguese
    QString technical;  // the status line or the transport's words; empty when nothing was sent
};

// The address as it is stored: blanks and trailing slashes removed.
QString NormalizeServerAddress(const QString& address);

// Asks the server for its configuration record (GET Sistema/1) with these values,
// through the program's own client, and says what came of it.
// Blocks until the reply or the client's time-outs (tests may shorten those); the
// request waits through `waiter` when given.
TrialResult TryServer(const QString& address, const QString& user, const QString& password,
                      int timeoutMs = 30000, TRESTWaiter* waiter = nullptr);
