#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <vector>

#include "rest.h"

// One request on a fresh libcurl easy handle. Internal to the client: the REST
// objects translate themselves into this and read the result back.
struct CurlResult {
    bool ok = false;
    QByteArray error;       // the transport's description when !ok
    int status = 0;
    QByteArray statusLine;  // of the last reply, after redirects
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;  // of the last reply
    QByteArray body;
};

struct CurlTransfer {
    TRESTMethod method = TRESTMethod::GET;
    QByteArray url;
    std::vector<QByteArray> headers;  // complete "Name: value" lines
    QByteArray body;                  // sent on PUT and POST only
    bool followRedirects = true;
    int connectTimeoutMs = 30000;
    int idleTimeoutMs = 30000;  // the reply: this long without any data ends the request

    CurlResult perform() const;
};
