// kestrum-server: the hosted workspace behind the Kestrum desktop program and UI.

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "app/allocator.h"
#include "app/app.h"
#include "app/options.h"
#include "db/backup.h"
#include "http/http_server.h"
#include "kes/build_kind.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kes::server::usage().c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("kestrum-server %s\n", kes::version);
            return 0;
        }
    }
    auto options = kes::server::parse_options(args);
    if (!options) {
        std::fprintf(stderr, "kestrum-server: %s\n%s", options.error().c_str(), kes::server::usage().c_str());
        return 2;
    }
    if (options->backup_to && options->database_url) {
        // A PostgreSQL database is copied with its own tool, which takes a
        // consistent dump while instances keep serving.
        std::fputs("kestrum-server: --backup copies the SQLite file only. Back up a PostgreSQL database with "
                   "pg_dump (see DEPLOY.md: \"Backups\").\n",
                   stderr);
        return 2;
    }
    if (options->backup_to) {
        // A copy of the live database; the server may keep running meanwhile.
        if (auto done = kes::server::db::backup(kes::server::database_file(*options), *options->backup_to); !done) {
            std::fprintf(stderr, "kestrum-server: %s\n", done.error().c_str());
            return 1;
        }
        std::fprintf(stderr, "kestrum-server: backup written to %s\n", options->backup_to->c_str());
        return 0;
    }
    kes::server::keep_reply_memory();
    // Stop cleanly on SIGINT/SIGTERM (requests in flight finish): a watcher thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        kes::server::App app(*options);
        kes::server::HttpServer server(app, kes::server::limits_from(*options));
        const auto port = server.bind();
        if (!port) {
            std::fprintf(stderr, "kestrum-server: %s\n", port.error().c_str());
            return 1;
        }
        std::thread watcher([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            server.stop();
        });
        watcher.detach();
        const char* scheme = options->tls_cert ? "https" : "http";
        // The database is named by its engine only: a URL may carry a user and host worth keeping out of logs.
        const std::string data = options->database_url ? "PostgreSQL" : options->data_dir.string();
        std::fprintf(stderr, "kestrum-server: listening on %s://%s:%d (app %s, data %s%s)\n", scheme,
                     options->listen.c_str(), *port, options->app_url.c_str(), data.c_str(),
                     options->demo ? ", demo on" : "");
        std::fprintf(stderr, "kestrum-server: %s\n", app.mailer().describe().c_str());
        const bool ok = server.run();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrum-server: %s\n", e.what());
        return 1;
    }
}
