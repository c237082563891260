/*
 * Checks the typed reads of TXMLParser against case tables. Each case builds a one-record document
 * through ValueDoc. expectBoth then runs the document-wide read and the subset read with the same
 * default, so the two must agree on every text. The tables fix which texts convert and which fall
 * back to the default, for integer, 64-bit, unsigned 32-bit, boolean, date-time and IP reads.
 * IPv6Available swaps the platform hooks for one test and restores them when it goes out of scope.
 * Attribute reads and reads made without a current subset item are checked on their own documents.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

#include "base/Error.h"
#include "tests/xml/ExpectAssertion.h"
#include "xml/IPv6Utils_2007.h"
#include "xml/UXMLHelper.h"

using namespace quarlex;
using quarlex::testing::expectAssertion;

namespace {

// Tag that the IP reads' internal assertion must carry; it is compared exactly as written.
const std::string kIPv6ExpectedTag = "{58C66B56-A2EE-4439-9894-C89C24BCE9F3}";

// A document with one record holding the element <v> with the text given, or
// no <v> at all; the subset over the records is open.
struct ValueDoc {
    TXMLParser parser;
    explicit ValueDoc(const std::optional<std::string>& text, const std::string& attrs = "")
        : parser(xmlFor(text, attrs), false, 0) {
        // One <rec> must be found; the subset reads below then see it as the current item, which
        // NoCurrentItem shows they cannot do without.
        EXPECT_EQ(parser.InitSubset("rec"), 1);
    }
    static std::string xmlFor(const std::optional<std::string>& text, const std::string& attrs) {
        // For example, xmlFor("12", "") gives <r><rec><v>12</v></rec></r>, while no text gives
        // <r><rec></rec></r>; attrs must begin with a blank, as in " V6=\"1\"", to land inside the
        // tag.
        return "<r><rec>" + (text ? "<v" + attrs + ">" + *text + "</v>" : std::string()) +
               "</rec></r>";
    }
};

// The document-wide and the subset read of one case must agree.
template <class T, class Read, class SubsetRead>
void expectBoth(const std::optional<std::string>& text, Read read, SubsetRead subsetRead,
                T expected) {
    ValueDoc doc(text);
    // Quotes the text so that an empty or blank-led text stays distinguishable from a missing
    // element in failure output.
    const std::string name = text ? '"' + *text + '"' : std::string("missing");
    EXPECT_EQ(read(doc.parser), expected) << name;
    EXPECT_EQ(subsetRead(doc.parser), expected) << name << " (subset)";
}

// Passing this to ValueDoc leaves out <v> entirely, unlike "", which gives an empty <v></v>.
const std::nullopt_t kMissing = std::nullopt;

// IPv6 text converts whether or not this machine has the protocol.
class IPv6Available {
public:
    IPv6Available() {
        IPPlatform platform = DefaultIPPlatform();
        // Only the socket probe is replaced, so IsIPv6Supported returns true and StrToIPv6Addr
        // never stops at icrNoIPv6; the other hooks stay the defaults.
        platform.CreateIPv6Socket = [] { return true; };
        // SetIPPlatform hands back the hooks in force before, which the destructor puts back.
        m_saved = SetIPPlatform(platform);
    }
    ~IPv6Available() { SetIPPlatform(m_saved); }
    // Not copyable, so exactly one object restores the saved hooks, once.
    IPv6Available(const IPv6Available&) = delete;
    IPv6Available& operator=(const IPv6Available&) = delete;

private:
    IPPlatform m_saved{};
};

} // namespace

TEST(TypedReadsTest, Integer) {
    // The default lies outside every expected converted value, so a fallback cannot pass for a
    // real result.
    constexpr int kDef = -99;
    struct Case {
        std::optional<std::string> text;
        int expected;
    };
    // Rules these cases fix: only spaces may lead and nothing may trail; one optional sign;
    // hexadecimal after $, x, X, 0x or 0X; any value outside the int range, including $80000000 =
    // 2147483648, gives the default.
    const Case cases[] = {
        {"12", 12},
        {" 12", 12},
        {"   -12", -12},
        {"+7", 7},
        {"0012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", kDef},
        {"-2147483649", kDef},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {" -$10", -16},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", std::numeric_limits<int>::min()},
        {"$80000000", kDef}, // hexadecimal gives a value, not a bit pattern
        {"12 ", kDef},
        {"\t12", kDef}, // only spaces lead
        {"- 1", kDef},
        {"--1", kDef},
        {"1.0", kDef},
        {"1e3", kDef},
        {"$", kDef},
        {"0x", kDef},
        {"$G", kDef},
        {"1x", kDef},
        {"\xEF\xBC\x91\xEF\xBC\x92", kDef}, // full-width digits
        {"", kDef},
        {kMissing, kDef},
    };
    // Each row runs through both reads on a fresh document with the same default.
    for (const Case& c : cases)
        expectBoth(
            c.text, [&](const TXMLParser& p) { return p.GetValueAsInteger("v", kDef); },
            [&](const TXMLParser& p) { return p.GetSubsetValueAsInteger("v", kDef); }, c.expected);
}

TEST(TypedReadsTest, Int64) {
    constexpr std::int64_t kDef = -99;
    struct Case {
        std::optional<std::string> text;
        std::int64_t expected;
    };
    // The 64-bit read extends the same rules; $FFFFFFFFFFFFFFFF is 2^64 - 1 as a value, too large,
    // so it gives the default.
    const Case cases[] = {
        {"2147483648", 2147483648LL},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", kDef},
        {"-9223372036854775809", kDef},
        {"$7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
        {"$FFFFFFFFFFFFFFFF", kDef},
        {"99999999999999999999999", kDef},
        {" -0x10", -16},
        {"12a", kDef},
        {kMissing, kDef},
    };
    for (const Case& c : cases)
        expectBoth(
            c.text, [&](const TXMLParser& p) { return p.GetValueAsInt64("v", kDef); },
            [&](const TXMLParser& p) { return p.GetSubsetValueAsInt64("v", kDef); }, c.expected);
}

TEST(TypedReadsTest, CardinalIsTheLow32BitsOfTheInt64Reading) {
    // Also the default when the int64 read fails, as for "9223372036854775808".
    constexpr std::uint32_t kDef = 4000000000u; // above the signed range: widened without sign
    struct Case {
        std::optional<std::string> text;
        std::uint32_t expected;
    };
    // Traces: "-1" is int64 -1, low 32 bits 4294967295; "4294967296" is 2^32, low bits 0;
    // "-4294967297" plus 2 * 2^32 is 4294967295; $1FFFFFFFF is 8589934591, low bits 4294967295.
    const Case cases[] = {
        {"-1", 4294967295u},
        {"4294967296", 0u},
        {"4294967295", 4294967295u},
        {"4294967297", 1u},
        {"-4294967297", 4294967295u},
        {"$1FFFFFFFF", 4294967295u},
        {"9223372036854775808", kDef},
        {"x", kDef},
        {"", kDef},
        {kMissing, kDef},
    };
    for (const Case& c : cases)
        expectBoth(
            c.text, [&](const TXMLParser& p) { return p.GetValueAsDWord("v", kDef); },
            [&](const TXMLParser& p) { return p.GetSubsetValueAsDword("v", kDef); }, c.expected);
}

TEST(TypedReadsTest, Boolean) {
    // The decimal separator each case's number is read with.
    const NumberFormat dot{'.'};
    const NumberFormat comma{','};
    struct Case {
        std::optional<std::string> text;
        NumberFormat format;
        bool expected; // with the default false; true gives the same unless it is the default
        bool isDefault;
    };
    // The words true and false match in any letter case but allow no blanks; any other text must
    // be a number in the case's format, true when nonzero and allowed surrounding blanks; anything
    // else gives the default.
    const Case cases[] = {
        {"TRUE", dot, true, false},   {"true", dot, true, false},
        {"fAlSe", dot, false, false}, {"0", dot, false, false},
        {"2", dot, true, false},      {"-0", dot, false, false},
        {"0.000", dot, false, false}, {"0.001", dot, true, false},
        {" 1.5 ", dot, true, false},  {".5", dot, true, false},
        {"0e10", dot, false, false},  {"1E-400", dot, true, false}, // not zero, however small
        {"0,5", comma, true, false},  {"0,0", comma, false, false},
        {"0,5", dot, false, true}, // the other separator: no number
        {"1.5", comma, false, true},  {"1.5.2", dot, false, true},
        {"1e", dot, false, true},     {".", dot, false, true},
        {"inf", dot, false, true},    {"yes", dot, false, true},
        {" true", dot, false, true},  {"truex", dot, false, true},
        {"", dot, false, true},       {kMissing, dot, false, true},
    };
    for (const Case& c : cases)
        for (const bool def : {false, true}) {
            // Running each row with both defaults catches a read that returns the default for a
            // text that does convert.
            const bool expected = c.isDefault ? def : c.expected;
            expectBoth(
                c.text,
                [&](const TXMLParser& p) { return p.GetValueAsBoolean("v", def, c.format); },
                [&](const TXMLParser& p) { return p.GetSubsetValueAsBoolean("v", def, c.format); },
                expected);
        }
}

TEST(TypedReadsTest, DateTime) {
    // A negative fractional default can be told apart from every converted date.
    constexpr TDateTime kDef = -7.5;
    const double kDay = 86400.0;
    // Day 40617 counted from 1899-12-30, plus 09:30:05 = 34205 seconds as a fraction of a day.
    const TDateTime march15 = 40617 + (9 * 3600 + 30 * 60 + 5) / kDay;
    struct Case {
        std::optional<std::string> text;
        TDateTime expected;
    };
    // Text must open with fourteen digits yyyymmddhhnnss forming a valid date and time; up to
    // three following digits add milliseconds and anything after them is ignored; shorter or
    // invalid text gives the default.
    const Case cases[] = {
        {"20110315093005", march15},
        {"20110315093005123", march15 + 0.123 / kDay},
        {"20110315093005abc", march15},
        {"20110315093005123456", march15 + 0.123 / kDay},
        {"20120229000000", 40968},
        {"18991230000000", 0},
        {"18991231120000", 1.5},
        {"18991229060000", -1.25}, // the day counts back, the hours forward
        {"00010101000000", -693593},
        {"99991231235959999", 2958465 + (86399.999 / kDay)},
        {"20110315", kDef},
        {"2011-03-15T09:30:05", kDef},
        {"20110229000000", kDef},
        {"20110431000000", kDef},
        {"20111315000000", kDef},
        {"20110300000000", kDef},
        {"00001231000000", kDef},
        {"20110315240000", kDef},
        {"20110315006000", kDef},
        {"20110315000060", kDef},
        {"2011031509300a", kDef},
        {"", kDef},
        {kMissing, kDef},
    };
    for (const Case& c : cases) {
        ValueDoc doc(c.text);
        const std::string name = c.text.value_or("missing");
        EXPECT_DOUBLE_EQ(doc.parser.GetValueAsDateTime("v", kDef), c.expected) << name;
        EXPECT_DOUBLE_EQ(doc.parser.GetSubsetValueAsDateTime("v", kDef), c.expected) << name;
        // The free conversion must agree too; a missing element is given to it as "".
        EXPECT_DOUBLE_EQ(XMLStrToDateTime(c.text.value_or(""), kDef), c.expected) << name;
    }
}

TEST(TypedReadsTest, CurrentItemAsInteger) {
    // The second <n> has mixed content, and the third holds text that is not a number.
    TXMLParser p("<r><n>42</n><n>4<b>2</b>1</n><n>x</n></r>", false, 0);
    // The first item is current right after InitSubset, as the read of 42 shows.
    ASSERT_EQ(p.InitSubset("n"), 3);
    EXPECT_EQ(p.GetCurrentNodeAsInteger(-1), 42);
    // Items are counted from zero, so 1 selects the second <n>.
    p.SubsetSetItem(1);
    // Its text pieces 4, 2 and 1 are joined in document order, giving 421.
    EXPECT_EQ(p.GetCurrentNodeAsInteger(-1), 421) << "all text beneath the item";
    p.SubsetSetItem(2);
    EXPECT_EQ(p.GetCurrentNodeAsInteger(-1), -1);
}

TEST(TypedReadsTest, IPRead) {
    // Keeps the "::1" and "::g" rows independent of the machine's IPv6 support.
    IPv6Available ipv6;
    TIPv6Addr v6Def;
    // A part is set so the default differs from any converted result.
    v6Def.SetPart(1, 0x12345678);
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::string attrs;
        bool isV4;
        std::uint32_t part4;   // IPv4 results
        std::uint8_t lastByte; // IPv6 results
        bool isDefault;
    };
    const Case cases[] = {
        {"missing element: 0.0.0.0 whatever the default", kMissing, "", true, 0, 0, false},
        {"IPv4 as its 32-bit value", "16777343", "", true, 16777343u, 0, false},
        {"low 32 bits of the number", "4294967297", "", true, 1u, 0, false},
        {"-1 is 255.255.255.255", "-1", "", true, 0xFFFFFFFFu, 0, false},
        {"dotted text without the marker is no number", "1.2.3.4", "", true, 0, 0, false},
        {"marker other than 1", "::1", " V6=\"0\"", true, 0, 0, false},
        {"marker with a blank", "::1", " V6=\" 1\"", true, 0, 0, false},
        {"marker on IPv6 text", "::1", " V6=\"1\"", false, 0, 1, false},
        {"IPv6 text that does not convert", "::g", " V6=\"1\"", false, 0, 0, true},
        {"empty IPv6 text", "", " V6=\"1\"", false, 0, 0, true},
    };
    for (const Case& c : cases) {
        ValueDoc doc(c.text, c.attrs);
        for (const TIPv6Addr& a :
             {doc.parser.GetValueAsIP("v", v6Def), doc.parser.GetSubsetValueAsIP("v", v6Def)}) {
            if (c.isDefault) {
                EXPECT_EQ(a, v6Def) << c.name;
                continue;
            }
            EXPECT_EQ(a.FIsV4, c.isV4) << c.name;
            if (c.isV4)
                EXPECT_EQ(a.GetPart(4), c.part4) << c.name;
            else
                EXPECT_EQ(a.Bytes()[15], c.lastByte) << c.name;
        }
    }
    ValueDoc missing(kMissing);
    // The one-argument reads fall back to EmptyIPv4Addr.
    EXPECT_EQ(missing.parser.GetValueAsIP("v"), EmptyIPv4Addr);
    EXPECT_EQ(missing.parser.GetSubsetValueAsIP("v"), EmptyIPv4Addr);
}

// With the marker, a result that is IPv4 asserts. Dotted text converts as IPv4. Unconvertible or
// empty text falls back to an IPv4 default.
TEST(TypedReadsTest, IPv6MarkerWithAnIPv4ResultIsAnInternalError) {
    struct Case {
        const char* name;
        std::string text;
        bool withDefault; // an IPv6 default, else EmptyIPv4Addr
    };
    const Case cases[] = {
        {"dotted IPv4 text", "1.2.3.4", true},
        {"unconvertible text with the IPv4 default", "bad", false},
        {"missing text with the IPv4 default", "", false},
    };
    TIPv6Addr v6Def;
    v6Def.SetPart(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueDoc doc(c.text, " V6=\"1\"");
        // Both reads must raise the tagged assertion, reported from UXMLHelperTyped.cpp.
        expectAssertion(
            [&] {
                return c.withDefault ? doc.parser.GetValueAsIP("v", v6Def)
                                     : doc.parser.GetValueAsIP("v");
            },
            kIPv6ExpectedTag, "UXMLHelperTyped.cpp");
        expectAssertion(
            [&] {
                return c.withDefault ? doc.parser.GetSubsetValueAsIP("v", v6Def)
                                     : doc.parser.GetSubsetValueAsIP("v");
            },
            kIPv6ExpectedTag, "UXMLHelperTyped.cpp");
    }
}

TEST(AttributeReadsTest, DefaultOnlyWhenElementOrAttributeIsMissing) {
    TXMLParser p(
        "<r k=\"root\" e=\"\"><rec k=\"item\"><v k=\"first\" E=\"upper\"/><v k=\"second\"/>"
        "</rec><w k=\"doc\"/></r>",
        false, 0);
    // The cases are evaluated as the array below is built, so the item must be current before it.
    ASSERT_EQ(p.InitSubset("rec"), 1);
    struct Case {
        const char* name;
        std::string actual;
        const char* expected;
    };
    // An empty attribute is returned as "", not the default; names are case-sensitive;
    // document-wide element lookups take the first match anywhere, or a path; subset lookups stay
    // within the current item.
    const Case cases[] = {
        {"root attribute", p.GetAttributeByName("k", "D"), "root"},
        {"empty root attribute is not the default", p.GetAttributeByName("e", "D"), ""},
        {"absent root attribute", p.GetAttributeByName("x", "D"), "D"},
        {"names are case-sensitive", p.GetAttributeByName("K", "D"), "D"},
        {"first element in the document", p.GetValueAttributeByName("v", "k", "D"), "first"},
        {"element elsewhere in the document", p.GetValueAttributeByName("w", "k", "D"), "doc"},
        {"element without the attribute", p.GetValueAttributeByName("v", "e", "D"), "D"},
        {"no such element", p.GetValueAttributeByName("z", "k", "D"), "D"},
        {"path to the element", p.GetValueAttributeByName("r/w", "k", "D"), "doc"},
        {"current item", p.GetSubsetAttributeByName("k", "D"), "item"},
        {"current item without it", p.GetSubsetAttributeByName("E", "D"), "D"},
        {"first element beneath the item", p.GetSubsetValueAttributeByName("v", "E", "D"), "upper"},
        {"only beneath the item", p.GetSubsetValueAttributeByName("w", "k", "D"), "D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(AttributeReadsTest, RootWithoutAttributes) {
    TXMLParser p("<r><v k=\"1\"/></r>", false, 0);
    // Only the root's own attributes count, not those of its children.
    EXPECT_EQ(p.GetAttributeByName("k", "D"), "D");
}

// Without a current item the subset lookups fail; which reads pass that on
// and which turn it into the default is part of their contract.
TEST(TypedReadsTest, NoCurrentItem) {
    // InitSubset is never called, so no item is current.
    TXMLParser p("<r><v a=\"1\">1</v></r>", false, 0);
    const NumberFormat dot;
    EXPECT_THROW(p.GetSubsetValueAsInteger("v", 5), Error);
    EXPECT_THROW(p.GetSubsetValueAsInt64("v", 5), Error);
    EXPECT_THROW(p.GetSubsetValueAsDword("v", 5), Error);
    EXPECT_THROW(p.GetSubsetValueAsDateTime("v", 5), Error);
    EXPECT_THROW(p.GetSubsetValueAsIP("v"), Error);
    EXPECT_THROW(p.GetCurrentNodeAsInteger(5), Error);
    EXPECT_THROW(p.GetSubsetValueAttributeByName("v", "a", "D"), Error);
    // The boolean subset read answers with its default instead of failing.
    EXPECT_TRUE(p.GetSubsetValueAsBoolean("v", true, dot));
    EXPECT_FALSE(p.GetSubsetValueAsBoolean("v", false, dot));
    EXPECT_EQ(p.GetSubsetAttributeByName("a", "D"), "D");
    // The document-wide reads need no item.
    EXPECT_EQ(p.GetValueAsInteger("v", 5), 1);
    EXPECT_EQ(p.GetValueAttributeByName("v", "a", "D"), "1");
}
