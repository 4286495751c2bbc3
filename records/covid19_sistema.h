#pragma once

#include <QString>
#include <cstdint>

// The server's configuration record, read once at start-up.
// Member order (the JSON order) follows the fields, not the properties.
class TCovid19Sistema {
public:
    int32_t Id = 0;
    QString Config;
    QString Valor;
    bool BloqueiaVersao = false;
};

// The audit envelope sent ahead of every record.
class TCovid19Json {
public:
    int32_t Id = 0;
    QString jsonstring;
    QString operacao;
    QString ip;
    QString nomecomputador;
    int32_t id_covid19 = 0;
};
