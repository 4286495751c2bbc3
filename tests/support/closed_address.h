#pragma once

#include <QString>

// "http://127.0.0.1:PORT" where nothing listens: a port the system gave out and took back.
QString ClosedAddress();
