#include "db/postgres_engine.h"

#include <libpq-fe.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace kes::server::db {
namespace {

// PostgreSQL's type ids for what is bound: 64-bit integers and text. A NULL of
// no known kind is left for the server to type from where it stands.
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;

// Each session reads the same way whatever the server's defaults: no notices
// on the server's standard error, whole-second integers need no time zone.
constexpr const char* kSessionSetup = "SET client_min_messages = warning";

std::string first_line(const char* text) {
    std::string line = text != nullptr ? text : "";
    if (const auto end = line.find('\n'); end != std::string::npos) line.resize(end);
    if (line.starts_with("FATAL:  ")) line.erase(0, 8);
    if (line.starts_with("ERROR:  ")) line.erase(0, 8);
    return line.empty() ? "unknown failure" : line;
}

// Turns a failed result (or none at all) into the error it stands for.
[[noreturn]] void raise(PGconn* conn, const PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state != nullptr ? state : "";
    const std::string message =
        "Database failure: " + first_line(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    // 40001 serialization failure, 40P01 deadlock: the unit of work may run again.
    if (code == "40001" || code == "40P01") throw Conflict(message);
    // Class 08 (connection), 57P (the server shutting down), or a session gone.
    if (PQstatus(conn) != CONNECTION_OK || code.starts_with("08") || code.starts_with("57P")) {
        throw Unavailable("The database connection was lost: " + first_line(PQerrorMessage(conn)));
    }
    throw StorageError(message);
}

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

class PostgresStatement final : public Statement {
public:
    PostgresStatement(PGconn* conn, std::string name, int params) : conn_(conn), name_(std::move(name)) {
        values_.resize(static_cast<std::size_t>(params));
        lengths_.resize(values_.size());
        formats_.assign(values_.size(), 1);
        integers_.resize(values_.size());
    }

    // Values go in binary: text as its bytes (no terminator needed), integers as
    // eight bytes in network order. Rows come back as text.
    void start(std::span<const Value> values) override {
        for (std::size_t i = 0; i < values.size() && i < values_.size(); ++i) {
            const auto& v = values[i];
            switch (v.kind) {
                case Value::Kind::integer: {
                    auto big = static_cast<std::uint64_t>(v.integer);
                    if constexpr (std::endian::native == std::endian::little) big = std::byteswap(big);
                    std::memcpy(integers_[i].data(), &big, sizeof big);
                    values_[i] = integers_[i].data();
                    lengths_[i] = 8;
                    break;
                }
                case Value::Kind::text:
                    // A non-null pointer even for empty text: null means SQL NULL.
                    values_[i] = v.text.empty() ? "" : v.text.data();
                    lengths_[i] = static_cast<int>(v.text.size());
                    break;
                case Value::Kind::null_integer:
                case Value::Kind::null_text:
                case Value::Kind::null:
                    values_[i] = nullptr;
                    lengths_[i] = 0;
                    break;
            }
        }
        result_.reset(PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values_.size()), values_.data(),
                                     lengths_.data(), formats_.data(), 0));
        const auto status = result_ ? PQresultStatus(result_.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const Result failed = std::move(result_);
            raise(conn_, failed.get());
        }
        row_ = -1;
        rows_ = PQntuples(result_.get());
    }

    bool next() override { return ++row_ < rows_; }

    void finish() override {
        result_.reset();
        row_ = -1;
        rows_ = 0;
    }

    // Inserts are sent with ON CONFLICT DO NOTHING: no row written is the clash.
    bool inserted() override { return changes() > 0; }

    [[nodiscard]] int changes() const override {
        if (!result_) return 0;
        const char* tuples = PQcmdTuples(result_.get());
        int n = 0;
        std::from_chars(tuples, tuples + std::strlen(tuples), n);
        return n;
    }

    [[nodiscard]] bool is_null(int col) const override { return PQgetisnull(result_.get(), row_, col) != 0; }

    [[nodiscard]] std::int64_t integer(int col) const override {
        const auto value = text(col);
        if (value.empty()) return 0;
        // A comparison read as a number, as SQLite gives it.
        if (value == "t") return 1;
        if (value == "f") return 0;
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end != value.data() + value.size()) {
            throw StorageError("Database failure: \"" + std::string(value) + "\" is not a whole number");
        }
        return n;
    }

    [[nodiscard]] std::string_view text(int col) const override {
        return {PQgetvalue(result_.get(), row_, col), static_cast<std::size_t>(PQgetlength(result_.get(), row_, col))};
    }

private:
    PGconn* conn_;
    std::string name_;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::vector<std::array<char, 8>> integers_;
    Result result_;
    int row_ = -1;
    int rows_ = 0;
};

void discard_notice(void*, const char*) {}

