// DbfTable's lookups: one per list of fields Locate was asked by, built on
// its first use from every live record and kept up to date by Post.
#include "sync/DbfTable.h"

#include "base/CodePage.h"
#include "base/Error.h"
#include "base/WholeNumber.h"
#include "sync/DbfText.h"

namespace quarlex {

using namespace dbf;

// Keys of the lookups compare what is stored: character fields as their code
// page 866 bytes without trailing blanks, numeric fields as their value.
// Each part is tagged and sized, so that no two keys run into each other.
void DbfTable::keyPart(std::string& key, const Field& f, std::string_view raw, int recNo) const {
    if (f.numeric()) {
        const std::int64_t units = storedNumber(f, raw, recNo).units();
        key += '#';
        key.append(reinterpret_cast<const char*>(&units), sizeof units);
        return;
    }
    const std::string_view text = dropTrailing(raw);
    const auto size = static_cast<std::uint16_t>(text.size());
    key += '$';
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(text);
}

// False when no stored value can equal `value`.
bool DbfTable::queryPart(std::string& key, const Field& f, const Value& value) const {
    if (!f.numeric()) {
        const std::string text = valueToText(value);
        const std::string bytes = encodeCp866(text);
        // A character code page 866 lacks is stored as '?', never as itself.
        if (decodeCp866(bytes) != text || bytes.size() > static_cast<std::size_t>(f.width))
            return false;
        keyPart(key, f, bytes, 0);
        return dropTrailing(bytes).size() == bytes.size();
    }
    std::int64_t units = 0;
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        try {
            units = Money::fromWhole(*n).units();
        } catch (const MoneyOverflow&) {
            return false; // no stored number is that large
        }
    } else if (const auto* m = std::get_if<Money>(&value)) {
        units = m->units();
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        const auto parsed = parseGivenNumber(*s, m_separator);
        if (!parsed)
            return false;
        units = parsed->units();
    }
    key += '#';
    key.append(reinterpret_cast<const char*>(&units), sizeof units);
    return true;
}

std::string DbfTable::keyOf(const KeyIndex& index, std::string_view record, int recNo) const {
    std::string key;
    key.reserve(64);
    for (int i : index.fields) {
        const Field& f = m_fields[static_cast<std::size_t>(i)];
        keyPart(
            key, f,
            record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width)),
            recNo);
    }
    return key;
}

DbfTable::KeyIndex& DbfTable::indexFor(std::string_view fieldList) {
    // A run asks by the same list of fields row after row.
    if (m_lastIndex && fieldList == m_lastFieldList)
        return *m_lastIndex;
    std::vector<int> fields;
    std::string name;
    for (std::size_t start = 0; start <= fieldList.size();) {
        std::size_t end = fieldList.find(';', start);
        if (end == std::string_view::npos)
            end = fieldList.size();
        const Field& f = field(trimBlanks(fieldList.substr(start, end - start)));
        const int i = static_cast<int>(&f - m_fields.data());
        fields.push_back(i);
        name += std::to_string(i) + ";";
        start = end + 1;
    }
    auto [it, added] = m_indexes.try_emplace(name);
    KeyIndex& index = it->second;
    if (added) {
        try {
            index.fields = std::move(fields);
            index.first.reserve(static_cast<std::size_t>(m_count));
            for (int r = 0; r < m_count; ++r) {
                const std::string_view record = recordAt(r);
                if (record[0] != kDeleted)
                    index.first.try_emplace(keyOf(index, record, r + 1), r);
            }
        } catch (...) {
            m_indexes.erase(it); // half built, it would miss records
            throw;
        }
    }
    m_lastFieldList.assign(fieldList);
    m_lastIndex = &index;
    return index;
}

bool DbfTable::isKeyField(const Field& f) const {
    const int i = static_cast<int>(&f - m_fields.data());
    for (const auto& [name, index] : m_indexes)
        for (int k : index.fields)
            if (k == i)
                return true;
    return false;
}

bool DbfTable::Locate(std::string_view fields, const std::vector<Value>& values) {
    if (m_fd < 0)
        fail("The table " + m_path + " is closed");
    if (m_state != State::Browse)
        Cancel();
    KeyIndex& index = indexFor(fields);
    if (index.fields.size() != values.size())
        fail("Locate in the table " + m_path + ": " + std::to_string(index.fields.size()) +
             " fields but " + std::to_string(values.size()) + " values");
    std::string& key = m_queryKey;
    key.clear();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!queryPart(key, m_fields[static_cast<std::size_t>(index.fields[i])], values[i]))
            return false;
    const auto found = index.first.find(key);
    if (found == index.first.end())
        return false;
    m_recNo = found->second;
    m_current.assign(recordAt(m_recNo));
    return true;
}

void DbfTable::reindex(int record, const std::string& before, const std::string& after,
                       bool added) {
    for (auto& [name, index] : m_indexes) {
        const std::string newKey = keyOf(index, after, record + 1);
        if (!added && before[0] != kDeleted) {
            const std::string oldKey = keyOf(index, before, record + 1);
            if (oldKey == newKey)
                continue;
            // The record leaves its key: a later record with that key, if any,
            // is now the first. Rare (the run keeps the keys it writes), so
            // the rest of the file is simply searched.
            const auto old = index.first.find(oldKey);
            if (old != index.first.end() && old->second == record) {
                index.first.erase(old);
                for (int r = record + 1; r < m_count; ++r) {
                    const std::string_view other = recordAt(r);
                    if (other[0] != kDeleted && keyOf(index, other, r + 1) == oldKey) {
                        index.first.emplace(oldKey, r);
                        break;
                    }
                }
            }
        }
        auto [it, fresh] = index.first.try_emplace(newKey, record);
        if (!fresh && it->second > record)
            it->second = record;
    }
}

} // namespace quarlex
