#pragma once

#include <QString>

// The three settings (and an optional private authority), from $XDG_CONFIG_HOME/Vaskarol/KLV-COVID19.ini ([General]).
// When the file is missing or unusable, `problem` says why (naming the file and,
// where it applies, the key or `chmod 600`) and every request fails with it.
enum class TSettingsProblem { None, Missing, Unreadable, NotIni, OpenToOthers, NoBaseURL, UserInfoInAddress };

struct ServerSettings {
    QString ServerBaseURL;
    QString ServerUserName;
    QString ServerPassword;
    QString ServerCACertificate;  // optional: a PEM file of authorities trusted besides the system's
    QString problem;  // empty when the settings can be used
    TSettingsProblem problemKind = TSettingsProblem::None;
    QString filePath;
};

QString SettingsFilePath();
ServerSettings LoadServerSettings();
ServerSettings LoadServerSettings(const QString& filePath);
