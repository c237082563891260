/*
 * Backs a dataset-style cursor over one SQLite table. Table holds the layout, the state (Browse,
 * Edit or Insert) and the eof flag, while Impl owns the prepared statements, the current row and
 * the edit buffer. Rows are ordered by the layout's index fields, or by rowid when there are none,
 * and every move is a fresh keyed query: first, last, next after the current key, or row by
 * offset. refresh rereads the current row by its key whenever the connection's change count has
 * moved. Edits collect in the buffer and reach the table on Post; moving the cursor settles a
 * pending buffer first, and generation rises on each change a grid should notice.
 */
#include "tables/Table.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "base/Error.h"
#include "base/MessageText.h"
#include "base/TextWidth.h"
#include "base/WholeNumber.h"
#include "tables/EngineValue.h"
#include "tables/Query.h"
#include "tables/SqlTranslator.h"

namespace quarlex {

namespace {

// Whole units of an amount, a tie going to the even neighbour.
Value defaultFor(FieldType t) {
    // Texts default to empty, money to a default-constructed Money and every other type to 0.
    // These are what a stored null becomes.
    if (isText(t))
        return std::string();
    if (t == FieldType::Money)
        return Money();
    return std::int64_t(0);
}

// The same in place: a text keeps its storage.
void resetToDefault(Value& v, FieldType t) {
    // Only a text value in a text column is cleared in place. Any other pairing is replaced by a
    // fresh default.
    if (auto* text = std::get_if<std::string>(&v); text && isText(t))
        text->clear();
    else
        v = defaultFor(t);
}

// Resets a cached statement however the use ends, so that no statement stays
// active (an active one would block DROP TABLE and COMMIT). Its parameters
// are cleared too, unless every use binds all of them (a row's store).
class StmtUse {
public:
    enum class Bindings { Clear, AllRebound };
    explicit StmtUse(sqlite3_stmt* st, Bindings bindings = Bindings::Clear)
        : m_st(st), m_bindings(bindings) {}
    // Runs even when an exception leaves the scope in the middle of a step, so the statement never
    // stays active.
    ~StmtUse() {
        sqlite3_reset(m_st);
        // Post passes AllRebound because it binds every parameter on each use, so clearing the
        // bindings would only cost time.
        if (m_bindings == Bindings::Clear)
            sqlite3_clear_bindings(m_st);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;
    sqlite3_stmt* get() const { return m_st; }

private:
    sqlite3_stmt* m_st;
    Bindings m_bindings;
};

// Builds the message part that names a row's key fields, for example: Snils = '123', Period =
// 20114. Text values are set in single quotes, other values are written bare.
std::string keyText(const TableDef& def, const std::vector<int>& keyIdx,
                    const std::vector<Value>& row) {
    std::string out;
    for (std::size_t i = 0; i < keyIdx.size(); ++i) {
        const FieldDef& f = def.fields[static_cast<std::size_t>(keyIdx[i])];
        if (i)
            out += ", ";
        out += f.name + " = ";
        const Value& v = row[static_cast<std::size_t>(keyIdx[i])];
        out += std::holds_alternative<std::string>(v) ? "'" + quotedText(valueToText(v)) + "'"
                                                      : valueToText(v);
    }
    return out;
}

} // namespace

// One statement of the table, prepared on first use and kept.
struct CachedSql {
    // text is built once by Impl's constructor, and st is prepared on first use. finalizeAll
    // resets st but keeps text, so the statement is prepared again afterwards.
    std::string text;
    Statement st;
};

// The cursor and the statements of one table. It reads what it needs of the
// table (its database, layout and state) and never calls back into it.
struct Table::Impl {
    // References to the owning Table's members, read but never written. The Impl must not outlive
    // its Table.
    Database& m_db;
    const TableDef& m_def;
    const bool& m_active;
    const State& m_state;
    // Keyed by SQL text. locateSql.st points into this map, so whenever the map is cleared
    // locateSql must be cleared too; finalizeAll does both.
    std::unordered_map<std::string, Statement> statements; // Locate, by field list
    struct LocateSql {
        std::string fields; // as given
        std::vector<int> idx;
        sqlite3_stmt* st = nullptr; // owned by `statements`
    } locateSql;
    // Reused from one Locate call to the next to avoid allocating.
    std::vector<Value> locateParams;
    CachedSql first, last, next, byKey, rows, rowsFrom, firstKey, keyFromLead, sameLeadBelow, count,
        countBelow, insert, insertOrIgnore, update, erase;

    // Every kAnchorStep-th key in index order, so that a jump to row n seeks
    // to the nearest anchor and skips fewer than kAnchorStep rows instead of n.
    // Extended as deep jumps need them, dropped when rows changed. Seeks go by
    // the key's first column alone: a row-value range is tested again on every
    // skipped row, five times the cost of the skip. `before` counts the rows
    // with the anchor's first-column value that precede it.
    static constexpr int kAnchorStep = 2048;
    struct Anchor {
        std::vector<Value> key;
        std::int64_t before = 0;
    };
    // anchors[i] holds the key of row i × kAnchorStep.
    std::vector<Anchor> anchors;
    // The change count the anchors were built at; -1 forces a rebuild on the next use.
    std::int64_t anchorsSeen = -1;

    // SQL pieces, fixed by the layout.
    std::string table;      // quoted name
    // rowid is appended last, so readColumns finds it at column index fieldCount().
    std::string columns;    // quoted columns, layout order (+ rowid for tables without index)
    std::string keyColumns; // "k1","k2" or rowid
    // With index fields A and B: keyAsc is "A","B", keyDesc is "A" DESC,"B" DESC and
    // keyPlaceholders is ?1,?2.
    std::string keyAsc, keyDesc;
    std::string keyPlaceholders;
    bool rowidKey = false;
    // Positions in the layout of the index fields, in index order. Empty for a rowid table.
    std::vector<int> keyIdx;

