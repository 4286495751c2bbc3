#include "local_server.h"

#include <httplib.h>

#include <QDateTime>
#include <QStringDecoder>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "auth.h"
#include "json_input.h"
#include "records/json.h"
#include "registry.h"

namespace {

constexpr std::string_view kPrefix = "/datasnap/rest/TwsdmCadastro/";

using Clock = std::chrono::steady_clock;
// Set when a request reaches routing; the logger turns it into the request's duration.
thread_local std::optional<Clock::time_point> t_requestStart;

const char* reasonPhrase(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 500: return "Internal Server Error";
    default: return "Error";
    }
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    // ensure_ascii: the error text may quote the client's input.
    nlohmann::json body = {{"error", message}};
    res.set_content(body.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace), "application/json");
}

void sendWrapped(httplib::Response& res, const std::string& recordJson) {
    res.status = 200;
    res.set_content("{\"result\":[[" + recordJson + "]]}", "application/json");
}

void sendCreated(httplib::Response& res, int status, int64_t id) {
    res.status = status;
    res.set_content("{\"id\":" + std::to_string(id) + "}", "application/json");
}

std::optional<std::string> percentDecode(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<QString> strictUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// A record number: 1 to 2^31-1, decimal digits only.
std::optional<int64_t> recordNumber(std::string_view s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return v;
}

std::string sanitizeForLog(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

QString memberText(const FlatObject& o, const std::string& name) {
    auto it = o.members.find(name);
    return it == o.members.end() ? QString() : QString::fromStdString(it->second.text);
}

int64_t memberInteger(const FlatObject& o, const std::string& name) {
    auto it = o.members.find(name);
    if (it == o.members.end()) return 0;
    if (it->second.type == ScalarValue::Type::Integer) return it->second.integer;
    return QString::fromStdString(it->second.text).toInt();  // checked as an int32 text
}

}  // namespace

struct LocalServer::Impl {
    explicit Impl(LocalServerOptions o) : opt(std::move(o)) {}

    LocalServerOptions opt;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Authenticator> auth;
    httplib::Server http;
    std::thread thread;
    std::atomic<bool> listenReturned{false};
    int port = 0;
    std::mutex logMutex;

    void log(const std::string& line) {
        if (!opt.log) return;
        std::lock_guard lock(logMutex);
        *opt.log << line << '\n';
        opt.log->flush();
    }

    void logRequest(const httplib::Request& req, const httplib::Response& res) {
        if (!opt.log) return;
        std::string path = req.target.substr(0, req.target.find('?'));
        std::string duration = "-";
        if (t_requestStart) {
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *t_requestStart).count();
            duration = QString::number(us / 1000.0, 'f', 2).toStdString() + " ms";
        }
        t_requestStart.reset();
        log(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString() + " " + req.remote_addr + " " +
            sanitizeForLog(req.method) + " " + sanitizeForLog(path) + " " + std::to_string(res.status) + " " +
            duration);
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        try {
            route(req, res);
        } catch (const std::exception& e) {
            log(std::string("error: ") + e.what());
            sendError(res, 500, "internal error");
        }
    }

    void route(const httplib::Request& req, httplib::Response& res) {
        const auto caller = auth->authenticate(req.get_header_value("Authorization"));
        if (!caller) {
            res.set_header("WWW-Authenticate", "Basic realm=\"Vaskarol\", charset=\"UTF-8\"");
            return sendError(res, 401, "authentication required");
        }
        // The raw target: a %2F inside a CRM must stay inside its segment.
        std::string_view target(req.target);
        target = target.substr(0, target.find('?'));
        if (target.substr(0, kPrefix.size()) != kPrefix) return sendError(res, 404, "no such resource");
        std::vector<std::string> seg;
        std::string_view rest = target.substr(kPrefix.size());
        for (;;) {
            auto slash = rest.find('/');
            auto decoded = percentDecode(rest.substr(0, slash));
            if (!decoded) return sendError(res, 400, "bad percent-encoding in the path");
            seg.push_back(std::move(*decoded));
            if (slash == std::string_view::npos) break;
            rest = rest.substr(slash + 1);
        }

        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        auto allow = [&](std::string_view allowed) {
            if (allowed.find(method) != std::string_view::npos) return true;
            res.set_header("Allow", std::string(allowed));
            sendError(res, 405, "method not allowed");
            return false;
        };

        if (seg.size() == 2 && seg[0] == "Sistema") {
            if (!allow("GET")) return;
            if (seg[1] != "1") return sendError(res, 404, "no such configuration record");
            return getSistema(res);
        }
        if (seg.size() == 2 && seg[0] == "Medico") {
            if (!allow("GET")) return;
            auto crm = strictUtf8(seg[1]);
            if (!crm) return sendError(res, 400, "the CRM is not UTF-8");
            return getMedico(*crm, res);
        }
        if (seg.size() == 2 && seg[0] == "Cadastro") {
            if (!allow("GET, POST")) return;
            if (method == "GET") {
                auto cpf = strictUtf8(seg[1]);
                if (!cpf) return sendError(res, 400, "the CPF is not UTF-8");
                return getCadastro(*cpf, *caller, res);
            }
            return postCadastro(seg[1], *caller, req, res);
        }
        if (seg.size() == 1 && seg[0] == "Cadastro") {
            if (!allow("PUT")) return;
            return putCadastro(*caller, req, res);
        }
        if (seg.size() == 1 && seg[0] == "JsonString") {
            if (!allow("PUT")) return;
            return putJsonString(req, res);
        }
        sendError(res, 404, "no such resource");
    }

    void getSistema(httplib::Response& res) {
        TCovid19Sistema s;
        s.Id = 1;
        s.Config = QStringLiteral("versao");
        s.Valor = QString::fromStdString(opt.valor);
        s.BloqueiaVersao = opt.block;
        sendWrapped(res, ObjectToJsonString(s).toStdString());
    }

    void getMedico(const QString& crm, httplib::Response& res) {
        auto found = registry->findPhysician(crm);
        sendWrapped(res, ObjectToJsonString(found ? *found : TCovid19{}).toStdString());
    }

    void getCadastro(const QString& cpf, const Caller& caller, httplib::Response& res) {
        auto found = registry->findRecordJson(cpf, caller);
        sendWrapped(res, found ? *found : ObjectToJsonString(TCovid19{}).toStdString());
    }

    // The record of a PUT or POST body, or nothing when the answer (400) is already set.
    std::optional<TCovid19> readRecord(const httplib::Request& req, httplib::Response& res) {
        std::string error;
        if (!ParseFlatObject(req.body, Covid19Members(), error)) {
            sendError(res, 400, error);
            return std::nullopt;
        }
        std::unique_ptr<TCovid19> record;
        try {
            record = JsonToObject<TCovid19>(QString::fromUtf8(req.body));
        } catch (const std::exception& e) {
            sendError(res, 400, e.what());
            return std::nullopt;
        }
        // Without them the record could never be found or changed again.
        if (record->GetPacienteCpf().trimmed().isEmpty()) {
            sendError(res, 400, "paciente_cpf is empty");
            return std::nullopt;
        }
        if (record->GetCRM().trimmed().isEmpty()) {
            sendError(res, 400, "crmuf is empty");
            return std::nullopt;
        }
        return *record;
    }

    void putCadastro(const Caller& caller, const httplib::Request& req, httplib::Response& res) {
        auto record = readRecord(req, res);
        if (!record) return;
        auto r = registry->insertRecord(std::move(*record), caller);
        if (r.outcome == Registry::Outcome::Forbidden)
            return sendError(res, 403, "the record names another physician");
        if (r.outcome == Registry::Outcome::Conflict)
            return sendError(res, 409, "a record for this CPF already exists");
        sendCreated(res, 201, r.id);
    }

    void postCadastro(const std::string& idText, const Caller& caller, const httplib::Request& req,
                      httplib::Response& res) {
        auto id = recordNumber(idText);
        if (!id) return sendError(res, 404, "no such record");
        auto record = readRecord(req, res);
        if (!record) return;
        auto r = registry->replaceRecord(*id, std::move(*record), caller);
        switch (r.outcome) {
        case Registry::Outcome::NotFound: return sendError(res, 404, "no such record");
        case Registry::Outcome::Forbidden: return sendError(res, 403, "the record belongs to another physician");
        case Registry::Outcome::Conflict: return sendError(res, 409, "another record holds this CPF");
        case Registry::Outcome::Done: return sendCreated(res, 200, r.id);
        }
    }

    void putJsonString(const httplib::Request& req, httplib::Response& res) {
        std::string error;
        auto envelope = ParseFlatObject(req.body, EnvelopeMembers(), error);
        if (!envelope) return sendError(res, 400, error);
        AuditEntry e;
        e.operacao = memberText(*envelope, "operacao").toStdString();
        e.idCovid19 = memberInteger(*envelope, "id_covid19");
        e.ip = memberText(*envelope, "ip").toStdString();
        e.nomeComputador = memberText(*envelope, "nome_computador").toStdString();
        e.remoteAddress = req.remote_addr;
        e.text = req.body;
        sendCreated(res, 201, registry->addAudit(e));
    }
};

