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
    Certificate,  // the server's certificate was not accepted; nothing was sent
    OutdatedTLS,  // the server offers only TLS older than 1.2; nothing was sent
    InsecureRedirect,  // the https address sent the request on to plain http
    BadCAFile,    // the private authority's file cannot be used; nothing was sent
    BadAddress,   // not an http:// or https:// address, or one with user:password@; nothing was sent
};

struct TrialResult {
    TrialOutcome outcome = TrialOutcome::NoAnswer;
    QString message;    // for the physician, in Portuguese
    QString technical;  // the status line or the transport's words; empty when nothing was sent
};

// The address as it is stored: blanks and trailing slashes removed.
QString NormalizeServerAddress(const QString& address);

// Whether an address leads to this computer only (localhost, 127.x.x.x, ::1),
// where plain http crosses no network.
bool IsLoopbackAddress(const QString& address);

// Asks the server for its configuration record (GET Sistema/1) with these values,
// through the program's own client, and says what came of it. `caFile`: a PEM file
// of authorities trusted besides the system's, or empty.
// Blocks until the reply or the client's time-outs (tests may shorten those); the
// request waits through `waiter` when given.
TrialResult TryServer(const QString& address, const QString& user, const QString& password,
                      int timeoutMs = 30000, const QString& caFile = {}, TRESTWaiter* waiter = nullptr);
