/*
 * Serves the researchers' panel under /painel: the caller's role is checked first, then the
 * method, then the path with any query cut off picks one answer. The page, script and style come
 * from panel_assets.h, the charting library is read from disk once, and /painel/api/resumo turns
 * the query arguments into a filter for PanelSummaries. Every answer, errors included, passes
 * through answer, so each one carries the same security headers. Errors always have a JSON body of
 * the form {"error": ...}.
 */
#include "panel.h"

#include <microhttpd.h>

#include <fstream>
#include <sstream>

#include "panel_assets.h"
#include "summaries.h"

namespace {

// The panel root without its trailing slash; both IsPanelPath and ServePanel compare against it.
constexpr std::string_view kPanel = "/painel";

// Only the static script, style and chart library are marked cacheable; the page and the summaries
// are sent no-store, so a browser never shows counts from an earlier filter.
void secure(HttpResponse& res, bool cacheable) {
    // Everything the page loads comes from this server; no inline script, no frame around it.
    res.headers.emplace_back("Content-Security-Policy",
                             "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
                             "form-action 'self'");
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    res.headers.emplace_back("Referrer-Policy", "no-referrer");
    res.headers.emplace_back("Cache-Control", cacheable ? "private, max-age=3600" : "no-store");
}

void answer(HttpResponse& res, int status, const char* type, std::string body, bool cacheable = false) {
    res.status = status;
    res.contentType = type;
    res.body = std::move(body);
    secure(res, cacheable);
}

void fail(HttpResponse& res, int status, const std::string& message) {
    answer(res, status, "application/json", nlohmann::json{{"error", message}}.dump(-1, ' ', true));
}

// Gives "" both when the argument is absent and when the request has no libmicrohttpd connection,
// so MakePanelFilter cannot tell those cases from an empty value.
std::string argument(const HttpRequest& req, const char* name) {
    if (!req.connection) return {};
    const char* v = MHD_lookup_connection_value(req.connection, MHD_GET_ARGUMENT_KIND, name);
    return v ? v : "";
}

// Read once: the library does not change while the server runs.
const std::string* chartLibrary() {
    // A function-local static is initialised once, even with several threads. A file that is
    // missing or unreadable is stored as empty and never read again, so the server must restart
    // once the library is installed. An empty file is treated the same as a missing one.
    static const std::string text = [] {
        std::ifstream in(kChartJsPath, std::ios::binary);
        if (!in) return std::string();
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text.empty() ? nullptr : &text;
}

}  // namespace

// Matches "/painel" exactly, or any path that begins "/painel/". For "/painelx", the first 8
// characters give "/painelx", which is not "/painel/", so the path is refused. For "/painel?a=1",
// cutting at the '?' leaves "/painel", which is accepted.
bool IsPanelPath(std::string_view path) {
    path = path.substr(0, path.find('?'));
    return path == kPanel || path.substr(0, kPanel.size() + 1) == "/painel/";
}

void ServePanel(const HttpRequest& req, const Caller& caller, Registry& registry, HttpResponse& res) {
    // The role is checked before the method, so a physician gets 403 even for a POST.
    if (!caller.admin && !caller.researcher) return fail(res, 403, "the panel is for researchers");
    if (req.method != "GET" && req.method != "HEAD") {
        res.headers.emplace_back("Allow", "GET, HEAD");
        return fail(res, 405, "method not allowed");
    }
    std::string_view path(req.target);
    path = path.substr(0, path.find('?'));
    // The redirect matters because the page loads "painel.css", "chart.js" and "api/resumo" by
    // relative URL, and those resolve under /painel/ only when the address ends in a slash.
    if (path == kPanel) {
        res.headers.emplace_back("Location", "/painel/");
        return answer(res, 301, "text/plain; charset=utf-8", "/painel/\n");
    }
    if (path == "/painel/") return answer(res, 200, "text/html; charset=utf-8", kPanelHtml);
    if (path == "/painel/painel.js") return answer(res, 200, "text/javascript; charset=utf-8", kPanelJs, true);
    if (path == "/painel/painel.css") return answer(res, 200, "text/css; charset=utf-8", kPanelCss, true);
    if (path == "/painel/chart.js") {
        const std::string* library = chartLibrary();
        if (!library) return fail(res, 500, std::string("the charting library is missing: ") + kChartJsPath);
        return answer(res, 200, "text/javascript; charset=utf-8", *library, true);
    }
    if (path == "/painel/api/resumo") {
        auto filter = MakePanelFilter(argument(req, "diagnostico"), argument(req, "de"), argument(req, "ate"));
        // MakePanelFilter gives no filter when any of the three values is bad, and the panel
        // script shows 400 as an invalid filter.
        if (!filter) return fail(res, 400, "diagnostico: em, nmo or outro; de, ate: yyyy-mm-dd");
        return answer(res, 200, "application/json", PanelSummaries(registry, *filter).dump(-1, ' ', true));
    }
    // Every other path under /painel/ ends here, including a trailing slash on a resource or an
    // unknown API name.
    fail(res, 404, "no such resource");
}