    // The current row: its values and key, and the change count they were read at.
    bool hasCurrent = false;
    std::vector<Value> current;
    std::vector<Value> currentKey;
    // The change count when current was read; refresh compares it with the connection's count.
    std::int64_t currentSeen = -1;
    int recNo = -1; // -1: not known yet

    // The row being inserted or edited, in layout order. While the state is not Browse, field
    // reads come from here.
    std::vector<Value> buffer;
    // The key of the row when Edit began. UPDATE finds the row by it, so changing key fields in
    // the buffer moves the row.
    std::vector<Value> editKey;
    bool modified = false;

    // Only builds the statement texts; nothing is prepared until a statement is first used.
    Impl(Database& database, const TableDef& layout, const bool& active, const State& state)
        : m_db(database), m_def(layout), m_active(active), m_state(state) {
        buildSql();
        const std::string select = "SELECT " + columns + " FROM " + table;
        const std::string byKeyOrder = " ORDER BY " + keyAsc;
        first.text = select + byKeyOrder + " LIMIT 1";
        last.text = select + " ORDER BY " + keyDesc + " LIMIT 1";
        // A row-value comparison such as (A,B) > (?1,?2) is lexicographic, the same order as ORDER
        // BY, so it finds the very next key.
        next.text = select + " WHERE (" + keyColumns + ") > (" + keyPlaceholders + ")" +
                    byKeyOrder + " LIMIT 1";
        byKey.text = select + " WHERE (" + keyColumns + ") = (" + keyPlaceholders + ")";
        rows.text = select + byKeyOrder + " LIMIT ?1 OFFSET ?2";
        const std::string lead =
            rowidKey ? std::string("rowid") : sqlIdentifier(def().indexFields[0]);
        // ?3 is the lead value of an anchor. The scan starts at the first row with that lead value
        // or above, and OFFSET then skips from there.
        rowsFrom.text = select + " WHERE " + lead + " >= ?3" + byKeyOrder + " LIMIT ?1 OFFSET ?2";
        firstKey.text = "SELECT " + keyColumns + " FROM " + table + byKeyOrder + " LIMIT 1";
        keyFromLead.text = "SELECT " + keyColumns + " FROM " + table + " WHERE " + lead + " >= ?1" +
                           byKeyOrder + " LIMIT 1 OFFSET ?2";
        // Needed only for keys of two or more columns. For a key (A,B,C) it reads WHERE "A" = ?1
        // AND ("B","C") < (?2,?3): the rows that share the anchor's lead value but come before it.
        if (keyWidth() > 1) {
            std::string rest, restPlaceholders;
            for (std::size_t i = 1; i < keyWidth(); ++i) {
                rest += i > 1 ? "," : "";
                rest += sqlIdentifier(def().fields[static_cast<std::size_t>(keyIdx[i])].name);
                restPlaceholders += i > 1 ? ",?" : "?";
                restPlaceholders += std::to_string(i + 1);
            }
            sameLeadBelow.text = "SELECT count(*) FROM " + table + " WHERE " + lead +
                                 " = ?1 AND (" + rest + ") < (" + restPlaceholders + ")";
        }
        count.text = "SELECT count(*) FROM " + table;
        // The number of rows with a smaller key, so RecNo is this count plus one.
        countBelow.text = count.text + " WHERE (" + keyColumns + ") < (" + keyPlaceholders + ")";
        insert.text = insertSql(false);
        insertOrIgnore.text = insertSql(true);
        update.text = updateSql();
        erase.text =
            "DELETE FROM " + table + " WHERE (" + keyColumns + ") = (" + keyPlaceholders + ")";
    }
    ~Impl() { finalizeAll(); }

    const TableDef& def() const { return m_def; }
    sqlite3* db() const { return m_db.handle(); }
    // A version of the rows: the connection's count of changed rows. A change
    // anywhere may concern this table (SQL run elsewhere), so the current row
    // is read again by its key and the seek points are dropped when it moves.
    std::int64_t changes() const { return sqlite3_total_changes64(db()); }
    std::size_t fieldCount() const { return def().fields.size(); }

    std::string prefix() const { return def().name + ": "; }
    [[noreturn]] void fail(const std::string& text) const { throw Error(prefix() + text); }

    // Throws from the constructor when an index field is not in the layout.
    void buildSql() {
        table = sqlIdentifier(def().name);
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            columns += i ? "," : "";
            columns += sqlIdentifier(def().fields[i].name);
        }
        rowidKey = def().indexFields.empty();
        if (rowidKey) {
            columns += ",rowid";
            keyColumns = keyAsc = "rowid";
            keyDesc = "rowid DESC";
            keyPlaceholders = "?1";
            return;
        }
        for (std::size_t i = 0; i < def().indexFields.size(); ++i) {
            const FieldDef* f = def().field(def().indexFields[i]);
            if (!f)
                fail("Index field '" + def().indexFields[i] + "' not found");
            // The pointer difference gives the field's position in the layout.
            keyIdx.push_back(static_cast<int>(f - def().fields.data()));
            std::string q = sqlIdentifier(f->name);
            std::string sep = i ? "," : "";
            keyColumns += sep + q;
            keyAsc += sep + q;
            keyDesc += sep + q + " DESC";
            keyPlaceholders += sep + "?" + std::to_string(i + 1);
        }
    }

    sqlite3_stmt* statement(const std::string& sql) {
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, m_db.prepare(sql, def().name, true)).first;
        return it->second.get();
    }

    sqlite3_stmt* statement(CachedSql& sql) {
        if (!sql.st)
            sql.st = m_db.prepare(sql.text, def().name, true);
        return sql.st.get();
    }

