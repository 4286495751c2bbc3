/*
 * Serves the client's REST paths through HttpEngine, with LocalServer::Impl as the engine's
 * handler. admit() passes the Authorization header to the Authenticator before any body byte is
 * read; a password whose hash must be checked is deferred onto the AuthPool, and its worker
 * resumes the connection. Only an accepted request has its body read and reaches serve(), which
 * routes by the path segments under kPrefix to the registry. completed() writes one access-log
 * line per request with CPF digits masked. start() builds the registry, authenticator, pool,
 * lookup counter and engine in that order; stop() drains the pool before stopping the engine.
 */
#include "local_server.h"

#include <QDateTime>
#include <QStringDecoder>
#include <algorithm>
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
#include "auth_pool.h"
#include "http_engine.h"
#include "json_input.h"
#include "panel.h"
#include "records/json.h"
#include "registry.h"
#include "throttle.h"

namespace {

// Every record path lives under this prefix; route() splits what follows it into segments.
constexpr std::string_view kPrefix = "/datasnap/rest/TwsdmCadastro/";

// The engine's own refusals reach the client with this text as their error message.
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
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

void sendError(HttpResponse& res, int status, const std::string& message) {
    res.status = status;
    // ensure_ascii: the error text may quote the client's input.
    nlohmann::json body = {{"error", message}};
    res.contentType = "application/json";
    // The replace handler turns invalid UTF-8 in the message into a replacement character rather
    // than letting dump throw.
    res.body = body.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The record is nested as result:[[record]]; the text is spliced in unescaped, so recordJson must
// already be JSON.
void sendWrapped(HttpResponse& res, const std::string& recordJson) {
    res.status = 200;
    res.contentType = "application/json";
    res.body = "{\"result\":[[" + recordJson + "]]}";
}

void sendCreated(HttpResponse& res, int status, int64_t id) {
    res.status = status;
    res.contentType = "application/json";
    res.body = "{\"id\":" + std::to_string(id) + "}";
}

// Each %XX becomes one byte and other bytes are copied, '+' included. A % without two hex digits
// after it rejects the whole string, as for "12%4" or "%G1"; decoded bytes may be NUL or '/' and
// are not checked as UTF-8.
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

// The decoder reports malformed sequences, so a bad segment is refused instead of being looked up
// with replacement characters in it.
std::optional<QString> strictUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// A record number: 1 to 2^31-1, decimal digits only.
std::optional<int64_t> recordNumber(std::string_view s) {
    // Eleven or more digits cannot be in range, and the cap keeps v from overflowing int64. "0"
    // and "2147483648" fail; "007" gives 7.
    if (s.empty() || s.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return v;
}

// C0 controls and DEL become '?' so a client's value cannot break or forge a log line; bytes above
// 0x7f pass through.
std::string sanitizeForLog(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One path segment as the log shows it. A CPF keeps only its last two digits:
// enough to tell requests apart, too little to name the patient.
std::string segmentForLog(std::string_view raw, bool holdsCpf) {
    // Masking works on the decoded text, so digits sent as %33 are masked too; a segment that does
    // not decode is masked as it stands. "123.456.789-01" becomes "***.***.***-01".
    auto decoded = percentDecode(raw);
    std::string text = decoded ? *decoded : std::string(raw);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Record numbers and CRMs are shorter than a CPF; anything as long may be one.
    if (!holdsCpf && std::count_if(text.begin(), text.end(), isDigit) < 11) return std::string(raw);
    int kept = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it)
        if (isDigit(*it) && ++kept > 2) *it = '*';
    return text;
}

// The request path for the log: no query, CPFs masked, no control characters.
std::string pathForLog(std::string_view method, std::string_view target) {
    // Segments are cut on the raw '/', so a %2F stays in its segment. GET
    // /datasnap/rest/TwsdmCadastro/Cadastro/12345678901 logs the last segment as *********01.
    target = target.substr(0, target.find('?'));
    std::string out;
    bool afterCadastro = false;
    for (size_t start = 0;;) {
        size_t slash = target.find('/', start);
        std::string_view raw = target.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // After Cadastro comes a CPF, except in a POST, where it is a record number.
        out += segmentForLog(raw, afterCadastro && method != "POST");
        afterCadastro = equalsIgnoringCase(raw, "Cadastro");
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    // Sanitized after masking, because decoding can turn %0A into a control byte.
    return sanitizeForLog(out);
}

// An absent member reads as an empty QString, a null one too, since its text is empty; a number
// gives the digits it was written with.
QString memberText(const FlatObject& o, const std::string& name) {
    auto it = o.members.find(name);
    return it == o.members.end() ? QString() : QString::fromStdString(it->second.text);
}

// A string member has already passed the int32 check in fits(), so toInt converts it; absent or
// null gives 0.
int64_t memberInteger(const FlatObject& o, const std::string& name) {
    auto it = o.members.find(name);
    if (it == o.members.end()) return 0;
    if (it->second.type == ScalarValue::Type::Integer) return it->second.integer;
    return QString::fromStdString(it->second.text).toInt();  // checked as an int32 text
}

}  // namespace

// The handler the engine calls from several threads at once. opt is only read after construction,
// and the members start() builds are set before the engine runs; logMutex serializes writes to the
// log stream.
struct LocalServer::Impl : HttpHandler {
    explicit Impl(LocalServerOptions o) : opt(std::move(o)) {}

    LocalServerOptions opt;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Authenticator> auth;
    std::unique_ptr<AuthPool> authPool;
    std::unique_ptr<WindowCounter> foreignLookups;
    std::unique_ptr<HttpEngine> http;
    int port = 0;
    std::mutex logMutex;

    // Flushed per line so a line is complete in the stream before the lock is released.
    void log(const std::string& line) {
        if (!opt.log) return;
        std::lock_guard lock(logMutex);
        *opt.log << line << '\n';
        opt.log->flush();
    }

    // The client's address for the log and for the authors of changes (behind the
    // trusted proxy, the engine has already put the forwarded one here).
    std::string clientAddress(const HttpRequest& req) const { return req.remoteAddress; }

    // Empty when no Caller was stored, as for a request answered in admit() before authentication.
    static std::string loginOf(const HttpRequest& req) {
        const auto* caller = std::any_cast<Caller>(&req.caller);
        return caller ? caller->login : std::string();
    }

    Author authorOf(const HttpRequest& req) const { return {loginOf(req), clientAddress(req)}; }

    static void sendUnauthorized(HttpResponse& res) {
        // The challenge asks for Basic credentials sent as UTF-8.
        res.headers.emplace_back("WWW-Authenticate", "Basic realm=\"Vaskarol\", charset=\"UTF-8\"");
        sendError(res, 401, "authentication required");
    }

    // Retry-After is at least 1, so a wait of 0 or less from a counter still reaches the client as
    // one second.
    static void sendRetryLater(HttpResponse& res, int status, long long seconds, const std::string& message) {
        res.headers.emplace_back("Retry-After", std::to_string(std::max(seconds, 1LL)));
        sendError(res, status, message);
    }

    // The quick answers here; a password that needs its hash checked goes to the pool.
    Admission admit(HttpRequest& req, HttpResponse& res) override {
        // Runs before the body is read, so a refused client's body is never buffered. A Known step
        // stores the Caller that route() requires.
        AuthStep step = auth->begin(req.header("Authorization"), req.remoteAddress);
        switch (step.kind) {
        case AuthStep::Kind::Known:
            req.caller = std::move(*step.caller);
            return Admission::Accept;
        case AuthStep::Kind::Refused:
            sendUnauthorized(res);
            return Admission::Answer;
        case AuthStep::Kind::Throttled:
            log("login slowed down: " + sanitizeForLog(req.remoteAddress) + ", " +
                std::to_string(step.retryAfterSeconds) + " s");
            sendRetryLater(res, 429, step.retryAfterSeconds, "too many failed logins; try again later");
            return Admission::Answer;
        case AuthStep::Kind::NeedsCheck:
            // The step waits in pending for defer(), which the engine calls for this same request.
            req.pending = std::move(step);
            return Admission::Defer;
        }
        return Admission::Answer;
    }

    void defer(HttpRequest& req, HttpResponse& res, std::function<void(bool)> resume) override {
        // The step moves out of pending into a shared_ptr the queued task captures; pending is
        // then left empty.
        auto step = std::make_shared<AuthStep>(std::any_cast<AuthStep&&>(std::move(req.pending)));
        req.pending.reset();
        // The request and its answer live until resume() is called: the engine holds them.
        bool queued = authPool->submit([this, step, &req, &res, resume] {
            // Each path through the task calls resume once, and res is set before any
            // resume(false).
            std::optional<Caller> caller;
            try {
                caller = auth->finish(*step);
            } catch (const std::exception& e) {
                log(std::string("error: ") + e.what());
                sendError(res, 500, "internal error");
                return resume(false);
            }
            if (!caller) {
                sendUnauthorized(res);
                return resume(false);
            }
            req.caller = std::move(*caller);
            resume(true);
        });
        // If submit reports that the task was not queued, the request is answered 503 here and
        // resumed at once, keeping resume's once-only rule.
        if (queued) return;
        sendRetryLater(res, 503, 1, "too many logins at once; try again shortly");
        resume(false);
    }

    // Any std::exception from routing or the registry becomes a logged 500 with a fixed message,
    // so its text never reaches the client.
    void serve(HttpRequest& req, HttpResponse& res) override {
        try {
            route(req, res);
        } catch (const std::exception& e) {
            log(std::string("error: ") + e.what());
            sendError(res, 500, "internal error");
        }
    }

    void refuse(int status, HttpResponse& res) override { sendError(res, status, reasonPhrase(status)); }

    void completed(const HttpRequest& req, int status, std::chrono::microseconds duration) override {
        if (!opt.log) return;
        // The login, never a password, CPF or body: names who asked.
        const std::string login = loginOf(req);
        // Fields: UTC time, client address, login or '-', method, masked path, status or '-' when
        // it is 0, and duration in ms with two decimals: 1534 microseconds prints 1.53 ms.
        log(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString() + " " + clientAddress(req) + " " +
            (login.empty() ? std::string("-") : sanitizeForLog(login)) + " " + sanitizeForLog(req.method) + " " +
            pathForLog(req.method, req.target) + " " + (status ? std::to_string(status) : std::string("-")) + " " +
            QString::number(duration.count() / 1000.0, 'f', 2).toStdString() + " ms");
    }

    // A request without a Caller gets 401. Panel paths are served to any caller before the
    // researcher check, so a researcher reaches only those. Each raw segment is decoded on its
    // own, and an empty trailing segment counts: .../Cadastro/ gives ["Cadastro", ""].
    void route(const HttpRequest& req, HttpResponse& res) {
        const auto* caller = std::any_cast<Caller>(&req.caller);
        if (!caller) return sendError(res, 401, "authentication required");
        if (IsPanelPath(req.target)) return ServePanel(req, *caller, *registry, res);
        if (caller->researcher) return sendError(res, 403, "a researcher's login reads the panel only");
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

        // HEAD is treated as GET, so allowed lists need not name it.
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        // Compares method with each comma-separated name, skipping spaces after a comma. With no
        // match it sets Allow and 405 and returns false: PUT on allow("GET, POST") answers 405
        // with Allow: GET, POST.
        auto allow = [&](std::string_view allowed) {
            // Whole names only: "T" or "ET" must not pass as a part of "PUT" or "GET".
            for (std::string_view rest = allowed; !rest.empty();) {
                const auto comma = rest.find(',');
                if (rest.substr(0, comma) == method) return true;
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                while (rest.starts_with(' ')) rest.remove_prefix(1);
            }
            res.headers.emplace_back("Allow", std::string(allowed));
            sendError(res, 405, "method not allowed");
            return false;
        };

        if (seg.size() == 2 && seg[0] == "Sistema") {
            if (!allow("GET")) return;
            // Only configuration record 1 exists.
            if (seg[1] != "1") return sendError(res, 404, "no such configuration record");
            return getSistema(res);
        }
        if (seg.size() == 2 && seg[0] == "Medico") {
            if (!allow("GET")) return;
            auto crm = strictUtf8(seg[1]);
            if (!crm) return sendError(res, 400, "the CRM is not UTF-8");
            return getMedico(*crm, *caller, res);
        }
        if (seg.size() == 2 && seg[0] == "Cadastro") {
            if (!allow("GET, POST")) return;
            if (method == "GET") {
                auto cpf = strictUtf8(seg[1]);
                if (!cpf) return sendError(res, 400, "the CPF is not UTF-8");
                return getCadastro(*cpf, *caller, req, res);
            }
            // No UTF-8 check here: recordNumber takes ASCII digits only.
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

    // Built from the options valor and block, not read from the registry.
    void getSistema(HttpResponse& res) {
        TCovid19Sistema s;
        s.Id = 1;
        s.Config = QStringLiteral("versao");
        s.Valor = QString::fromStdString(opt.valor);
        s.BloqueiaVersao = opt.block;
        sendWrapped(res, ObjectToJsonString(s).toStdString());
    }

    // A physician's login reads only its own physician record; another CRM is
    // answered as one the registry does not know.
    void getMedico(const QString& crm, const Caller& caller, HttpResponse& res) {
        // Ownership is checked on the registry's key for the CRM before any lookup, so a foreign
        // CRM and an unknown one both answer with an empty record.
        auto found = caller.owns(Registry::crmKey(crm)) ? registry->findPhysician(crm) : std::nullopt;
        sendWrapped(res, ObjectToJsonString(found ? *found : TCovid19{}).toStdString());
    }

    // Another physician's patient is answered with a stand-in that tells the
    // program only that: no real number, no real CRM. Such lookups are counted
    // per physician; past the hourly limit every lookup of a CPF not the
    // caller's own is refused, so the refusal itself tells nothing.
    void getCadastro(const QString& cpf, const Caller& caller, const HttpRequest& req, HttpResponse& res) {
        // Admins are never counted. For others, a miss or a foreign hit is refused with 429 once
        // the window is spent, so a refusal does not tell a miss from a foreign record. Only a
        // foreign hit takes from the counter; a miss is checked but takes nothing, and a hit on
        // the caller's own record is sent as found.
        auto found = registry->findRecordJson(cpf, caller);
        const bool foreign = found && Registry::isOtherPhysiciansRecord(*found);
        if (!caller.admin && (foreign || !found)) {
            const std::string key = "crm:" + caller.crmKey;
            const std::string who = "CRM " + sanitizeForLog(caller.crmKey) + " from " + sanitizeForLog(req.remoteAddress);
            if (long long wait = foreignLookups->waitSeconds(key); wait > 0) {
                log("lookups of other physicians' patients past the limit: " + who);
                return sendRetryLater(res, 429, wait, "too many lookups of other physicians' patients");
            }
            if (foreign) {
                log("lookup of another physician's patient: " + who);
                // take() fails when this lookup itself crosses the limit, and the wait is read
                // afresh for Retry-After.
                if (!foreignLookups->take(key))
                    return sendRetryLater(res, 429, foreignLookups->waitSeconds(key),
                                          "too many lookups of other physicians' patients");
            }
        }
        sendWrapped(res, found ? *found : ObjectToJsonString(TCovid19{}).toStdString());
    }

    // False, with 413 set, when the body is larger than `limit`.
    static bool withinSize(const HttpRequest& req, HttpResponse& res, std::size_t limit) {
        // An equal size passes: a limit of 100 accepts a 100-byte body and refuses 101.
        if (req.body.size() <= limit) return true;
        sendError(res, 413, "the body is larger than " + std::to_string(limit) + " bytes");
        return false;
    }
    bool withinRecordSize(const HttpRequest& req, HttpResponse& res) {
        return withinSize(req, res, opt.maxRecordBytes);
    }
    // The envelope carries the record escaped once more (a quote or an escape
    // takes one more byte): twice the record's cap, so that every record the
    // server takes can also have its audit row.
    bool withinEnvelopeSize(const HttpRequest& req, HttpResponse& res) {
        // A record cap of 1 MiB admits envelopes up to 2 MiB.
        return withinSize(req, res, 2 * opt.maxRecordBytes);
    }

    // The record of a PUT or POST body, or nothing when the answer (400, 413) is already set.
    std::optional<TCovid19> readRecord(const HttpRequest& req, HttpResponse& res) {
        // Size is checked before parsing, and ParseFlatObject vets member types before
        // JsonToObject runs; an exception from JsonToObject still becomes 400 with its message.
        if (!withinRecordSize(req, res)) return std::nullopt;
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

    // Any outcome other than Forbidden or Conflict answers 201 with r.id.
    void putCadastro(const Caller& caller, const HttpRequest& req, HttpResponse& res) {
        auto record = readRecord(req, res);
        if (!record) return;
        auto r = registry->insertRecord(std::move(*record), caller, authorOf(req));
        if (r.outcome == Registry::Outcome::Forbidden)
            return sendError(res, 403, "the record names another physician");
        if (r.outcome == Registry::Outcome::Conflict)
            return sendError(res, 409, "a record for this CPF already exists");
        sendCreated(res, 201, r.id);
    }

    void postCadastro(const std::string& idText, const Caller& caller, const HttpRequest& req,
                      HttpResponse& res) {
        // An id outside 1 to 2^31-1, or not all digits, answers 404 before the body is parsed, as
        // an unknown record does.
        auto id = recordNumber(idText);
        if (!id) return sendError(res, 404, "no such record");
        auto record = readRecord(req, res);
        if (!record) return;
        auto r = registry->replaceRecord(*id, std::move(*record), caller, authorOf(req));
        switch (r.outcome) {
        case Registry::Outcome::NotFound: return sendError(res, 404, "no such record");
        case Registry::Outcome::Forbidden: return sendError(res, 403, "the record belongs to another physician");
        case Registry::Outcome::Conflict: return sendError(res, 409, "another record holds this CPF");
        // Done answers 200 with the record's id.
        case Registry::Outcome::Done: return sendCreated(res, 200, r.id);
        }
    }

    // Only the envelope's members are checked; the body is stored whole as the audit text, and an
    // absent id_covid19 is stored as 0. addAudit's result is sent as id.
    void putJsonString(const HttpRequest& req, HttpResponse& res) {
        if (!withinEnvelopeSize(req, res)) return;
        std::string error;
        auto envelope = ParseFlatObject(req.body, EnvelopeMembers(), error);
        if (!envelope) return sendError(res, 400, error);
        AuditEntry e;
        e.operacao = memberText(*envelope, "operacao").toStdString();
        e.idCovid19 = memberInteger(*envelope, "id_covid19");
        e.ip = memberText(*envelope, "ip").toStdString();
        e.nomeComputador = memberText(*envelope, "nome_computador").toStdString();
        // The envelope's operacao, ip and computer name are the client's claim;
        // the server's own columns say who sent it, from where and when.
        e.remoteAddress = clientAddress(req);
        e.author = loginOf(req);
        e.text = req.body;
        sendCreated(res, 201, registry->addAudit(e));
    }
};

// hardware_concurrency may return 0; the floor gives 2 threads then, and on single-core machines.
unsigned DefaultServerThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(cores, 2u);
}

LocalServer::LocalServer(LocalServerOptions options) : d(std::make_unique<Impl>(std::move(options))) {}

LocalServer::~LocalServer() { stop(); }

// A second call while running returns at once. Every component exists before http->start(), and
// d->http is set last, so a throw from the engine leaves the server stopped and start() can be
// called again.
void LocalServer::start() {
    if (d->http) return;
    if (d->opt.password.empty()) throw std::runtime_error("no password given");
    if (d->opt.dbPath.empty()) throw std::runtime_error("no database path given");
    // Passwords and health data cross the network only under TLS, unless the
    // operator says in so many words that something else protects them.
    if (!tls() && !d->opt.plainHttp && !IsLoopbackAddress(d->opt.listenAddress))
        throw std::runtime_error("refusing plain HTTP on " + d->opt.listenAddress +
                                 ", which is not a loopback address: give --tls-cert FILE and --tls-key FILE, "
                                 "or put a TLS proxy in front and say --plain-http");
    d->registry = std::make_unique<Registry>(d->opt.dbPath);
    d->auth = std::make_unique<Authenticator>(
        d->opt.user, d->opt.password, *d->registry,
        Authenticator::Limits{d->opt.freeFailedLoginsPerUser, d->opt.freeFailedLoginsPerAddress});
    // An authThreads of 0 picks a default from the memory one password check needs; the queue
    // holds at least one task.
    const unsigned authThreads =
        d->opt.authThreads ? d->opt.authThreads : AuthPool::defaultWorkers(Authenticator::checkMemoryBytes());
    d->authPool = std::make_unique<AuthPool>(authThreads, std::max(d->opt.authQueue, 1u));
    d->foreignLookups = std::make_unique<WindowCounter>(d->opt.foreignLookupsPerHour, std::chrono::hours(1));
    if (d->opt.seedDemo) d->registry->seedDemoPhysician();

    HttpEngineOptions e;
    e.listenAddress = d->opt.listenAddress;
    e.port = d->opt.port;
    e.maxBodyBytes = d->opt.maxBodyBytes;
    e.connectionTimeoutSeconds = d->opt.connectionTimeoutSeconds;
    e.maxConnections = d->opt.maxConnections;
    e.maxConnectionsPerAddress = d->opt.maxConnectionsPerAddress;
    e.threads = d->opt.threads ? d->opt.threads : DefaultServerThreads();
    e.headerTimeoutSeconds = d->opt.headerTimeoutSeconds;
    e.maxUnauthenticated = d->opt.maxUnauthenticated;
    e.maxUnauthenticatedPerAddress = d->opt.maxUnauthenticatedPerAddress;
    e.trustedProxy = d->opt.trustedProxy;
    e.tlsCertificatePem = d->opt.tlsCertificatePem;
    e.tlsKeyPem = d->opt.tlsKeyPem;
    // *d is the handler; the engine is reset in stop(), which the destructor calls, so it does not
    // outlive Impl.
    auto http = std::make_unique<HttpEngine>(e, *d);
    http->start();
    d->port = http->port();
    d->http = std::move(http);
}

void LocalServer::stop() {
    // Returns at once when never started or already stopped, so the destructor's call is harmless
    // after an explicit stop().
    if (!d->http) return;
    // The pool first: every connection waiting for a password check is resumed
    // before the engine stops, and the ones deferred meanwhile are refused at once.
    d->authPool->stop();
    d->http->stop();
    d->http.reset();
}

int LocalServer::port() const { return d->port; }
std::string LocalServer::url() const {
    const std::string& a = d->opt.listenAddress;
    std::string host = a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return (tls() ? "https://" : "http://") + host + ":" + std::to_string(d->port);
}

// Either PEM text counts, so start() does not treat a half-given pair as plain HTTP.
bool LocalServer::tls() const { return !d->opt.tlsCertificatePem.empty() || !d->opt.tlsKeyPem.empty(); }
