// The typed reads and the attribute reads of TXMLParser.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/AsciiCase.h"
#include "base/Error.h"
#include "xml/IPv6Utils_2007.h"
#include "xml/UXMLHelper.h"

namespace quarlex {

namespace {

constexpr const char* kIPv6ExpectedTag = "{58C66B56-A2EE-4439-9894-C89C24BCE9F3}";

// Value of `c` as a digit, or -1 when it is no hex digit or not below `base`; for example 'a'
// gives 10 in base 10, which is not below 10, so -1.
int digitValue(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d < base ? d : -1;
}

// The whole text as a whole number in [min, max]: leading spaces, one sign,
// then decimal digits, or hexadecimal digits behind '$', 'x', 'X', "0x" or
// "0X". Nothing may follow the digits.
std::optional<std::int64_t> parseWhole(std::string_view text, std::int64_t min, std::int64_t max) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // A hex prefix comes after the sign, so "-$1F" reads as -31; "0x" needs two characters left,
    // so a lone "0" stays decimal.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, only spaces or a sign, or a bare prefix such as "$" has no digits and fails
    // here.
    if (i == text.size())
        return std::nullopt;
    // The largest magnitude the sign allows, computed without overflow.
    const std::uint64_t limit = negative ? std::uint64_t(-(min + 1)) + 1 : std::uint64_t(max);
    // For the int range the limit is 2147483647 when positive and -(INT_MIN+1)+1 = 2147483648 when
    // negative, so the smallest value's magnitude is reachable.
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        // The test is magnitude*base+d <= limit without overflowing: for "2147483648" in the int
        // range the last step has 214748364 > (2147483647-8)/10 = 214748363, so nullopt; with a
        // leading '-' the bound is 214748364 and it passes. Any other character, trailing spaces
        // included, fails.
        if (d < 0 || magnitude > (limit - std::uint64_t(d)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(d);
    }
    // Modular: the magnitude of the smallest value does not fit as positive.
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

std::optional<int> parseInteger(std::string_view text) {
    const auto n =
        parseWhole(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The cast is exact because parseWhole already kept the value inside the int range.
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    return parseWhole(text, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max());
}

std::uint32_t toCardinal(std::string_view text, std::uint32_t defValue) {
    // Reads as Int64 and keeps the low 32 bits: "-1" gives 4294967295 and "4294967296" gives 0;
    // empty or bad text gives defValue.
    return std::uint32_t(std::uint64_t(parseInt64(text).value_or(std::int64_t(defValue))));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the text is a floating-point number written with the separator
// given (spaces around it, a sign, digits with at most one separator, an
// exponent), and if so whether it is zero. Only zero matters to the caller,
// so no value is computed: a zero mantissa is zero whatever the exponent.
std::optional<bool> numberIsZero(std::string_view text, char separator) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    // `zero` stays true only while every digit seen is '0', so "0,000" with ',' as separator
    // counts as zero and "0,01" does not.
    bool zero = true;
    bool seenSeparator = false;
    // The separator may lead or trail the digits (".5", "5."); a second separator ends the loop,
    // and then "1.2.3" fails the end check below.
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            digits = true;
            zero = zero && text[i] == '0';
        } else if (text[i] == separator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    // A lone sign or separator is no number, so the caller goes on to the words.
    if (!digits)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        // An exponent marker needs at least one digit: "1e" and "1e+" fail, "0e9" is zero.
        if (i == start)
            return std::nullopt;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return zero;
}

bool toBoolean(std::string_view text, bool defValue, const NumberFormat& format) {
    // Numbers come first: "0" and "-0.0" give false, "2" and "1e5" give true; text that is neither
    // a number nor one of the two words gives defValue.
    if (const std::optional<bool> zero = numberIsZero(text, format.decimalSeparator))
        return !*zero;
    if (equalsIgnoringAsciiCase(text, "true"))
        return true;
    if (equalsIgnoringAsciiCase(text, "false"))
        return false;
    return defValue;
}

// Days from 1 January 1970 to the date, proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the shifted year.
    y -= m <= 2;
    // Floor division by 400 for negative years as well, so yoe below is always in [0, 399].
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1 January 1970: y 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 4*146097+135080-719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Added to a 1970-based day count it gives days since 30 December 1899, the TDateTime base.
constexpr std::int64_t kDaysFrom1899To1970 = 25569;

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12; the caller checks the month before calling, by the order of its ||
    // tests.
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Characters from position `from` (counted from 0), at most `count`; empty
// beyond the end. Byte positions serve for character positions: a field that
// holds a non-ASCII character is no number either way, and the fields before
// it lie where they would.
std::string_view field(std::string_view text, size_t from, size_t count) {
    // A field starting past the end is empty, which parseInteger rejects, so a short text gives
    // DefValue.
    return from < text.size() ? text.substr(from, count) : std::string_view();
}

} // namespace

TDateTime XMLStrToDateTime(std::string_view Text, TDateTime DefValue) {
    int f[6];
    // Year from bytes 0-3, then two bytes each: month 4-5, day 6-7, hour 8-9, minute 10-11, second
    // 12-13. parseInteger also takes leading spaces or a sign in a field; the range check below
    // rejects the negative ones.
    for (size_t k = 0; k < 6; ++k) {
        const std::optional<int> n =
            k == 0 ? parseInteger(field(Text, 0, 4)) : parseInteger(field(Text, 2 + 2 * k, 2));
        if (!n)
            return DefValue;
        f[k] = *n;
    }
    // Missing or non-numeric milliseconds give 0, not DefValue; fewer digits read as they stand,
    // so a lone "5" is 5 ms.
    const int ms = parseInteger(field(Text, 14, 3)).value_or(0);
    const auto [year, month, day, hour, minute, second] = f;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || ms < 0 || ms > 999)
        return DefValue;
    const double date =
        double(daysFromCivil(year, unsigned(month), unsigned(day)) + kDaysFrom1899To1970);
    // At most 86399999 ms, which fits an int; dividing by the 86400000 ms of a day keeps the
    // fraction in [0, 1). A time of 6:00 one day before the base gives -1 - 0.25 = -1.25.
    const double time = double(((hour * 60 + minute) * 60 + second) * 1000 + ms) / 86400000.0;
    // Before 30 December 1899 the whole part counts back, the fraction still forward.
    return date < 0 ? date - time : date + time;
}

int TXMLParser::GetValueAsInteger(std::string_view Tag, int DefValue) const {
    // A missing element yields "", which parseInteger rejects, so DefValue.
    return parseInteger(GetValueByName(Tag, "")).value_or(DefValue);
}

std::int64_t TXMLParser::GetValueAsInt64(std::string_view Tag, std::int64_t DefValue) const {
    return parseInt64(GetValueByName(Tag, "")).value_or(DefValue);
}

std::uint32_t TXMLParser::GetValueAsDWord(std::string_view Tag, std::uint32_t DefValue) const {
    return toCardinal(GetValueByName(Tag, ""), DefValue);
}

bool TXMLParser::GetValueAsBoolean(std::string_view Tag, bool DefValue,
                                   const NumberFormat& Format) const {
    // A read that fails (no current item) gives DefValue as well; memory
    // running out does not.
    try {
        return toBoolean(GetValueByName(Tag, ""), DefValue, Format);
    } catch (const Error&) {
        return DefValue;
    }
}

TDateTime TXMLParser::GetValueAsDateTime(std::string_view Tag, TDateTime DefValue) const {
    return XMLStrToDateTime(GetValueByName(Tag, ""), DefValue);
}

TIPv6Addr TXMLParser::GetValueAsIP(std::string_view Tag, const TIPv6Addr& DefValue) const {
    // The marker is the "V6" attribute of the first element named Tag, "" when absent.
    const std::string marker = GetValueAttributeByName(Tag, "V6", "");
    return XMLValueToIP(GetValueByName(Tag, ""), marker, DefValue);
}

TIPv6Addr TXMLParser::GetValueAsIP(std::string_view Tag) const {
    return GetValueAsIP(Tag, EmptyIPv4Addr);
}

int TXMLParser::GetSubsetValueAsInteger(std::string_view Tag, int DefValue) const {
    return parseInteger(GetSubsetValue(Tag)).value_or(DefValue);
}

std::int64_t TXMLParser::GetSubsetValueAsInt64(std::string_view Tag, std::int64_t DefValue) const {
    return parseInt64(GetSubsetValue(Tag)).value_or(DefValue);
}

std::uint32_t TXMLParser::GetSubsetValueAsDword(std::string_view Tag,
                                                std::uint32_t DefValue) const {
    return toCardinal(GetSubsetValue(Tag), DefValue);
}

bool TXMLParser::GetSubsetValueAsBoolean(std::string_view Tag, bool DefValue,
                                         const NumberFormat& Format) const {
    // GetSubsetValue raises Error when no item is current; here that becomes DefValue, while the
    // other subset typed reads pass it on.
    try {
        return toBoolean(GetSubsetValue(Tag), DefValue, Format);
    } catch (const Error&) {
        return DefValue;
    }
}

TDateTime TXMLParser::GetSubsetValueAsDateTime(std::string_view Tag, TDateTime DefValue) const {
    return XMLStrToDateTime(GetSubsetValue(Tag), DefValue);
}

TIPv6Addr TXMLParser::GetSubsetValueAsIP(std::string_view Tag, const TIPv6Addr& DefValue) const {
    const std::string marker = GetSubsetValueAttributeByName(Tag, "V6", "");
    return XMLValueToIP(GetSubsetValue(Tag), marker, DefValue);
}

TIPv6Addr TXMLParser::GetSubsetValueAsIP(std::string_view Tag) const {
    return GetSubsetValueAsIP(Tag, EmptyIPv4Addr);
}

int TXMLParser::GetCurrentNodeAsInteger(int DefValue) const {
    return parseInteger(currentItemText()).value_or(DefValue);
}

TIPv6Addr TXMLParser::XMLValueToIP(std::string_view Text, std::string_view Marker,
                                   const TIPv6Addr& DefValue) {
    // Only the exact text "1" selects IPv6 parsing.
    if (Marker == "1") {
        const TIPv6Addr addr = StrToIPv6AddrDef(Text, DefValue);
        QUARLEX_ASSERT(!addr.FIsV4, kIPv6ExpectedTag);
        return addr;
    }
    TIPv6Addr addr;
    // IPv4 text is read as Int64 and cut to its low 32 bits; missing or bad text gives 0, so
    // DefValue matters only on the IPv6 path.
    addr.SetIPv4(std::uint32_t(std::uint64_t(parseInt64(Text).value_or(0))));
    return addr;
}

std::string TXMLParser::GetAttributeByName(std::string_view Attr, std::string_view DefValue) const {
    // rootAttribute raises Error for a document without a root element; that is not caught here.
    return rootAttribute(Attr).value_or(std::string(DefValue));
}

std::string TXMLParser::GetValueAttributeByName(std::string_view Tag, std::string_view Attr,
                                                std::string_view DefValue) const {
    return firstElementAttribute(Tag, Attr).value_or(std::string(DefValue));
}

std::string TXMLParser::GetSubsetAttributeByName(std::string_view Attr,
                                                 std::string_view DefValue) const {
    try {
        // No current item raises Error in currentItemAttribute; this read turns it into DefValue.
        return currentItemAttribute(Attr).value_or(std::string(DefValue));
    } catch (const Error&) {
        return std::string(DefValue);
    }
}

std::string TXMLParser::GetSubsetValueAttributeByName(std::string_view Tag, std::string_view Attr,
                                                      std::string_view DefValue) const {
    // Unlike GetSubsetAttributeByName, no current item raises Error here.
    return firstItemElementAttribute(Tag, Attr).value_or(std::string(DefValue));
}

} // namespace quarlex