    // Called before the table is dropped or recreated, where live statements would get in the way.
    // The texts stay, so each statement is prepared again against the new table on its next use.
    void finalizeAll() {
        statements.clear();
        locateSql = {};
        anchors.clear();
        anchorsSeen = -1;
        for (CachedSql* c :
             {&first, &last, &next, &byKey, &rows, &rowsFrom, &firstKey, &keyFromLead,
              &sameLeadBelow, &count, &countBelow, &insert, &insertOrIgnore, &update, &erase})
            c->st.reset();
    }

    std::string select() const { return "SELECT " + columns + " FROM " + table; }

    std::size_t keyWidth() const { return rowidKey ? 1 : keyIdx.size(); }

    // Extends the anchors up to index `upto` (fewer when the table ends first),
    // each found from the one before by one OFFSET skip inside the engine.
    void extendAnchors(std::size_t upto) {
        if (anchorsSeen != changes()) {
            anchors.clear();
            anchorsSeen = changes();
        }
        // Builds anchors until index upto exists. Each new one starts from the previous anchor, so
        // a deep jump pays for the anchors in between only once.
        while (anchors.size() <= upto) {
            StmtUse use(statement(anchors.empty() ? firstKey : keyFromLead));
            if (!anchors.empty()) {
                // Skips kAnchorStep plus before rows from the first row with the previous anchor's
                // lead value, since those before rows sit ahead of the previous anchor. Example:
                // previous anchor at row 2048 with lead 7 and before 3; rows with lead 7 or more
                // start at row 2045, and skipping 2051 rows lands on row 4096.
                bindValue(use.get(), 1, anchors.back().key[0]);
                sqlite3_bind_int64(use.get(), 2, kAnchorStep + anchors.back().before);
            }
            int rc = sqlite3_step(use.get());
            check(rc);
            // The table ended before the next anchor, so anchors simply stays shorter.
            if (rc != SQLITE_ROW)
                return;
            Anchor a;
            // A rowid key is read from column 0, which is what keyColumns selects. A composite key
            // reads each column with its own field's type.
            for (std::size_t k = 0; k < keyWidth(); ++k)
                a.key.push_back(
                    rowidKey ? Value(sqlite3_column_int64(use.get(), 0))
                             : columnValue(use.get(), static_cast<int>(k),
                                           def().fields[static_cast<std::size_t>(keyIdx[k])].type));
            if (keyWidth() > 1)
                a.before = scalar(sameLeadBelow, a.key);
            anchors.push_back(std::move(a));
        }
    }

    // Rows [offset, offset+limit) in index order, handed to `onRow` with the
    // statement positioned on each.
    template <class OnRow> void scan(std::int64_t offset, std::int64_t limit, OnRow onRow) {
        std::size_t anchor = 0;
        // Below kAnchorStep the plain OFFSET query is used. Anchor 0 is the first row, so it never
        // needs the seek either.
        if (offset >= kAnchorStep) {
            extendAnchors(static_cast<std::size_t>(offset / kAnchorStep));
            if (!anchors.empty())
                anchor =
                    std::min(static_cast<std::size_t>(offset / kAnchorStep), anchors.size() - 1);
        }
        sqlite3_stmt* st = statement(anchor ? rowsFrom : rows);
        if (anchor) {
            bindValue(st, 3, anchors[anchor].key[0]);
            // Turns the offset into one counted from the anchor's seek. Example: offset 5000 uses
            // anchor 2 (row 4096) with before b; the seek starts at row 4096 − b, so the offset
            // becomes 5000 + b − 4096 = 904 + b.
            offset += anchors[anchor].before - static_cast<std::int64_t>(anchor) * kAnchorStep;
        }
        StmtUse use(st);
        sqlite3_bind_int64(st, 1, limit);
        sqlite3_bind_int64(st, 2, offset);
        int rc;
        // onRow must read everything it needs before the next step moves the statement on.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            onRow(st);
        check(rc);
    }

    // The statement's row in layout order, and its key into `key` if given.
    std::vector<Value> readColumns(sqlite3_stmt* st, std::vector<Value>* key) const {
        std::vector<Value> row;
        row.reserve(fieldCount());
        for (std::size_t i = 0; i < fieldCount(); ++i)
            row.push_back(columnValue(st, static_cast<int>(i), def().fields[i].type));
        if (key) {
            key->resize(keyWidth());
            // The rowid sits in the extra last column that columns appends.
            if (rowidKey)
                (*key)[0] = sqlite3_column_int64(st, static_cast<int>(fieldCount()));
            else
                for (std::size_t k = 0; k < keyIdx.size(); ++k)
                    (*key)[k] = row[static_cast<std::size_t>(keyIdx[k])];
        }
        return row;
    }

    // Runs a one-row cursor query; on a row, it becomes the current row.
    // The parameters may be the current key itself: they are read only until
    // the new row has been copied out.
    bool fetch(sqlite3_stmt* st, const std::vector<Value>& params) {
        StmtUse use(st);
        for (std::size_t i = 0; i < params.size(); ++i)
            bindValue(use.get(), static_cast<int>(i + 1), params[i]);
        int rc = sqlite3_step(use.get());
        // On no row, current, currentKey and hasCurrent are left as they were.
        if (rc == SQLITE_ROW) {
            std::vector<Value> key;
            current = readColumns(use.get(), &key);
            currentKey = std::move(key);
            hasCurrent = true;
            currentSeen = changes();
            return true;
        }
        check(rc);
        return false;
    }

    void check(int rc) const { m_db.check(rc, def().name); }
    void checkWrite(int rc) const { m_db.checkWrite(rc, def().name); }

    // Moves the cursor to the row after the current one; false at the end
    // (the current row stays). One keyed seek a row: no read-ahead to keep
    // in step with writes.
    bool stepForward() { return fetch(statement(next), currentKey); }

