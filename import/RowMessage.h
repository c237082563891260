#pragma once
// The message that names the person and period of a row a table refused,
// worded once for every importer.
#include <string>
#include <string_view>

#include "base/MessageText.h"

namespace quarlex {

struct RowMessageFields {
    std::string_view snils, lName, fName, mName;
    int year = 0, quarter = 0;
    std::string_view category;
};

inline std::string rowMessage(const RowMessageFields& r) {
    return "Стр.Номер: " + quotedText(r.snils) + "\r\nФамилия: " + quotedText(r.lName) +
           "\r\nИмя: " + quotedText(r.fName) + "\r\nОтчество: " + quotedText(r.mName) +
           "\r\nГод: " + std::to_string(r.year) + "\r\nКвартал: " + std::to_string(r.quarter) +
           "\r\nКатегория: " + quotedText(r.category);
}

} // namespace quarlex
