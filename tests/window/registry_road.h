#pragma once
// The road against the real registry server, on a scratch database.
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "localserver/local_server.h"
#include "tests/window/test_road.h"

class RegistryRoadFixture : public RoadFixture {
protected:
    QTemporaryDir dir;
    std::unique_ptr<LocalServer> registry;

    // Starts the registry with the credentials the fixture's settings carry, then
    // the window against it; `adjust` sets further options first.
    void StartAgainstRegistry(const std::function<void(LocalServerOptions&)>& adjust = {}) {
        ASSERT_TRUE(dir.isValid());
        LocalServerOptions options;
        options.dbPath = dir.filePath(QStringLiteral("registry.sqlite")).toStdString();
        options.user = "user";
        options.password = "secret";
        if (adjust) adjust(options);
        if (HasFatalFailure()) return;
        registry = std::make_unique<LocalServer>(options);
        registry->start();
        Start(registry->url());
        ASSERT_FALSE(terminated);
    }
    void TearDown() override {
        form.reset();
        if (registry) registry->stop();
    }
};
