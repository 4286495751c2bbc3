#pragma once

#include <QString>

// The computer's IPv4 address (the last one its name resolves to) and its name
// (at most 15 characters); empty on any failure.
QString GetLocalIP();
QString GetLocalComputerName();
