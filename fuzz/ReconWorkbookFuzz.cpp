// The fund's reconciliation workbook, as bytes, through the import run into fresh working tables:
// the compound file through libgsf, the workbook stream's records through our BIFF8 reader, and
// for the insurer sheet the report run. An Error is the import's answer to bad input; a crash, a hang, a sanitizer report
// or any other exception is a fault.
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"
#include "base/Error.h"
#include "commands/ImportRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = quarlex::fuzz::writeInput("sverka.xls", data, size);
    quarlex::WorkingTables tables;
    quarlex::fuzz::SilentPrompts prompts;
    try {
        quarlex::runImport(tables, {"", path, quarlex::ftXls}, {false, true}, prompts);
    } catch (const quarlex::AssertionFailure&) {
        std::abort(); // an internal check failed: a fault, whatever the input
    } catch (const quarlex::Error&) {
    }
    return 0;
}
