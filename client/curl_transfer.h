#pragma once

#include <QByteArray>
#include <atomic>
#include <vector>

#include "client/rest.h"

// One request on a fresh libcurl easy handle. Internal to the client: the REST
// objects translate themselves into this and read the result back.
struct CurlResult {
    bool ok = false;
    QByteArray error;       // the transport's description when !ok
    TRESTFailure failure = TRESTFailure::None;
    // Some of the request reached the server: a write may have been taken though no answer came.
    bool requestSent = false;
    int status = 0;
    QByteArray statusLine;  // of the last reply, after redirects
    QByteArray contentType;
    QByteArray body;
};

struct CurlTransfer {
    TRESTMethod method = TRESTMethod::GET;
    QByteArray url;
    std::vector<QByteArray> headers;  // complete "Name: value" lines
    QByteArray body;                  // sent on PUT and POST only
    bool followRedirects = true;
    QByteArray caFile;  // PEM authorities trusted besides the system's store; empty: the store alone
    int connectTimeoutMs = 30000;
    int idleTimeoutMs = 30000;  // the reply: this long without any data ends the request
    int deadlineMs = 120000;    // the whole request, connecting and every redirect included
    qint64 maxReplyBytes = 4 << 20;   // the body of one reply
    qint64 maxHeaderBytes = 64 << 10;  // the header lines of one reply
    // Set from another thread to end the transfer soon, as a failed connection.
    const std::atomic<bool>* cancelled = nullptr;

    CurlResult perform() const;
};