class PostgresSession final : public Session {
public:
    explicit PostgresSession(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (conn_ == nullptr) throw Unavailable("Cannot connect to the database: out of memory");
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string cause = first_line(PQerrorMessage(conn_));
            PQfinish(conn_);
            conn_ = nullptr;
            throw Unavailable("Cannot connect to the database: " + cause);
        }
        set_up();
    }
    ~PostgresSession() override {
        statements_.clear();
        if (conn_ != nullptr) PQfinish(conn_);
    }
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    [[nodiscard]] EngineKind kind() const override { return EngineKind::postgres; }

    Statement& prepare(std::string_view sql, StatementUse use, std::span<const Value> values) override {
        flush();
        // PostgreSQL types placeholders when it prepares, so the kinds bound are part of the key.
        std::string key(sql);
        key += '\x1f';
        key += use == StatementUse::insert ? 'i' : 'p';
        for (const auto& v : values) key += type_of(v) == kInt8 ? 'n' : type_of(v) == kText ? 't' : '-';
        if (auto it = statements_.find(key); it != statements_.end()) return *it->second;

        std::string text = numbered_placeholders(sql);
        if (use == StatementUse::insert) text += " ON CONFLICT DO NOTHING";
        std::vector<Oid> types;
        types.reserve(values.size());
        for (const auto& v : values) types.push_back(type_of(v));
        const std::string name = "s" + std::to_string(statements_.size());
        const Result prepared(PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(types.size()),
                                        types.data()));
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) raise(conn_, prepared.get());
        auto& kept = statements_[key];
        kept = std::make_unique<PostgresStatement>(conn_, name, static_cast<int>(values.size()));
        return *kept;
    }

    void run_script(const std::string& sql) override {
        flush();
        const Result result(PQexec(conn_, sql.c_str()));
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) raise(conn_, result.get());
    }

    // Writers are serializable, so a read-check-write runs as if alone, as it
    // does under SQLite's one writer; a clash is a Conflict and runs again.
    // Readers see one snapshot throughout.
    [[nodiscard]] std::string_view begin_statement(bool write) const override {
        return write ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    }

    void control(std::string_view sql, bool defer) override {
        pending_ += sql;
        pending_ += ';';
        if (!defer) flush();
    }

    // Writers of one workspace would clash on the same rows (its totals, its
    // counters) and run again and again; a lock across instances has them take
    // turns instead, while other workspaces' writers run beside them. It is a
    // session lock taken before BEGIN: a serializable transaction's snapshot is
    // fixed by its first statement, which must come after the previous
    // writer's commit, not before. The key is the scope's 64-bit FNV-1a hash,
    // the same in every instance.
    [[nodiscard]] std::string scope_lock_statement(std::string_view scope) const override {
        return "SELECT pg_advisory_lock(" + std::to_string(scope_key(scope)) + ")";
    }
    [[nodiscard]] std::string scope_unlock_statement(std::string_view scope) const override {
        return "SELECT pg_advisory_unlock(" + std::to_string(scope_key(scope)) + ")";
    }

    bool reset_for_reuse() override {
        bool open = false;
        pending_.clear();
        for (auto& [key, statement] : statements_) statement->finish();
        if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            const Result done(PQexec(conn_, "ROLLBACK"));
            const Result unlocked(PQexec(conn_, "SELECT pg_advisory_unlock_all()"));
            open = true;
        }
        return open;
    }

    [[nodiscard]] bool usable() const override { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

    void reopen() override {
        // The prepared statements and anything held back went with the old session.
        statements_.clear();
        pending_.clear();
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw Unavailable("Cannot connect to the database: " + first_line(PQerrorMessage(conn_)));
        }
        set_up();
    }

    // The snapshot every transaction of the cluster is seen through: it moves
    // whenever a writer starts or ends anywhere, and is the reader's own
    // snapshot when read first in a reader transaction.
    std::string change_marker() override {
        auto& snapshot = prepare("SELECT pg_current_snapshot()::text", StatementUse::plain, {});
        snapshot.start({});
        std::string marker = snapshot.next() ? std::string(snapshot.text(0)) : std::string();
        snapshot.finish();
        return marker;
    }

private:
    static Oid type_of(const Value& v) {
        switch (v.kind) {
            case Value::Kind::integer:
            case Value::Kind::null_integer:
                return kInt8;
            case Value::Kind::text:
            case Value::Kind::null_text:
                return kText;
            case Value::Kind::null:
                break;
        }
        return 0;
    }

    void set_up() {
        PQsetNoticeProcessor(conn_, discard_notice, nullptr);
        run_script(kSessionSetup);
    }

    // Sends the control statements held back, in one round trip.
    void flush() {
        if (pending_.empty()) return;
        const std::string sql = std::move(pending_);
        pending_.clear();
        const Result result(PQexec(conn_, sql.c_str()));
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) raise(conn_, result.get());
    }

    static std::int64_t scope_key(std::string_view scope) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : scope) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        return static_cast<std::int64_t>(hash);
    }

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<PostgresStatement>> statements_;
    std::string pending_;  // control statements held back, each ended by ';'
};

}  // namespace

std::string numbered_placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int number = 0;
    char quote = 0;  // the quote a literal or quoted name is inside, if any
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            out += c;
            if (c == quote) quote = 0;  // a doubled quote closes and reopens: same result
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++number);
        } else {
            out += c;
        }
    }
    return out;
}

kes::Result<void> check_database_url(const std::string& url) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://")) {
        return kes::fail("The database URL must start with postgresql://.");
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (options == nullptr) {
        std::string cause = error != nullptr ? first_line(error) : "it cannot be read";
        PQfreemem(error);
        return kes::fail("The database URL is not valid: " + cause);
    }
    bool has_password = false;
    for (const auto* o = options; o->keyword != nullptr; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0') has_password = true;
    }
    PQconninfoFree(options);
    if (has_password) {
        return kes::fail("The database URL holds a password. Give it in PGPASSWORD or a password file instead.");
    }
    return {};
}

std::unique_ptr<Session> open_postgres(const std::string& url) {
    if (auto ok = check_database_url(url); !ok) throw StorageError(ok.error());
    return std::make_unique<PostgresSession>(url);
}

}  // namespace kes::server::db
