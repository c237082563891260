/*
 * Wraps PCRE2's 8-bit API behind a hidden Impl. The constructor compiles the pattern in UTF mode,
 * accepting any newline convention, and sizes the match data from the compiled pattern. search
 * runs one match from the start of the subject and remembers both the subject and how many pairs
 * were captured. group and matchEnd read the offsets of that last search. The subject is kept only
 * as a view, so a group result points into the caller's text and is valid only while that text
 * lives and until the next search.
 */
#include "import/Pcre2Pattern.h"

// Must come before pcre2.h so that the unsuffixed PCRE2 names map to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/Error.h"

namespace quarlex {

struct Pcre2Pattern::Impl {
    struct CodeFree {
        void operator()(pcre2_code* c) const { pcre2_code_free(c); }
    };
    struct ContextFree {
        void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
    };
    struct MatchDataFree {
        void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
    };
    std::unique_ptr<pcre2_code, CodeFree> code;
    std::unique_ptr<pcre2_match_data, MatchDataFree> match;
    std::string_view subject;
    int groups = 0; // captured pairs of the last search, 0 when it failed
};

Pcre2Pattern::Pcre2Pattern(std::string_view pattern) : m_impl(std::make_unique<Impl>()) {
    std::unique_ptr<pcre2_compile_context, Impl::ContextFree> context(
        pcre2_compile_context_create(nullptr));
    if (!context)
        throw std::bad_alloc();
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // On failure, error and offset say what went wrong and at which byte of the pattern, and they
    // go into the Error text.
    m_impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF, &error, &offset, context.get()));
    if (!m_impl->code) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(error, text, sizeof text);
        throw Error("Pattern error at " + std::to_string(offset) + ": " +
                    reinterpret_cast<const char*>(text));
    }
    m_impl->match.reset(pcre2_match_data_create_from_pattern(m_impl->code.get(), nullptr));
    if (!m_impl->match)
        throw std::bad_alloc();
}

Pcre2Pattern::~Pcre2Pattern() = default;

bool Pcre2Pattern::search(std::string_view subject) {
    m_impl->subject = subject;
    // PCRE2_NOTEMPTY refuses an empty match, so a pattern that could match nothing reports no
    // match instead of succeeding with zero length.
    const int rc = pcre2_match(m_impl->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), 0, PCRE2_NOTEMPTY, m_impl->match.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
        m_impl->groups = 0;
        return false;
    }
    if (rc < 0) {
        m_impl->groups = 0;
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(rc, text, sizeof text);
        throw Error(std::string("Pattern match error: ") + reinterpret_cast<const char*>(text));
    }
    // rc is one more than the highest pair that was set: a five-group pattern whose match set only
    // groups 1 to 3 gives 4, and group(4) is then empty.
    m_impl->groups = rc;
    return true;
}

std::string_view Pcre2Pattern::group(int n) const {
    if (n < 0 || n >= m_impl->groups)
        return {};
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_impl->match.get());
    // A group below the highest one set can still be unset if it took no part in the match; it
    // yields an empty view, just as an out-of-range number does.
    if (ov[2 * n] == PCRE2_UNSET)
        return {};
    return m_impl->subject.substr(ov[2 * n], ov[2 * n + 1] - ov[2 * n]);
}

std::size_t Pcre2Pattern::matchEnd() const {
    if (m_impl->groups == 0)
        return 0;
    // ovector[1] is the byte offset just past the whole match in the subject.
    return pcre2_get_ovector_pointer(m_impl->match.get())[1];
}

} // namespace quarlex
