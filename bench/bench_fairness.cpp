// Latency of the registry server for a physician already logged in, alone and
// while 64 connections send wrong passwords; and PUT throughput and latency
// with 8 writers. Prints one line per figure.
//
//   bench_fairness [--db=PATH_OR_URL] [--seconds=N] [--server-threads=N]
//
// The flood comes from 64 loopback addresses (127.0.1.1 ...), each a client of
// its own: the worst case for the server, whose limits are per address. Its
// threads run at the lowest priority. Run the whole program niced on a shared
// machine; its figures then still show the shape, not an idle machine's values.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localserver/auth.h"
#include "localserver/local_server.h"
#include "localserver/registry.h"
#include "records/covid19.h"
#include "records/json.h"

namespace {

using Clock = std::chrono::steady_clock;
// Every request here, from the physician, the writers and the flood, appends a resource name to
// this prefix.
const std::string kResource = "/datasnap/rest/TwsdmCadastro/";
// Given to the server as its administration password and used by the "medico" login of the storing
// client and the eight writers.
const char* const kAdminPassword = "bench-senha";
// Written into the registry, with its password hashed, before the server starts.
const char* const kAna = "ana";
const char* const kAnaPassword = "senha da ana para medir";

// Fixed physician and patient data plus a 300-character comment, so every PUT body has about the
// same size and only the CPF differs.
TCovid19 record(const std::string& cpf) {
    TCovid19 r;
    r.SetCRM(QStringLiteral("12345-SP"));
    r.SetMedico(QStringLiteral("Dra. Demonstração da Silva"));
    r.SetPacienteCpf(QString::fromStdString(cpf));
    r.SetPaciente(QStringLiteral("João da Conceição"));
    r.SetDiagnostico(QStringLiteral("EM"));
    r.SetMedic_conc_coment(QString(300, QChar(u'x')));
    return r;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    size_t n = 0;
    double p50 = 0, p99 = 0, max = 0;
};

// Takes the samples by value because it sorts them. A quantile's index is floor(q·n), capped at
// n−1: with 200 samples p99 is element 198, and with 50 samples it is element 49, the same as max.
// An empty input gives n=0 and zeros.
Figures figures(std::vector<Clock::duration> v) {
    Figures f;
    f.n = v.size();
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return ms(v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]); };
    f.p50 = at(0.50);
    f.p99 = at(0.99);
    f.max = ms(v.back());
    return f;
}

// Keep-alive lets one connection serve a whole loop. No-delay keeps small requests from waiting.
// The 60 s read timeout lets a slow answer under the flood be waited for.
std::unique_ptr<httplib::Client> client(int port, const char* user, const char* password) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_basic_auth(user, password);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(60);
    return c;
}

// The physician's GETs for `seconds`.
std::vector<Clock::duration> physicianGets(int port, double seconds) {
    // The loop tests the clock only before each request, so the last GET may end after the
    // deadline. Any failure or status other than 200 ends the process with status 1, so no figure
    // holds a refused or lost request.
    auto c = client(port, kAna, kAnaPassword);
    const std::string path = kResource + "Cadastro/123.456.789-09";
    std::vector<Clock::duration> out;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        auto res = c->Get(path.c_str());
        out.push_back(Clock::now() - t0);
        if (!res || res->status != 200) {
            std::fprintf(stderr, "physician's GET failed: %d\n", res ? res->status : -1);
            std::exit(1);
        }
    }
    return out;
}

// One wrong-password client from its own loopback address, on raw sockets,
// reconnecting whenever the server closes.
void floodClient(int port, int index, std::atomic<bool>& stop, std::mutex& m, std::map<int, long>& statuses) {
    // The load generator at the lowest priority, so the figures are the server's.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    char from[32];
    std::snprintf(from, sizeof from, "127.0.1.%d", index + 1);
    // Counts this thread's requests, so its user names never repeat.
    long n = 0;
    int fd = -1;
    std::string buffer;
    while (!stop) {
        if (fd < 0) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A failed bind or connect closes the socket and waits 10 ms before trying again, so
            // the thread does not spin.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // A new connection starts with an empty buffer, so bytes left from a closed one are
            // never read as an answer.
            buffer.clear();
        }
        // User "x<index>_<n>" with password "errada", in Basic form: thread 3's fifth request uses
        // x3_4.
        const std::string credentials =
            QByteArray::fromStdString("x" + std::to_string(index) + "_" + std::to_string(n++) + ":errada")
                .toBase64()
                .toStdString();
        // No body, and HTTP/1.1 without "Connection: close", so the same socket carries request
        // after request until the server closes it.
        const std::string request = "GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                                    credentials + "\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A short or
        // failed send reconnects.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            ::close(fd);
            fd = -1;
            continue;
        }
        // One answer: headers and a Content-Length body.
        int status = -1;
        // Content-Length counts only if it appears before the blank line; otherwise the body is
        // taken as empty. With the headers ending at 120 and a length of 35, the answer is
        // complete at 159 bytes and exactly those are erased. Later bytes stay for the next
        // answer. The status is the three characters after "HTTP/1.1 ".
        for (;;) {
            auto end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                auto at = buffer.find("Content-Length: ");
                size_t length = at != std::string::npos && at < end ? std::stoul(buffer.substr(at + 16)) : 0;
                if (buffer.size() >= end + 4 + length) {
                    status = std::atoi(buffer.substr(9, 3).c_str());
                    buffer.erase(0, end + 4 + length);
                    break;
                }
            }
            // The 200 ms timeout makes the thread look at stop at least that often while the
            // server is silent. A timeout just loops again.
            pollfd p{fd, POLLIN, 0};
            if (stop || ::poll(&p, 1, 200) < 0) break;
            if (!(p.revents & POLLIN)) continue;
            char buf[4096];
            ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            // The server closing (0) or an error leaves status at −1.
            if (got <= 0) break;
            buffer.append(buf, static_cast<size_t>(got));
        }
        {
            // The map is shared by all 64 threads and guarded by m. −1 counts requests left
            // unanswered.
            std::lock_guard lock(m);
            ++statuses[status];
        }
        // An unanswered request leaves the connection in an unknown state, so it is closed and
        // reopened on the next round.
        if (status < 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) ::close(fd);
}