LocalServer::LocalServer(LocalServerOptions options) : d(std::make_unique<Impl>(std::move(options))) {}

LocalServer::~LocalServer() { stop(); }

void LocalServer::start() {
    if (d->thread.joinable()) return;
    if (d->opt.password.empty()) throw std::runtime_error("no password given");
    if (d->opt.dbPath.empty()) throw std::runtime_error("no database path given");
    d->registry = std::make_unique<Registry>(d->opt.dbPath);
    d->auth = std::make_unique<Authenticator>(d->opt.user, d->opt.password, *d->registry);
    if (d->opt.seedDemo) d->registry->seedDemoPhysician();

    auto& http = d->http;
    http.set_payload_max_length(d->opt.maxBodyBytes);
    // Headers and body go out in separate writes; without this Nagle holds the body back.
    http.set_tcp_nodelay(true);
    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_requestStart = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    // One catch-all per method: the routing above tells 404 from 405 itself.
    http.Get(".*", handler).Put(".*", handler).Post(".*", handler);
    http.Delete(".*", handler).Patch(".*", handler).Options(".*", handler);
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            // Answers that the library makes itself (413, 400) get the same JSON error form.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            sendError(res, res.status, reasonPhrase(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        d->log("error: unexpected exception");
        sendError(res, 500, "internal error");
    });
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) { d->logRequest(req, res); });

    if (d->opt.port == 0) {
        d->port = http.bind_to_any_port(d->opt.listenAddress);
        if (d->port < 0) throw std::runtime_error("cannot listen on " + d->opt.listenAddress);
    } else {
        if (!http.bind_to_port(d->opt.listenAddress, d->opt.port))
            throw std::runtime_error("cannot listen on " + d->opt.listenAddress + " port " +
                                     std::to_string(d->opt.port));
        d->port = d->opt.port;
    }
    d->listenReturned = false;
    d->thread = std::thread([this] {
        d->http.listen_after_bind();
        d->listenReturned = true;
    });
    // stop() only reaches a server whose accept loop runs; the socket already
    // queues connections, so this wait is short.
    while (!http.is_running() && !d->listenReturned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalServer::stop() {
    if (!d->thread.joinable()) return;
    d->http.stop();
    d->thread.join();
}

int LocalServer::port() const { return d->port; }

std::string LocalServer::url() const {
    const std::string& a = d->opt.listenAddress;
    std::string host = a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return "http://" + host + ":" + std::to_string(d->port);
}
