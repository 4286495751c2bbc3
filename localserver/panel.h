#pragma once

#include <string_view>

#include "http_engine.h"
#include "registry.h"

// The researchers' panel: a page, its script and style, the charting library
// as Debian installs it, and the JSON summaries under /painel/api/.
bool IsPanelPath(std::string_view path);

// Answers a request under /painel/. Physicians get 403: the panel is for
// researchers and the administration login.
void ServePanel(const HttpRequest& req, const Caller& caller, Registry& registry, HttpResponse& res);

// Where the charting library is read from.
inline constexpr const char* kChartJsPath = "/usr/share/javascript/chart.js/chart.min.js";
