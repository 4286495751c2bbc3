// VaskarolLocalServer: the registry server for trying the program on one machine.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <sys/stat.h>

#include "local_server.h"
#include "options.h"

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by sigwait below; blocking them before any
    // thread starts keeps them away from the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // The database holds health data: its files are the user's alone.
    ::umask(077);

    CommandLine cl;
    try {
        cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (cl.help) {
            std::cout << kUsage;
            return 0;
        }
        cl.server.password = LoadPassword(cl.passwordFile, std::getenv("VASKAROL_SERVER_PASSWORD"));
        if (cl.server.dbPath.empty()) cl.server.dbPath = DefaultDatabasePath();
    } catch (const UsageError& e) {
        std::cerr << "VaskarolLocalServer: " << e.what() << "\nTry VaskarolLocalServer --help.\n";
        return 2;
    }
    cl.server.log = &std::cerr;

    LocalServer server(cl.server);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "VaskarolLocalServer: " << e.what() << '\n';
        return 1;
    }
    std::cout << "listening on " << server.url() << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "VaskarolLocalServer: stopping on signal " << signal << '\n';
    server.stop();
    return 0;
}
