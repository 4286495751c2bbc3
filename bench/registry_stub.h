/*
 * Builds both replies once at construction, wrapped as the registry wraps one object, and serves
 * each from a fixed GET route on a free loopback port chosen at bind time. Listening runs on its
 * own thread. The constructor spins until the server reports running, so base() can be used at
 * once. The destructor stops the server before joining that thread.
 */
#pragma once
// A registry that answers the version check and one physician's lookup from memory,
// on 127.0.0.1: the requests the client benchmarks time, with no server work to speak of.
#include <httplib.h>

#include <QString>
#include <string>
#include <thread>

#include "records/json.h"

inline const std::string kResourcePrefix = "/datasnap/rest/TwsdmCadastro";

class RegistryStub {
public:
    RegistryStub() {
        const std::string sistemaReply =
            wrap(QStringLiteral(R"({"id":1,"config":"","valor":"1.1.0","bloqueia_versao_anterior":false})"));
        TCovid19 medico;
        medico.SetId(12);
        medico.SetCRM(QStringLiteral("123456SP"));
        medico.SetMedico(QStringLiteral("Dra. Conceição Araújo"));
        const std::string medicoReply = wrap(ObjectToJsonString(medico));
        // Routes match these exact paths only; another CRM or id has no handler here.
        m_server.Get(kResourcePrefix + "/Sistema/1", [sistemaReply](const httplib::Request&, httplib::Response& res) {
            res.set_content(sistemaReply, "application/json");
        });
        m_server.Get(kResourcePrefix + "/Medico/123456SP",
                     [medicoReply](const httplib::Request&, httplib::Response& res) {
                         res.set_content(medicoReply, "application/json");
                     });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The thread captures this, so the object must never be moved or copied, hence the deleted
        // copy operations.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~RegistryStub() {
        m_server.stop();
        m_thread.join();
    }
    RegistryStub(const RegistryStub&) = delete;
    RegistryStub& operator=(const RegistryStub&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    // The registry's wrapping of one object.
    static std::string wrap(const QString& json) { return "{\"result\":[[" + json.toStdString() + "]]}"; }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};
