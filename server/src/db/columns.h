#pragma once
// Typed row mappers. A record's columns are named once, each with the member
// it fills, next to the statements that use them; the select list, the reading
// of a row and an insert's columns and values all come from that one list, so
// adding a column cannot shift another field.
//
//   constexpr db::Columns kTaskColumns{db::column("id", &TaskRow::id), db::column("title", &TaskRow::title)};
//   auto cur = db.query("SELECT " + kTaskColumns.list() + " FROM tasks WHERE id = ?", id);
//   if (cur.next()) return kTaskColumns.read(cur);
//   db.exec(kTaskColumns.insert_sql("tasks", "workspace_id"), workspace_id, kTaskColumns.values(task));
//   db.exec(kTaskFields.update_sql("tasks", "id = ?"), kTaskFields.values(task), task.id);
//
// A record whose update leaves some columns alone (its key, a link set elsewhere)
// is put together from lists, `kTaskColumns = kTaskKey + kTaskFields`, and its
// update written from the part it changes.
//
// A column's name may be an expression of a join ("p.name"); such a mapper only reads.

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/database.h"

namespace kes::server::db {

// Every remaining row of `cur`, each made by `read_row(cur)`: the one loop over
// a statement's rows, for records read by more than one mapper.
template <class ReadRow>
[[nodiscard]] auto read_all(Cursor& cur, ReadRow read_row) {
    std::vector<std::invoke_result_t<ReadRow&, const Cursor&>> rows;
    while (cur.next()) rows.push_back(read_row(std::as_const(cur)));
    return rows;
}

template <class Row, class T>
struct Column {
    std::string_view name;
    T Row::*member;
};

template <class Row, class T>
[[nodiscard]] constexpr Column<Row, T> column(std::string_view name, T Row::*member) {
    return {name, member};
}

template <class Row, class... T>
class Columns {
public:
    constexpr explicit Columns(Column<Row, T>... columns) : columns_(columns...) {}

    static constexpr int count = static_cast<int>(sizeof...(T));

    // "id, name", or with a table alias "c.id, c.name".
    [[nodiscard]] std::string list(std::string_view alias = {}) const {
        std::string out;
        std::apply(
            [&](const auto&... c) {
                ((out += out.empty() ? "" : ", ", out += alias, out += alias.empty() ? "" : ".", out += c.name), ...);
            },
            columns_);
        return out;
    }

    // "?, ?": one placeholder per column.
    [[nodiscard]] static std::string placeholders() {
        std::string out;
        for (int i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
        return out;
    }

    // "INSERT INTO <table> (<leading>, <columns>) VALUES (?, …)". `leading` names
    // the columns bound before the record's values, such as its owner.
    [[nodiscard]] std::string insert_sql(std::string_view table, std::string_view leading = {}) const {
        std::string sql = "INSERT INTO " + std::string(table) + " (";
        std::string marks;
        if (!leading.empty()) {
            sql += std::string(leading) + ", ";
            for (char c : leading) marks += c == ',' ? "?, " : "";
            marks += "?, ";
        }
        return sql + list() + ") VALUES (" + marks + placeholders() + ")";
    }

    // "UPDATE <table> SET a = ?, b = ?, …[, <extra> = ?] WHERE <where>": bind
    // values(row), then the value of `extra` (a column outside the record, such
    // as a time of change), then the where clause's.
    [[nodiscard]] std::string update_sql(std::string_view table, std::string_view where,
                                         std::string_view extra = {}) const {
        std::string sql = "UPDATE " + std::string(table) + " SET ";
        std::apply([&](const auto&... c) { ((sql += c.name, sql += " = ?, "), ...); }, columns_);
        if (extra.empty()) {
            sql.resize(sql.size() - 2);
        } else {
            sql += std::string(extra) + " = ?";
        }
        return sql + " WHERE " + std::string(where);
    }

    // The row's values in column order; Connection::query binds them in place.
    [[nodiscard]] std::tuple<const T&...> values(const Row& row) const {
        return std::apply([&](const auto&... c) { return std::tuple<const T&...>(row.*(c.member)...); }, columns_);
    }

    // Fills the mapped members from the cursor's columns `first`, `first` + 1, …,
    // reusing the memory of the text already in `row`.
    void read_into(const Cursor& cur, Row& row, int first = 0) const {
        std::apply([&](const auto&... c) { (read_one(cur, row, c, first++), ...); }, columns_);
    }

    [[nodiscard]] Row read(const Cursor& cur, int first = 0) const {
        Row row{};
        read_into(cur, row, first);
        return row;
    }

    // Every remaining row of `cur`, each read whole.
    [[nodiscard]] std::vector<Row> read_all(Cursor& cur) const {
        return db::read_all(cur, [this](const Cursor& c) { return read(c); });
    }

    // Calls `each` with every remaining row of `cur`, read into one reused record.
    void visit(Cursor& cur, const RowVisitor<Row>& each) const {
        Row row{};
        while (cur.next()) {
            read_into(cur, row);
            each(row);
        }
    }

    [[nodiscard]] constexpr const std::tuple<Column<Row, T>...>& columns() const { return columns_; }

private:
    template <class U>
    static void read_one(const Cursor& cur, Row& row, const Column<Row, U>& c, int index) {
        cur.read(index, row.*(c.member));
    }

    std::tuple<Column<Row, T>...> columns_;
};

template <class Row, class... T>
Columns(Column<Row, T>...) -> Columns<Row, T...>;

// The columns of `a` followed by those of `b`: a record whose whole-row update
// writes only some of its columns names those as a list of their own.
template <class Row, class... A, class... B>
[[nodiscard]] constexpr Columns<Row, A..., B...> operator+(const Columns<Row, A...>& a, const Columns<Row, B...>& b) {
    return std::apply(
        [&](const auto&... x) {
            return std::apply([&](const auto&... y) { return Columns<Row, A..., B...>(x..., y...); }, b.columns());
        },
        a.columns());
}

}  // namespace kes::server::db
