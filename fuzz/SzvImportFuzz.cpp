// One SZV-6 file, as bytes, through the folder import into fresh working
// tables, the corrective merge included, in category mode, as the program
// runs it. An Error is the import's answer to bad input; a crash, a hang, a
// sanitizer report or any other exception is a fault.
//
// The same bytes, taken as UTF-8, also go to our well-formedness check and to
// libxml2: where the two disagree whether the text is well-formed XML, that
// is a fault too. One difference is deliberate: a document type declaration
// is refused here (the documents read have none), so such a text is not
// compared; nor is one that libxml2 refuses only for a limit of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <string_view>

#include "FuzzInput.h"
#include "base/Error.h"
#include "commands/ImportRun.h"
#include "xml/WellFormed.h"

namespace {

enum class Verdict { WellFormed, Malformed, Limit };

Verdict libxml2Verdict(const std::uint8_t* data, std::size_t size) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        std::abort();
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE |
                        XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, reinterpret_cast<const char*>(data),
                                      static_cast<int>(size), "pack.xml", "UTF-8", options);
    Verdict verdict = doc && ctxt->wellFormed ? Verdict::WellFormed : Verdict::Malformed;
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    // Depth and size limits: not a verdict on the text.
    if (verdict == Verdict::Malformed && error && error->code == XML_ERR_INTERNAL_ERROR)
        verdict = Verdict::Limit;
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return verdict;
}

void compareWithLibxml2(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Two deliberate differences: a DOCTYPE is refused, and so is a NUL
    // anywhere, where libxml2 takes a NUL after the root element for the end
    // of the input and calls the text before it well-formed.
    if (text.find("<!DOCTYPE") != std::string_view::npos ||
        text.find('\0') != std::string_view::npos)
        return;
    const Verdict theirs = libxml2Verdict(data, size);
    if (theirs == Verdict::Limit)
        return;
    const auto ours = quarlex::findMalformation(text);
    if (ours.has_value() != (theirs == Verdict::Malformed)) {
        std::fprintf(stderr, "well-formedness differs from libxml2: ours %s, libxml2 %s\n",
                     ours ? ours->reason.c_str() : "well-formed",
                     theirs == Verdict::Malformed ? "malformed" : "well-formed");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    compareWithLibxml2(data, size);
    quarlex::fuzz::writeInput("szv/pack.xml", data, size);
    quarlex::WorkingTables tables;
    quarlex::fuzz::SilentPrompts prompts;
    try {
        quarlex::runImport(tables, {quarlex::fuzz::folder() + "/szv", "", quarlex::ftNone},
                           {true, true}, prompts);
    } catch (const quarlex::AssertionFailure&) {
        std::abort(); // an internal check failed: a fault, whatever the input
    } catch (const quarlex::Error&) {
    }
    return 0;
}