void report(const char* what, const Figures& f) {
    std::printf("%-58s n=%-6zu p50=%8.2f ms  p99=%8.2f ms  max=%8.2f ms\n", what, f.n, f.p50, f.p99, f.max);
}

}  // namespace

// An unknown argument ends the run with status 2 before anything starts.
int main(int argc, char** argv) {
    std::string db;
    double seconds = 5;
    unsigned threads = 0;  // the server's default
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db=", 5) == 0)
            db = argv[i] + 5;
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::atof(argv[i] + 10);
        else if (std::strncmp(argv[i], "--server-threads=", 17) == 0)
            threads = static_cast<unsigned>(std::atoi(argv[i] + 17));
        else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    // Used only without --db; the folder and its file are removed when main returns.
    QTemporaryDir dir;
    LocalServerOptions o;
    o.dbPath = db.empty() ? dir.filePath("bench.sqlite").toStdString() : db;
    o.password = kAdminPassword;
    o.seedDemo = true;
    o.maxConnectionsPerAddress = 1000;
    if (threads > 0) o.threads = threads;
    {
        // Its own scope closes this handle before the server opens the same store. Removing first
        // lets a store reused through --db take the account again without a duplicate.
        Registry r(o.dbPath);
        r.removeAccount(kAna);
        r.addAccount({kAna, "12345-SP", HashPassword(kAnaPassword)});
    }
    LocalServer server(o);
    server.start();
    const int port = server.port();
    {
        auto admin = client(port, "medico", kAdminPassword);
        auto res = admin->Put((kResource + "Cadastro").c_str(), ObjectToJsonString(record("123.456.789-09")).toStdString(),
                              "application/json");
        // 409 is accepted because a store given by --db may already hold the record.
        if (!res || (res->status != 201 && res->status != 409)) {
            std::fprintf(stderr, "cannot store the looked-up record\n");
            return 1;
        }
    }
    std::printf("database: %s\n", db.empty() ? "SQLite (temporary file)" : "as given");

    // Discarded. The first check of ana's password happens here, outside the measurement.
    physicianGets(port, 0.5);  // logged in once, warm
    const Figures alone = figures(physicianGets(port, seconds));

    // Before the flood, whose password checks may still run for a while after it.
    // 8 writers, each on its own keep-alive connection, fresh CPFs.
    std::atomic<long> next{static_cast<long>(::getpid() % 1000) * 10000000L};
    // One vector per writer, so the timing needs no lock; they are merged after the joins.
    std::vector<std::vector<Clock::duration>> lat(8);
    std::vector<std::thread> writers;
    const auto t0 = Clock::now();
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            auto c = client(port, "medico", kAdminPassword);
            const auto end = Clock::now() + std::chrono::duration<double>(seconds);
            while (Clock::now() < end) {
                char cpf[16];
                // Zero-padded to eleven digits: with pid 4242 the first CPF is "02420000000". The
                // 16-byte buffer holds it and its terminator.
                std::snprintf(cpf, sizeof cpf, "%011ld", next++);
                const std::string body = ObjectToJsonString(record(cpf)).toStdString();
                const auto s = Clock::now();
                auto res = c->Put((kResource + "Cadastro").c_str(), body, "application/json");
                lat[static_cast<size_t>(w)].push_back(Clock::now() - s);
                if (!res || res->status != 201) {
                    std::fprintf(stderr, "PUT failed: %d\n", res ? res->status : -1);
                    std::exit(1);
                }
            }
        });
    for (auto& t : writers) t.join();
    // Wall time from before the first writer starts to after the last one joins; requests/s is all
    // PUTs over it.
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<Clock::duration> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    const Figures put = figures(all);
    report("PUT Cadastro, 8 writers", put);
    std::printf("PUT requests/s, 8 writers: %.0f\n", static_cast<double>(put.n) / elapsed);
    std::atomic<bool> stop{false};
    std::mutex m;
    std::map<int, long> statuses;
    std::vector<std::thread> flood;
    for (int i = 0; i < 64; ++i) flood.emplace_back(floodClient, port, i, std::ref(stop), std::ref(m), std::ref(statuses));
    // Lets the connections open and the wrong passwords start arriving before the physician is
    // timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // under way
    const Figures during = figures(physicianGets(port, seconds));
    // Each flood thread sees stop within one 200 ms poll, or when its current wait ends.
    stop = true;
    for (auto& t : flood) t.join();

    report("known physician's GET, alone", alone);
    report("known physician's GET, 64-connection wrong-password flood", during);
    // Prints 0 instead of dividing when the lone p99 is 0, e.g. with no samples.
    std::printf("p99 during the flood / p99 alone: %.2f\n", alone.p99 > 0 ? during.p99 / alone.p99 : 0.0);
    std::printf("flood answers:");
    // std::map orders by status, so −1 (unanswered) comes first.
    for (const auto& [status, count] : statuses) {
        if (status < 0)
            std::printf(" unanswered when it stopped=%ld", count);
        else
            std::printf(" %d=%ld", status, count);
    }
    std::printf("\n");

    server.stop();
    return 0;
}
