// A payroll table of the accounting program, as bytes: opened read-only as
// the comparison opens it, each field located by a value and every field of
// a found record read as text, whole number and money; then opened for
// writing as an overwrite run opens it, a found record rewritten and a row
// appended, after which the table must open again with one record more. An
// Error is the table access's answer to a damaged table; a crash, a hang, a
// sanitizer report, any other exception or a table our own posts left
// damaged is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "base/Error.h"
#include "sync/DbfTable.h"

namespace {

using quarlex::DbfTable;

void readRecord(const DbfTable& table) {
    for (const DbfTable::Field& f : table.fields()) {
        (void)table.asString(f.name);
        (void)table.asInteger(f.name);
        (void)table.asMoney(f.name);
    }
}

quarlex::Value probe(const DbfTable::Field& f) {
    return f.numeric() ? quarlex::Value(std::int64_t(1)) : quarlex::Value(std::string("1"));
}

void readAll(const std::string& path) {
    DbfTable table(path, DbfTable::Access::ReadOnly, '.');
    const auto& fields = table.fields();
    for (const DbfTable::Field& f : fields)
        if (table.Locate(f.name, {probe(f)}))
            readRecord(table);
    if (fields.size() >= 2 &&
        table.Locate(fields[0].name + ";" + fields[1].name,
                     {quarlex::Value(std::string()), quarlex::Value(std::int64_t(0))}))
        readRecord(table);
    table.Close();
}

// What an overwrite run does: a rewrite of the record found by the first
// field, an append; each field set as the run sets its own. Whatever ends it,
// a table that opened must open again, with every record our posts added.
void writeSome(const std::string& path) {
    bool opened = false;
    int expected = -1;
    try {
        DbfTable table(path, DbfTable::Access::ReadWrite, ',');
        opened = true;
        const DbfTable::Field& first = table.fields()[0];
        auto fill = [&] {
            for (const DbfTable::Field& f : table.fields()) {
                if (f.numeric())
                    table.setField(f.name, quarlex::Money::fromUnits(12'345));
                else
                    table.setField(f.name, "1");
            }
            table.Post();
        };
        if (table.Locate(first.name, {probe(first)})) {
            table.Edit();
            fill();
        }
        table.Insert();
        fill();
        expected = table.RecordCount();
        table.Close();
    } catch (const quarlex::AssertionFailure&) {
        std::abort();
    } catch (const quarlex::Error&) {
    }
    if (!opened)
        return;
    try {
        DbfTable again(path, DbfTable::Access::ReadOnly, '.');
        if (expected >= 0 && again.RecordCount() != expected) {
            std::fprintf(stderr, "our posts left %d records counted, %d expected\n",
                         again.RecordCount(), expected);
            std::abort();
        }
    } catch (const quarlex::Error& e) {
        std::fprintf(stderr, "our posts left a table that does not open: %s\n", e.what());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = quarlex::fuzz::writeInput("zp_sumPF.dbf", data, size);
    try {
        readAll(path);
    } catch (const quarlex::AssertionFailure&) {
        std::abort(); // an internal check failed: a fault, whatever the input
    } catch (const quarlex::Error&) {
    }
    writeSome(path);
    return 0;
}