    // Returns 0 when the query yields no row.
    std::int64_t scalar(CachedSql& sql, const std::vector<Value>& params) {
        StmtUse use(statement(sql));
        for (std::size_t i = 0; i < params.size(); ++i)
            bindValue(use.get(), static_cast<int>(i + 1), params[i]);
        int rc = sqlite3_step(use.get());
        check(rc);
        return rc == SQLITE_ROW ? sqlite3_column_int64(use.get(), 0) : 0;
    }

    // Rows may have been changed by SQL run elsewhere on the connection: then
    // the current row is read again by its key.
    void refresh() {
        // Nothing to do without a current row, or when nothing has changed since it was read.
        if (!hasCurrent || currentSeen == changes())
            return;
        // Rows before the current one may have changed, so its number is no longer known.
        recNo = -1;
        // The row was deleted elsewhere, so the cursor now has no current row.
        if (!fetch(statement(byKey), currentKey)) {
            hasCurrent = false;
            current.clear();
        }
    }

    // SQLite counts a table's rows from its B-tree pages: cheap enough to ask
    // every time (under 0.1 ms at 400,000 rows), so no count is kept.
    int rowCount() { return static_cast<int>(scalar(count, {})); }

    void clearCursor() {
        hasCurrent = false;
        current.clear();
        currentKey.clear();
        recNo = -1;
    }

    void requireOpen() const {
        if (!m_active)
            fail("Cannot perform this operation on a closed dataset");
    }

    void requireEditing() const {
        if (m_state == State::Browse)
            fail("Dataset not in edit or insert mode");
    }

    [[noreturn]] void rangeError(std::int64_t n, const FieldDef& f, long lo, long hi) const {
        fail(std::to_string(n) + " is not a valid value for field '" + f.name +
             "'. The allowed range is " + std::to_string(lo) + " to " + std::to_string(hi));
    }

    // SmallInt is limited to the 16-bit range and Integer to the 32-bit range; other types pass
    // unchecked. For example, 40000 stored into a SmallInt fails with "The allowed range is -32768
    // to 32767".
    std::int64_t checkedInteger(std::int64_t n, const FieldDef& f) const {
        if (f.type == FieldType::SmallInt && (n < -32768 || n > 32767))
            rangeError(n, f, -32768, 32767);
        if (f.type == FieldType::Integer && (n < std::numeric_limits<std::int32_t>::min() ||
                                             n > std::numeric_limits<std::int32_t>::max()))
            rangeError(n, f, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max());
        return n;
    }

    // A value in the column's own representation. For storing, texts are cut to
    // the width and nothing becomes the column's default ('' or 0); for
    // comparing (Locate) texts stay whole, since a cut value would match rows
    // the full value does not equal.
    Value toColumn(const FieldDef& f, const Value& v, bool forStore) const {
        if (isNull(v))
            return forStore ? defaultFor(f.type) : Value();
        if (isText(f.type)) {
            std::string s = valueToText(v);
            if (forStore)
                s.resize(widthPrefix(s, f.size));
            return s;
        }
        if (f.type == FieldType::Money) {
            // An integer stored into a money field goes through tryFromWhole and fails when it
            // cannot be held.
            if (const auto* n = std::get_if<std::int64_t>(&v)) {
                const std::optional<Money> m = Money::tryFromWhole(*n);
                if (!m)
                    fail(std::to_string(*n) + " is not a valid value for field '" + f.name + "'");
                return *m;
            }
            // A text is parsed with '.' as the decimal separator; a blank text becomes a zero
            // amount.
            if (const auto* s = std::get_if<std::string>(&v)) {
                if (trimBlanks(*s).empty())
                    return Money();
                auto m = Money::parse(*s, '.');
                if (!m)
                    fail(notAnAmount(*s));
                return *m;
            }
            return v;
        }
        if (const auto* m = std::get_if<Money>(&v))
            return checkedInteger(m->roundedWhole(Money::Rounding::HalfToEven), f);
        if (const auto* s = std::get_if<std::string>(&v)) {
            // A blank text becomes 0 rather than an error.
            if (trimBlanks(*s).empty())
                return std::int64_t(0);
            auto n = parseWholeNumber(*s);
            if (!n)
                fail(notAnInteger(*s));
            return checkedInteger(*n, f);
        }
        return checkedInteger(std::get<std::int64_t>(v), f);
    }

    // While editing, reads come from the buffer, so a field just set shows its new value before
    // Post. In Browse it returns null when the table is closed or has no current row, and callers
    // turn that into an empty text or zero.
    const Value* readable(int idx) {
        if (m_state != State::Browse)
            return &buffer[static_cast<std::size_t>(idx)];
        if (!m_active)
            return nullptr;
        refresh();
        return hasCurrent ? &current[static_cast<std::size_t>(idx)] : nullptr;
    }

