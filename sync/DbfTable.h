#pragma once
// A dBASE table of the accounting program, the format owned end to end: the
// header, the field descriptors, the records, the end-of-file mark 0x1A. Open
// shared, read-only or for reading and writing; fields by name in any letter
// case, read and written as text, whole number and money; Locate over several
// fields; Edit, Insert, Post, Cancel, Close.
//
// Opening reads the header once and refuses a table whose layout does not
// hold together (descriptors past the header length, field widths that do not
// make the record length, fewer bytes than the records counted, whole records
// past the count) before anything is read or written.
//
// The file is shared with its owner, who may write it meanwhile. Every Post
// takes a write lock on the whole file (fcntl), re-reads the header's record
// count and the record it rewrites, and writes nothing when the file is no
// longer as it was read; a lock held elsewhere is waited for a few seconds.
// Every Post leaves the file whole: the record written, the header's record
// count and date of last update current, the end mark after the last record;
// a Post that fails leaves the file as it was before it.
//
// Character fields are code page 866 whatever the header's language mark
// says (the mark is never changed). Numbers are written with the decimal
// separator in force and read with it or with '.'. A value that does not fit
// its field is refused with an error naming the table, the field and the
// value; so is text that does not fit a field some Locate looks by.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Money.h"
#include "tables/Value.h"

namespace quarlex {

class DbfTable {
public:
    enum class Access { ReadOnly, ReadWrite };

    // `path` names the file exactly; it is never created. Numbers are
    // written with `separator` and read with it or with '.'.
    DbfTable(std::string path, Access access, char separator);
    ~DbfTable(); // closes; a pending row is dropped
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Ends the access; raises Error when writing back failed.
    void Close();
    bool Active() const { return m_fd >= 0; }

    const std::string& path() const { return m_path; }
    // Records in the file, deleted ones included.
    int RecordCount() const { return Active() ? m_count : 0; }
    // The header's production index mark (byte 28).
    bool hasIndexMark() const { return m_indexMark; }

    // What a caller needs of a field: text (a character field) or a number
    // (numeric N or F, or a character field holding the number).
    enum class Use { Text, Number };
    // Raises Error naming the table, the field and its type when a field is
    // missing or of a type that cannot serve its use.
    void requireFields(std::initializer_list<std::pair<std::string_view, Use>> uses) const;

    // `fields` joined by ';', one value per field. Makes the first live record
    // in file order whose fields equal the values current. Text is compared
    // exactly after the stored value's trailing blanks are dropped, numbers by
    // value. The lookup for a list of fields is built on its first use and
    // kept up to date by Post.
    bool Locate(std::string_view fields, const std::vector<Value>& values);
    // 1-based number of the current record; 0 when there is none.
    int RecNo() const { return m_recNo + 1; }

    // The current record's field, or the pending row's while editing or
    // inserting. Text keeps leading blanks and loses trailing ones (numeric
    // fields lose both); text that is no number reads as 0, a number beyond
    // the range of money raises Error naming the table, field and record.
    std::string asString(std::string_view field) const;
    std::int64_t asInteger(std::string_view field) const;
    Money asMoney(std::string_view field) const;

    void Edit();   // a change of the current record
    void Insert(); // a new record, every field blank
    // Text is cut to the field's width, except in a field some Locate looks
    // by: a key cut short would never be found again, so it is refused.
    void setField(std::string_view field, std::string_view text);
    void setField(std::string_view field, const char* text) {
        setField(field, std::string_view(text));
    }
    void setField(std::string_view field, std::int64_t number);
    void setField(std::string_view field, int number) { setField(field, std::int64_t(number)); }
    void setField(std::string_view field, Money amount);
    void Post();
    void Cancel();

    struct Field {
        std::string name;
        char type;
        int width;
        int decimals;
        int offset;
        bool numeric() const { return type == 'N' || type == 'F'; }
    };
    const std::vector<Field>& fields() const { return m_fields; }

private:
    enum class State { Browse, Edit, Insert };
    struct KeyIndex {
        std::vector<int> fields;
        std::unordered_map<std::string, int> first; // the first live record of each key
    };

    // Opening: the header read once, its layout checked.
    void open(Access access);
    void readHeader();
    void fillColumns(std::string_view head, std::size_t terminator);
    void checkConsistency(std::uint64_t fileSize) const;
    [[noreturn]] void refuseOpen(const std::string& why) const;

    // Reading records, through a read-ahead block of whole records.
    std::string_view recordAt(int index) const;
    const Field& field(std::string_view name) const;
    std::string_view rawField(const Field& f) const;
    Money storedNumber(const Field& f, std::string_view raw, int record) const;
    int pendingRecordNumber() const;

    // The lookups of Locate.
    std::string keyOf(const KeyIndex& index, std::string_view record, int recNo) const;
    void keyPart(std::string& key, const Field& f, std::string_view raw, int recNo) const;
    bool queryPart(std::string& key, const Field& f, const Value& value) const;
    KeyIndex& indexFor(std::string_view fields);
    void reindex(int record, const std::string& before, const std::string& after, bool added);
    bool isKeyField(const Field& f) const;

    // Changing rows.
    void requireEditing(std::string_view field) const;
    void writeNumber(const Field& f, const std::string& text);
    void checkKeyText(const Field& f, std::string_view text, const std::string& bytes) const;
    void commit(int record, const std::string& bytes, bool append);
    void checkUnchanged(int record, bool append, std::string& head, std::string& tail) const;
    [[noreturn]] void refuseChanged(const std::string& detail) const;

    [[noreturn]] void fail(const std::string& what) const;
    std::string describe(const Field& f) const;

    std::string m_path;
    char m_separator;
    int m_fd = -1;
    bool m_writable = false;
    bool m_written = false; // a post reached the file: flushed to disk at Close
    bool m_indexMark = false;
    std::vector<Field> m_fields;
    int m_recordLength = 0;
    int m_headerLength = 0;
    int m_count = 0; // the header's record count, as read and as our posts leave it
    int m_recNo = -1;
    std::string m_current; // the current record's bytes, as read
    std::string m_buffer;  // the pending row's bytes
    State m_state = State::Browse;
    // The read-ahead block: records [m_blockFirst, m_blockFirst + m_blockRecords).
    mutable std::string m_block;
    mutable int m_blockFirst = 0;
    mutable int m_blockRecords = 0;
    std::map<std::string, KeyIndex> m_indexes;
    std::string m_queryKey;      // reused by Locate
    std::string m_lastFieldList; // the fields of the last Locate, and their lookup
    KeyIndex* m_lastIndex = nullptr;
};

} // namespace quarlex
