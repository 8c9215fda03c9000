/*
 * Creates a PostgreSQL database for a test and drops it afterwards, working through short-lived
 * connections to the cluster named in the environment. Without that variable the object stays
 * empty, and its missing URL is what steers callers to SQLite.
 */
#include "test_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace kes::server::testing {
namespace {

const char* cluster_url() {
    const char* url = std::getenv("KES_TEST_DATABASE_URL");
    return url != nullptr && *url != '\0' ? url : nullptr;
}

// `url` naming database `name` instead of the one it names.
std::string with_database(const std::string& url, const std::string& name) {
    // Needs a URI with a scheme. A tail such as "/postgres?a=1" becomes "/name?a=1"; the query is
    // kept.
    const auto authority = url.find("://") + 3;
    const auto slash = url.find('/', authority);
    const auto query = url.find('?', authority);
    const std::string tail = query == std::string::npos ? "" : url.substr(query);
    const auto host_end = slash == std::string::npos ? (query == std::string::npos ? url.size() : query) : slash;
    return url.substr(0, host_end) + "/" + name + tail;
}

void run_on_cluster(const std::string& sql) {
    PGconn* conn = PQconnectdb(cluster_url());
    if (PQstatus(conn) != CONNECTION_OK) {
        // Copied first, because libpq frees the message with the connection.
        const std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("The test cluster cannot be reached: " + why);
    }
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string why = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(sql + ": " + why);
}

}  // namespace

bool on_postgres() { return cluster_url() != nullptr; }

TestDatabase::TestDatabase() {
    if (!on_postgres()) return;
    std::random_device random;
    // Process id and random number keep parallel test processes apart.
    name_ = "kes_test_" + std::to_string(::getpid()) + "_" + std::to_string(random());
    run_on_cluster("CREATE DATABASE " + name_);
    // Set only once the database exists, so the destructor drops nothing else.
    url_ = with_database(cluster_url(), name_);
}

TestDatabase::~TestDatabase() {
    if (!url_) return;
    try {
        // FORCE ends sessions still open, which would otherwise block the drop.
        run_on_cluster("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The throwaway cluster goes at the end of the run anyway.
    }
}

}  // namespace kes::server::testing
