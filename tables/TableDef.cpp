/*
 * Field and table names compare ignoring ASCII case, and TableDef::field scans the fields in
 * order, returning the first match or nullptr when none matches.
 */
#include "tables/TableDef.h"

#include "base/AsciiCase.h"

namespace quarlex {

bool sameName(std::string_view a, std::string_view b) {
    return equalsIgnoringAsciiCase(a, b);
}

std::string upperName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

const FieldDef* TableDef::field(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (sameName(f.name, fieldName))
            return &f;
    return nullptr;
}

} // namespace quarlex