    std::string insertSql(bool ignorePresent) const {
        // A rowid table lists no rowid column, so SQLite assigns one and plain INSERT is used even
        // when duplicates are to be ignored.
        std::string sql = ignorePresent && !rowidKey ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
        sql += table + " (";
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            sql += i ? "," : "";
            sql += sqlIdentifier(def().fields[i].name);
        }
        sql += ") VALUES (";
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            sql += i ? ",?" : "?";
            sql += std::to_string(i + 1);
        }
        return sql + ")";
    }

    // Parameters ?1 to ?n are the columns in layout order; the key follows them. With three fields
    // and a two-column key: SET a=?1,b=?2,c=?3 WHERE k1=?4 AND k2=?5.
    std::string updateSql() const {
        std::string sql = "UPDATE " + table + " SET ";
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            sql += i ? "," : "";
            sql += sqlIdentifier(def().fields[i].name) + "=?" + std::to_string(i + 1);
        }
        sql += " WHERE ";
        for (std::size_t k = 0; k < keyWidth(); ++k) {
            std::string col =
                rowidKey ? std::string("rowid")
                         : sqlIdentifier(def().fields[static_cast<std::size_t>(keyIdx[k])].name);
            sql += k ? " AND " : "";
            sql += col + "=?" + std::to_string(fieldCount() + k + 1);
        }
        return sql;
    }

    [[noreturn]] void keyViolation(const std::vector<Value>& row) const {
        throw KeyViolation(prefix() + "Key violation: a row with " + keyText(def(), keyIdx, row) +
                           " is already present");
    }

    // A text field of the buffer, cut to the column's width.
    void setText(std::size_t idx, std::string_view text) {
        // Cut to the column's width before storing. When the buffer already holds a string, it is
        // reused with its capacity.
        const std::string_view cut = cutToWidth(text, def().fields[idx].size);
        if (auto* held = std::get_if<std::string>(&buffer[idx]))
            held->assign(cut);
        else
            buffer[idx] = std::string(cut);
        modified = true;
    }

    void bindRow(sqlite3_stmt* st, const std::vector<Value>& row) const {
        for (std::size_t i = 0; i < row.size(); ++i)
            bindValue(st, static_cast<int>(i + 1), row[i]);
    }
};

Table::Table(Database& db, TableDef def)
    : m_db(db), m_def(std::move(def)),
      m_impl(std::make_unique<Impl>(m_db, m_def, m_active, m_state)) {}

Table::~Table() = default;

// A pending buffer is stored (when something was set) or dropped before the
// cursor moves, as the dataset convention has it.
void Table::settle() {
    // Outside Browse, an edit that set nothing is cancelled instead of being posted.
    if (m_state == State::Browse)
        return;
    if (m_impl->modified)
        Post();
    else
        Cancel();
}

void Table::CreateTable() {
    // Closes the table and finalizes its statements before dropping it, since live statements
    // would get in the way of DROP TABLE.
    setActive(false);
    m_impl->finalizeAll();
    m_db.flush();
    std::string sql = "CREATE TABLE " + m_impl->table + " (";
    for (std::size_t i = 0; i < m_def.fields.size(); ++i) {
        const FieldDef& f = m_def.fields[i];
        sql += i ? ", " : "";
        // Text fields become TEXT and every other type INTEGER, so money is stored as a whole
        // count of units.
        sql += sqlIdentifier(f.name) + (isText(f.type) ? " TEXT" : " INTEGER");
    }
    // A keyed table gets its index fields as PRIMARY KEY without a rowid, so a duplicate key fails
    // as a constraint violation.
    if (!m_impl->rowidKey)
        sql += ", PRIMARY KEY(" + m_impl->keyColumns + ")) WITHOUT ROWID";
    else
        sql += ")";
    // Any existing table with the name is dropped first, so its rows are lost.
    m_db.exec("DROP TABLE IF EXISTS " + m_impl->table, m_def.name);
    m_db.exec(sql, m_def.name);
    // Registered so that lookups by name, such as the SQL translator's, find the new layout. The
    // table stays closed afterwards.
    m_db.registerLayout(m_def);
    m_impl->clearCursor();
    ++m_generation;
}

void Table::EmptyTable() {
    // A pending edit is dropped, not posted. The table stays open, with no current row and eof
    // set.
    Cancel();
    m_db.execWrite("DELETE FROM " + m_impl->table, m_def.name);
    m_impl->clearCursor();
    m_eof = true;
    ++m_generation;
}

void Table::DeleteTable() {
    setActive(false);
    m_impl->finalizeAll();
    m_db.flush();
    m_db.exec("DROP TABLE IF EXISTS " + m_impl->table, m_def.name);
    m_db.forgetLayout(m_def.name);
    m_impl->clearCursor();
    ++m_generation;
}

bool Table::Exists() const {
    return m_db.tableExists(m_def.name);
}

void Table::setActive(bool on) {
    if (on == m_active)
        return;
    if (!on) {
        // Closing drops a pending edit without posting it.
        Cancel();
        m_active = false;
        m_eof = true;
        m_impl->clearCursor();
        ++m_generation;
        return;
    }
    if (!Exists())
        m_impl->fail("Table '" + m_def.name + "' does not exist in database " + m_db.name());
    // Opening binds the declared columns by name: each must be there.
    TableDef present;
    {
        Statement st = m_db.prepare("PRAGMA table_info(" + m_impl->table + ")", m_def.name);
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
            present.fields.push_back(
                FieldDef{reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)),
                         FieldType::Integer,
                         0,
                         {},
                         0,
                         true});
        m_db.check(rc, m_def.name);
    }
    // Only the presence of each declared column is checked, by name. Extra columns in the table
    // are allowed, and types are not compared.
    for (const auto& f : m_def.fields)
        if (!present.field(f.name))
            m_impl->fail("Field '" + f.name + "' not found");
    m_active = true;
    m_impl->clearCursor();
    ++m_generation;
    // Opening leaves the cursor on the first row, or on eof when the table is empty.
    First();
}

void Table::Insert() {
    m_impl->requireOpen();
    // A pending edit is posted or dropped before the new row starts.
    settle();
    // The buffer keeps its storage from the last row posted (its strings
    // too): a row is filled without allocating.
    auto& buffer = m_impl->buffer;
    buffer.resize(m_def.fields.size());
    for (std::size_t i = 0; i < buffer.size(); ++i)
        resetToDefault(buffer[i], m_def.fields[i].type);
    m_impl->modified = false;
    m_state = State::Insert;
}

void Table::Edit() {
    m_impl->requireOpen();
    settle();
    m_impl->refresh();
    // Fails when the table is empty or the current row was deleted elsewhere.
    if (!m_impl->hasCurrent)
        m_impl->fail("Cannot edit: the table has no current row");
    m_impl->buffer = m_impl->current;
    m_impl->editKey = m_impl->currentKey;
    m_impl->modified = false;
    m_state = State::Edit;
}

