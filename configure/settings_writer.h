#pragma once

#include <QString>

// Writes the three server settings into the INI file at `path` ([General]
// ServerBaseURL, ServerUserName, ServerPassword, and ServerCACertificate when
// `caFile` is not empty, removed when it is), keeping any other key the file holds. The file is replaced whole or not at all, and is readable and writable
// by its owner alone; folders it creates are the owner's alone too.
// Returns an empty text, or why it could not be written (in Portuguese).
QString WriteServerSettings(const QString& path, const QString& baseUrl, const QString& user,
                            const QString& password, const QString& caFile = {});
