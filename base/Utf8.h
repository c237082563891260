#pragma once
// Stepping through UTF-8 text: the one place that knows how its sequences are
// built. Text inside the core is UTF-8; widths count characters, not bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarlex::utf8 {

// A byte that continues a sequence (10xxxxxx).
constexpr bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}
constexpr bool isContinuation(char byte) {
    return isContinuation(static_cast<unsigned char>(byte));
}

// Length of the well-formed sequence at the start of `s`, 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
constexpr std::size_t sequenceLength(std::string_view s) {
    if (s.empty())
        return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 0 || length > s.size() || (length == 2 && lead < 0xC2))
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!isContinuation(b(i)))
            return 0;
    if (length == 3) {
        const unsigned cp = ((lead & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
    }
    if (length == 4) {
        const unsigned cp = ((lead & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12);
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0;
    }
    return length;
}

// The code point at `i`, stepping past it; -1 for a malformed sequence, of
// which one byte is stepped over.
inline long next(std::string_view s, std::size_t& i) {
    const std::size_t length = sequenceLength(s.substr(i));
    if (length == 0) {
        ++i;
        return -1;
    }
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned long cp = b(0) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k)
        cp = cp << 6 | (b(k) & 0x3Fu);
    i += length;
    return static_cast<long>(cp);
}

// Appends the UTF-8 form of `cp` (at most U+10FFFF).
inline void append(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Characters in `s`: every byte that starts a sequence counts once.
constexpr std::size_t length(std::string_view s) {
    std::size_t chars = 0;
    for (char c : s)
        chars += isContinuation(c) ? 0 : 1;
    return chars;
}

// Bytes of the first `chars` characters of `s` (all of it when shorter).
constexpr std::size_t prefixBytes(std::string_view s, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!isContinuation(s[i]) && seen++ == chars)
            return i;
    return s.size();
}

} // namespace quarlex::utf8