void Table::Post() {
    m_impl->requireOpen();
    m_impl->requireEditing();
    Impl& d = *m_impl;
    const bool inserting = m_state == State::Insert;
    {
        // Both the INSERT and the UPDATE bind every column, and UPDATE also binds the key, so the
        // bindings need no clearing.
        StmtUse use(d.statement(inserting ? d.insert : d.update), StmtUse::Bindings::AllRebound);
        d.bindRow(use.get(), d.buffer);
        // The key is bound after the columns, at the positions updateSql gave it.
        if (!inserting)
            for (std::size_t k = 0; k < d.editKey.size(); ++k)
                bindValue(use.get(), static_cast<int>(d.fieldCount() + k + 1), d.editKey[k]);
        m_db.noteWrite();
        int rc = sqlite3_step(use.get());
        // The extended result code is masked to its primary code. On a keyed table any constraint
        // failure is reported as a key violation naming the buffer's key.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT && !d.rowidKey)
            d.keyViolation(d.buffer);
        d.checkWrite(rc);
        // An UPDATE that changed no row means no row with editKey is left.
        if (!inserting && sqlite3_changes(m_db.handle()) == 0)
            d.fail("The row being edited is no longer in the table");
    }
    std::swap(d.current, d.buffer); // the old current row's storage serves the next Insert
    d.currentKey.clear();
    // A rowid table takes the new rowid from the insert, or keeps the edited row's rowid. A keyed
    // table takes its key from the posted values, so an edit that changed key fields follows the
    // row to its new place.
    if (d.rowidKey)
        d.currentKey.push_back(inserting ? sqlite3_last_insert_rowid(m_db.handle())
                                         : std::get<std::int64_t>(d.editKey[0]));
    else
        for (int k : d.keyIdx)
            d.currentKey.push_back(d.current[static_cast<std::size_t>(k)]);
    d.hasCurrent = true;
    d.currentSeen = d.changes();
    // The row's position is unknown after the write, so RecNo counts it again when asked.
    d.recNo = -1;
    d.modified = false;
    m_state = State::Browse;
    m_eof = false;
    ++m_generation;
}

void Table::Cancel() {
    if (m_state == State::Browse)
        return;
    m_impl->buffer.clear();
    m_impl->modified = false;
    m_state = State::Browse;
}

void Table::Delete() {
    m_impl->requireOpen();
    // A pending edit is dropped, not posted, before the current row is deleted.
    Cancel();
    Impl& d = *m_impl;
    d.refresh();
    if (!d.hasCurrent)
        d.fail("Cannot delete: the table has no current row");
    {
        StmtUse use(d.statement(d.erase));
        for (std::size_t k = 0; k < d.currentKey.size(); ++k)
            bindValue(use.get(), static_cast<int>(k + 1), d.currentKey[k]);
        m_db.noteWrite();
        d.check(sqlite3_step(use.get()));
    }
    // currentKey still holds the deleted key, so stepForward lands on the row after it. At the end
    // it falls back to the last row, and on an empty table the cursor is cleared.
    if (!d.stepForward() && !d.fetch(d.statement(d.last), {}))
        d.clearCursor();
    d.recNo = -1;
    m_eof = !d.hasCurrent;
    ++m_generation;
}

void Table::setField(std::string_view field, std::string_view text) {
    m_impl->requireEditing();
    const auto idx = static_cast<std::size_t>(fieldIndex(field));
    // Non-text fields go through the conversion in setFieldValue, where the text is parsed.
    if (!isText(m_def.fields[idx].type)) {
        setFieldValue(field, Value(std::string(text)));
        return;
    }
    m_impl->setText(idx, text);
}

void Table::setField(std::string_view field, std::int64_t number) {
    setFieldValue(field, Value(number));
}

void Table::setField(std::string_view field, Money amount) {
    setFieldValue(field, Value(amount));
}

void Table::setFieldValue(std::string_view field, const Value& value) {
    m_impl->requireEditing();
    int idx = fieldIndex(field);
    // A text going into a text field is copied straight in, cut to width. Every other pairing goes
    // through toColumn with storing rules.
    if (const auto* text = std::get_if<std::string>(&value);
        text && isText(m_def.fields[static_cast<std::size_t>(idx)].type)) {
        m_impl->setText(static_cast<std::size_t>(idx), *text);
        return;
    }
    m_impl->buffer[static_cast<std::size_t>(idx)] =
        m_impl->toColumn(m_def.fields[static_cast<std::size_t>(idx)], value, true);
    m_impl->modified = true;
}

int Table::RecordCount() const {
    if (!m_active)
        return 0;
    return m_impl->rowCount();
}

int Table::RecNo() const {
    Impl& d = *m_impl;
    if (!m_active)
        return 0;
    d.refresh();
    if (!d.hasCurrent)
        return 0;
    // Counted only on demand, as one plus the rows with a smaller key, and kept until the cursor
    // moves or the rows change.
    if (d.recNo < 0)
        d.recNo = 1 + static_cast<int>(d.scalar(d.countBelow, d.currentKey));
    return d.recNo;
}

void Table::setRecNo(int recNo) {
    Impl& d = *m_impl;
    d.requireOpen();
    settle();
    int n = d.rowCount();
    // recNo is 1-based and checked against the current row count before any scan.
    if (recNo < 1 || recNo > n)
        d.fail("Record number " + std::to_string(recNo) + " is out of range (1 to " +
               std::to_string(n) + ")");
    bool found = false;
    // Reads exactly one row at offset recNo − 1, using the anchors for deep jumps.
    d.scan(recNo - 1, 1, [&](sqlite3_stmt* st) {
        std::vector<Value> key;
        d.current = d.readColumns(st, &key);
        d.currentKey = std::move(key);
        found = true;
    });
    if (!found)
        d.fail("Record number " + std::to_string(recNo) + " not found");
    d.hasCurrent = true;
    d.currentSeen = d.changes();
    d.recNo = recNo;
    m_eof = false;
}

