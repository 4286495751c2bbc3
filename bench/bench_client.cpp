// The client's own cost per request: a GET through the window's client set against
// the same GET made with bare libcurl (same headers, fresh connection each time),
// both against one local HTTP server, in one run. The difference is what the set adds
// (resets, URL forming, header building, charset decoding, unwrapping, reading).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <thread>

#include "bench/registry_stub.h"
#include "records/json.h"
#include "client/exchange.h"

namespace {

RegistryStub& server() {
    static RegistryStub s;
    return s;
}

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

void bareGet(benchmark::State& state, const std::string& resource) {
    const std::string url = server().base() + kResourcePrefix + resource;
    for (auto _ : state) {
        std::string body;
        CURL* h = curl_easy_init();
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Authorization: Basic Y3JtOnNlZ3JlZG8=");
        headers = curl_slist_append(headers, "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,");
        headers = curl_slist_append(headers, "Accept-Charset: UTF-8, *;q=0.8");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("request failed");
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        benchmark::DoNotOptimize(body);
    }
}

ServerSettings settings() {
    ServerSettings s;
    s.ServerBaseURL = QString::fromStdString(server().base());
    s.ServerUserName = QStringLiteral("crm");
    s.ServerPassword = QStringLiteral("segredo");
    return s;
}

void BM_BareCurl_GetSistema(benchmark::State& state) { bareGet(state, "/Sistema/1"); }

void BM_RESTSet_GetSistema(benchmark::State& state) {
    TRESTSet rest(settings());
    for (auto _ : state) benchmark::DoNotOptimize(rest.GetSistema().Record());
}

// The request alone, without reading a record: the set's transport cost.
void BM_RESTSet_ExecuteOnly(benchmark::State& state) {
    TRESTSet rest(settings());
    rest.GetSistema();  // leaves the client set prepared for the same GET
    for (auto _ : state) {
        benchmark::DoNotOptimize(rest.RESTRequest1.Execute().Content);
    }
}

void BM_BareCurl_GetMedico(benchmark::State& state) { bareGet(state, "/Medico/123456SP"); }

void BM_RESTSet_GetMedico(benchmark::State& state) {
    TRESTSet rest(settings());
    for (auto _ : state) benchmark::DoNotOptimize(rest.GetMedico(QStringLiteral("123456SP")).Record());
}

}  // namespace

BENCHMARK(BM_BareCurl_GetSistema)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RESTSet_ExecuteOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RESTSet_GetSistema)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurl_GetMedico)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RESTSet_GetMedico)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
