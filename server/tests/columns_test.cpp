// Row mappers and binding on a real SQLite file: a record goes in and comes
// back whole by its column list, and a taken unique key is a value.

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

#include "db/columns.h"
#include "temp_dir.h"

namespace kes::server::testing {
namespace {

using Json = nlohmann::json;

// Checks that one column list can drive the SQL text, the bound values and the reading of a row,
// using Item against a real SQLite file. A Columns object pairs column names with members, and
// their order fixes the positions for insert, update and read alike. Further cases cover enums
// stored as words, and which failures come back as values and which throw StorageError.
struct Item {
    std::string id;
    std::optional<std::string> note;
    std::int64_t count = 0;
    std::optional<std::int64_t> limit;
    bool done = false;
};

// The column name may differ from the member's, as with limit_at and limit. The order here is the
// order of placeholders and of result positions.
constexpr db::Columns kItemColumns{
    db::column("id", &Item::id),       db::column("note", &Item::note), db::column("count", &Item::count),
    db::column("limit_at", &Item::limit), db::column("done", &Item::done),
};

class Columns : public ::testing::Test {
protected:
    void SetUp() override {
        // UNIQUE on id and CHECK on count give the tests two different kinds of broken rule.
        db.run_script("CREATE TABLE items (owner TEXT NOT NULL, id TEXT NOT NULL UNIQUE, note TEXT, "
                      "count INTEGER NOT NULL CHECK (count >= 0), limit_at INTEGER, done INTEGER NOT NULL)");
    }
    // Declared before db: the folder must exist when the file is opened, and members are destroyed
    // in reverse, so the connection closes first.
    kes::testing::TempDir dir;
    db::Connection db{dir / "items.sqlite3"};
};

TEST_F(Columns, ARecordComesBackWholeThroughItsMapper) {
    EXPECT_EQ(kItemColumns.list(), "id, note, count, limit_at, done");
    EXPECT_EQ(kItemColumns.list("i"), "i.id, i.note, i.count, i.limit_at, i.done");
    // The extra column goes ahead of the record's own, so its value is bound first, before
    // values(item).
    EXPECT_EQ(kItemColumns.insert_sql("items", "owner"),
              "INSERT INTO items (owner, id, note, count, limit_at, done) VALUES (?, ?, ?, ?, ?, ?)");
    const Item cases[] = {
        {"a", "text with 'quotes'", 3, 1700000000, true},
        {"b", std::nullopt, 0, std::nullopt, false},
    };
    for (const auto& item : cases) db.exec(kItemColumns.insert_sql("items", "owner"), "me", kItemColumns.values(item));
    // A joined column after the record's own is read at the position the mapper gives.
    auto cur = db.query("SELECT " + kItemColumns.list("i") + ", i.owner FROM items i ORDER BY i.id");
    for (const auto& item : cases) {
        ASSERT_TRUE(cur.next());
        const auto read = kItemColumns.read(cur);
        EXPECT_EQ(read.id, item.id);
        EXPECT_EQ(read.note, item.note);
        EXPECT_EQ(read.count, item.count);
        EXPECT_EQ(read.limit, item.limit);
        EXPECT_EQ(read.done, item.done);
        // count is the number of mapped columns, 5, which is also the zero-based index of the
        // first column after them.
        EXPECT_EQ(cur.get<std::string>(kItemColumns.count), "me");
    }
    EXPECT_FALSE(cur.next());
    // Visited rows share one record: each still comes back whole, nothing left
    // over from the row before (a note now NULL).
    std::vector<Item> visited;
    auto all = db.query("SELECT " + kItemColumns.list() + " FROM items ORDER BY id");
    // The visited record is reused for the next row, so push_back's copy is needed; a kept
    // reference would change. Row "b" has NULLs where "a" had values, which would expose
    // leftovers.
    kItemColumns.visit(all, [&](const Item& item) { visited.push_back(item); });
    ASSERT_EQ(visited.size(), std::size(cases));
    for (std::size_t i = 0; i < visited.size(); ++i) {
        EXPECT_EQ(visited[i].id, cases[i].id);
        EXPECT_EQ(visited[i].note, cases[i].note);
        EXPECT_EQ(visited[i].count, cases[i].count);
        EXPECT_EQ(visited[i].limit, cases[i].limit);
        EXPECT_EQ(visited[i].done, cases[i].done);
    }
}

TEST_F(Columns, ATakenUniqueKeyIsAValueAndOtherBrokenRulesStillThrow) {
    const Item item{"a", std::nullopt, 1, std::nullopt, false};
    const auto sql = kItemColumns.insert_sql("items", "owner");
    EXPECT_TRUE(db.insert(sql, "me", kItemColumns.values(item)).has_value());
    // The owner differs but id alone is unique, so this insert returns no value and leaves one
    // row.
    EXPECT_FALSE(db.insert(sql, "you", kItemColumns.values(item)).has_value());
    auto cur = db.query("SELECT COUNT(*) FROM items");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), 1);
    const Item negative{"b", std::nullopt, -1, std::nullopt, false};
    // A count of -1 breaks the CHECK, which isn't a taken key and so throws.
    EXPECT_THROW((void)db.insert(sql, "me", kItemColumns.values(negative)), db::StorageError);
}