void Table::First() {
    Impl& d = *m_impl;
    d.requireOpen();
    settle();
    if (d.fetch(d.statement(d.first), {})) {
        d.recNo = 1;
        m_eof = false;
    } else {
        d.clearCursor();
        m_eof = true;
    }
}

void Table::Next() {
    Impl& d = *m_impl;
    d.requireOpen();
    settle();
    d.refresh();
    if (!d.hasCurrent) {
        m_eof = true;
        return;
    }
    int known = d.recNo;
    if (d.stepForward()) {
        // The number is carried forward only when it was known; otherwise RecNo counts it later.
        d.recNo = known > 0 ? known + 1 : -1;
        m_eof = false;
    } else {
        m_eof = true; // the last row stays current
    }
}

void Table::Last() {
    Impl& d = *m_impl;
    d.requireOpen();
    settle();
    if (d.fetch(d.statement(d.last), {})) {
        // The last row's number is the row count.
        d.recNo = d.rowCount();
        m_eof = false;
    } else {
        d.clearCursor();
        m_eof = true;
    }
}

bool Table::Locate(std::string_view fields, const std::vector<Value>& values) {
    Impl& d = *m_impl;
    d.requireOpen();
    settle();
    // A run of lookups by the same fields (the merge's, one per correction)
    // reuses the parsed field list and its statement.
    Impl::LocateSql& q = d.locateSql;
    if (!q.st || q.fields != fields) {
        q.st = nullptr;
        q.idx.clear();
        // Splits the field names on ';' and trims blanks, so "Snils; Period" names two fields.
        // Because the loop also runs at start == size, a trailing ';' or an empty list yields an
        // empty name, which fieldIndex refuses.
        for (std::size_t start = 0; start <= fields.size();) {
            std::size_t end = fields.find(';', start);
            if (end == std::string_view::npos)
                end = fields.size();
            q.idx.push_back(fieldIndex(trimBlanks(fields.substr(start, end - start))));
            start = end + 1;
        }
        std::string sql = d.select() + " WHERE ";
        for (std::size_t i = 0; i < q.idx.size(); ++i) {
            sql += i ? " AND " : "";
            // IS compares the way = does but also matches null with null. Since Locate converts
            // without storing rules, a null value stays null.
            sql += sqlIdentifier(m_def.fields[static_cast<std::size_t>(q.idx[i])].name) + " IS ?" +
                   std::to_string(i + 1);
        }
        // Of several matches, the first in index order becomes current.
        sql += " ORDER BY " + d.keyAsc + " LIMIT 1";
        q.st = d.statement(sql);
        q.fields.assign(fields);
    }
    // Checked on every call, including calls that reuse the cached statement.
    if (q.idx.size() != values.size())
        d.fail("Locate names " + std::to_string(q.idx.size()) + " fields but gives " +
               std::to_string(values.size()) + " values");
    std::vector<Value>& params = d.locateParams;
    params.resize(q.idx.size());
    for (std::size_t i = 0; i < q.idx.size(); ++i)
        params[i] = d.toColumn(m_def.fields[static_cast<std::size_t>(q.idx[i])], values[i], false);
    if (!d.fetch(q.st, params))
        return false;
    // The row's number is unknown after a locate; RecNo counts it later.
    d.recNo = -1;
    m_eof = false;
    return true;
}

std::string Table::asString(std::string_view field) const {
    const Value* v = m_impl->readable(fieldIndex(field));
    return v ? valueToText(*v) : std::string();
}

std::int64_t Table::asInteger(std::string_view field) const {
    const Value* v = m_impl->readable(fieldIndex(field));
    if (!v)
        return 0;
    if (const auto* n = std::get_if<std::int64_t>(v))
        return *n;
    if (const auto* m = std::get_if<Money>(v))
        return m->roundedWhole(Money::Rounding::HalfToEven);
    // A blank text reads as 0, and any other text must be a whole number or Error is thrown.
    if (const auto* s = std::get_if<std::string>(v)) {
        if (trimBlanks(*s).empty())
            return 0;
        if (auto n = parseWholeNumber(*s))
            return *n;
        throw Error(notAnInteger(*s));
    }
    return 0;
}

Money Table::asMoney(std::string_view field) const {
    const Value* v = m_impl->readable(fieldIndex(field));
    if (!v)
        return Money();
    if (const auto* m = std::get_if<Money>(v))
        return *m;
    // A whole number is read as an amount through tryFromWhole, and fails when out of money's
    // range.
    if (const auto* n = std::get_if<std::int64_t>(v)) {
        const std::optional<Money> m = Money::tryFromWhole(*n);
        if (!m)
            m_impl->fail(std::to_string(*n) + " is out of the range of money in field '" +
                         std::string(field) + "'");
        return *m;
    }
    if (const auto* s = std::get_if<std::string>(v)) {
        if (trimBlanks(*s).empty())
            return Money();
        if (auto m = Money::parse(*s, '.'))
            return *m;
        throw Error(notAnAmount(*s));
    }
    return Money();
}

Value Table::value(std::string_view field) const {
    const Value* v = m_impl->readable(fieldIndex(field));
    return v ? *v : Value();
}

void Table::setVisible(std::string_view field, bool visible) {
    auto& f = m_def.fields[static_cast<std::size_t>(fieldIndex(field))];
    // generation rises only when visibility actually changes.
    if (f.visible != visible) {
        f.visible = visible;
        ++m_generation;
    }
}

bool Table::isVisible(std::string_view field) const {
    return m_def.fields[static_cast<std::size_t>(fieldIndex(field))].visible;
}