TEST_F(Columns, AnUpdateWritesItsOwnListAndLeavesTheOtherColumnsAlone) {
    // The key and a column set on its own are outside what the update writes.
    constexpr db::Columns kFields{db::column("note", &Item::note), db::column("count", &Item::count)};
    // Joining lists with + keeps their order, so the key, the updatable fields and the rest can be
    // declared apart and still read as one record.
    constexpr auto kAll = db::Columns{db::column("id", &Item::id)} + kFields +
                          db::Columns{db::column("limit_at", &Item::limit), db::column("done", &Item::done)};
    EXPECT_EQ(kAll.list(), "id, note, count, limit_at, done");
    EXPECT_EQ(kFields.update_sql("items", "id = ?"), "UPDATE items SET note = ?, count = ? WHERE id = ?");
    EXPECT_EQ(kFields.update_sql("items", "id = ?", "owner"),
              "UPDATE items SET note = ?, count = ?, owner = ? WHERE id = ?");

    db.exec(kAll.insert_sql("items", "owner"), "me", kAll.values(Item{"a", "old", 1, 5, true}));
    db.exec(kAll.insert_sql("items", "owner"), "me", kAll.values(Item{"b", "other", 2, 6, false}));
    const Item changed{"a", std::nullopt, 7, std::nullopt, false};
    // In an update the extra column follows the listed ones, unlike in an insert. The bindings are
    // therefore the note and count, then the owner, then the id for the WHERE clause.
    db.exec(kFields.update_sql("items", "id = ?", "owner"), kFields.values(changed), "you", changed.id);
    auto cur = db.query("SELECT " + kAll.list() + ", owner FROM items ORDER BY id");
    ASSERT_TRUE(cur.next());
    const auto a = kAll.read(cur);
    EXPECT_EQ(a.note, std::nullopt);
    EXPECT_EQ(a.count, 7);
    EXPECT_EQ(a.limit, 5);  // not in the update's list
    EXPECT_TRUE(a.done);
    EXPECT_EQ(cur.get<std::string>(kAll.count), "you");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(kAll.read(cur).note, "other");
}

enum class Light { Red, Green };
constexpr std::array kLightWords{Word{Light::Red, "red"}, Word{Light::Green, "green"}};
// The overload is picked by the enum's type; the argument's value is unused.
constexpr const auto& words_of(Light) { return kLightWords; }

TEST_F(Columns, AStoredWordIsBoundAndReadAsItsValueAndAWordOutsideTheTableIsAStorageError) {
    db.run_script("CREATE TABLE lights (name TEXT NOT NULL, light TEXT)");
    db.exec("INSERT INTO lights (name, light) VALUES (?, ?)", "a", Light::Green);
    // An empty optional is stored as NULL and reads back as an empty optional.
    db.exec("INSERT INTO lights (name, light) VALUES (?, ?)", "b", std::optional<Light>());
    // Written as literal SQL, because binding a Light could not produce a word outside the table.
    db.exec("INSERT INTO lights (name, light) VALUES ('c', 'amber')");
    // The column is selected twice so one row can be read both as raw text and as the enum.
    auto cur = db.query("SELECT light, light FROM lights ORDER BY name");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::string>(0), "green");
    EXPECT_EQ(cur.get<Light>(1), Light::Green);
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::optional<Light>>(0), std::nullopt);
    ASSERT_TRUE(cur.next());
    EXPECT_THROW((void)cur.get<Light>(0), db::StorageError);
    // In a reply the value is its word too, never its number.
    EXPECT_EQ(Json({{"light", Light::Red}}).dump(), R"({"light":"red"})");
}

TEST_F(Columns, AQueryOfMoreThanOneStatementIsRefusedBeforeAnythingRuns) {
    // The first statement is valid by itself, so the zero count below shows that it was refused
    // too, not run before the error.
    EXPECT_THROW(db.exec("INSERT INTO items (owner, id, count, done) VALUES ('me', 'a', 1, 0); DELETE FROM items"),
                 db::StorageError);
    // A trailing semicolon and whitespace don't count as a second statement.
    auto cur = db.query("SELECT COUNT(*) FROM items;  \n");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), 0);
}

}  // namespace
}  // namespace kes::server::testing