int Table::BatchMove(const Query& source) {
    // Passes true, so rows whose key is already present are skipped instead of failing. The count
    // of skipped rows is returned.
    return appendRows(source.columns(), source.rows(), true);
}

int Table::appendRows(const std::vector<std::string>& columns,
                      const std::vector<std::vector<Value>>& rows, bool skipPresent) {
    Impl& d = *m_impl;
    settle();
    // Source column -> table column, by name in any letter case.
    std::vector<int> target;
    // Source columns with no field of that name get -1 and are ignored.
    for (const auto& name : columns) {
        const FieldDef* f = m_def.field(name);
        target.push_back(f ? static_cast<int>(f - m_def.fields.data()) : -1);
    }
    // Table column -> the last source column mapped to it (a later one wins).
    std::vector<int> from(m_def.fields.size(), -1);
    // When two source columns map to one field, the later one wins.
    for (std::size_t c = 0; c < target.size(); ++c)
        if (target[c] >= 0)
            from[static_cast<std::size_t>(target[c])] = static_cast<int>(c);
    int skipped = 0, stored = 0, rowNo = 0;
    std::vector<Value> converted(m_def.fields.size());
    for (const auto& src : rows) {
        ++rowNo;
        StmtUse use(d.statement(skipPresent ? d.insertOrIgnore : d.insert));
        // Values already in the column's form are bound where they lie;
        // only the rest are converted.
        try {
            for (std::size_t i = 0; i < m_def.fields.size(); ++i) {
                const FieldDef& f = m_def.fields[i];
                const int pos = static_cast<int>(i + 1);
                // A source row shorter than the column list counts its missing values as null.
                const Value* v = from[i] >= 0 && static_cast<std::size_t>(from[i]) < src.size()
                                     ? &src[static_cast<std::size_t>(from[i])]
                                     : nullptr;
                // A null or missing value is stored as '' or 0, the same defaults toColumn uses.
                if (!v || isNull(*v)) {
                    if (isText(f.type))
                        sqlite3_bind_text(use.get(), pos, "", 0, SQLITE_STATIC);
                    else
                        sqlite3_bind_int64(use.get(), pos, 0);
                } else if (const auto* text = std::get_if<std::string>(v); text && isText(f.type)) {
                    // The text is bound with only its width prefix as the length, so cutting needs
                    // no copy. SQLITE_STATIC is used because rows is held by the caller past the
                    // step.
                    sqlite3_bind_text(use.get(), pos, text->data(),
                                      static_cast<int>(widthPrefix(*text, f.size)), SQLITE_STATIC);
                } else if (const auto* m = std::get_if<Money>(v); m && f.type == FieldType::Money) {
                    sqlite3_bind_int64(use.get(), pos, m->units());
                } else if (const auto* n = std::get_if<std::int64_t>(v);
                           n && (f.type == FieldType::Integer || f.type == FieldType::SmallInt)) {
                    sqlite3_bind_int64(use.get(), pos, d.checkedInteger(*n, f));
                } else {
                    converted[i] = d.toColumn(f, *v, true);
                    bindValue(use.get(), pos, converted[i]);
                }
            }
        } catch (Error& e) {
            // A conversion error is tagged with the 1-based number of the source row.
            e.addPlace(" (result row " + std::to_string(rowNo) + ")");
            throw;
        }
        m_db.noteWrite();
        const int rc = sqlite3_step(use.get());
        // With skipPresent, a keyed table uses INSERT OR IGNORE, so a duplicate never reaches this
        // line. Without it, a duplicate key stops the call at that row.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT && !d.rowidKey)
            d.fail("Result row " + std::to_string(rowNo) +
                   " cannot be stored: a row with its key is already present");
        m_db.checkWrite(rc,
                        d.prefix() + "Result row " + std::to_string(rowNo) + " cannot be stored");
        // No change means an ignored duplicate.
        if (sqlite3_changes(m_db.handle()) == 0)
            ++skipped;
        else
            ++stored;
    }
    if (stored > 0) {
        ++m_generation;
        // An open table that had no current row moves to the first row once rows have arrived.
        if (m_active && m_state == State::Browse && !d.hasCurrent)
            First();
    }
    return skipped;
}

std::vector<std::vector<Value>> Table::readRows(int first, int count) const {
    std::vector<std::vector<Value>> rows;
    // A closed table, a negative start or a non-positive count yields no rows. The cursor is never
    // moved.
    if (!m_active || first < 0 || count <= 0)
        return rows;
    Impl& d = *m_impl;
    d.scan(first, count, [&](sqlite3_stmt* st) { rows.push_back(d.readColumns(st, nullptr)); });
    return rows;
}

std::uint64_t Table::generation() const {
    // Any row changed on the connection may be one of ours: a grid reads again.
    const std::int64_t now = sqlite3_total_changes64(m_db.handle());
    if (now != m_changesSeen) {
        m_changesSeen = now;
        ++m_generation;
    }
    return m_generation;
}

int Table::fieldIndex(std::string_view field) const {
    // Rows are filled and read field after field in layout order, row after
    // row: the field after the last one found is tried first, by exact name.
    const std::size_t count = m_def.fields.size();
    // After the last field the guess wraps round to the first field, for the next row.
    const std::size_t next = m_lastField + 1 < count ? m_lastField + 1 : 0;
    if (next < count && m_def.fields[next].name == field) {
        m_lastField = next;
        return static_cast<int>(next);
    }
    // Falls back to the layout's name lookup. The next guess then follows whatever field this
    // finds.
    const FieldDef* f = m_def.field(field);
    if (!f)
        m_impl->fail("Field '" + std::string(field) + "' not found");
    m_lastField = static_cast<std::size_t>(f - m_def.fields.data());
    return static_cast<int>(m_lastField);
}

} // namespace quarlex
