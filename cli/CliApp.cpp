/*
 * Runs the command-line tool. runCli turns the arguments into a CliOptions, with parseArgs
 * refusing anything the chosen command does not accept, then hands it to the report, sync or
 * compare runner. Each runner imports its source into a fresh WorkingTables, writes its results to
 * the output stream and sends its messages through StreamPrompts to the error stream. The output
 * is then flushed and checked, so a write that never landed turns success into an error. Exit
 * statuses are 0 for success, 1 for a failed run or refused source, 2 for a usage error and 3 when
 * compare finds a row that does not agree.
 */
#include "cli/CliApp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "base/AsciiCase.h"
#include "base/Error.h"
#include "cli/ComparisonWriter.h"
#include "cli/TableWriter.h"
#include "commands/CompareRun.h"
#include "commands/ImportRun.h"
#include "commands/ReportRun.h"
#include "report/ComparisonPage.h"
#include "report/ComparisonWorkbook.h"
#include "report/HtmlExport.h"
#include "report/ReportWorkbook.h"
#include "sync/GorvelSync.h"
#include "sync/SyncLogFile.h"
#include "tables/WorkingTables.h"

#ifndef QUARLEX_VERSION
// --version prints this when the build supplies no version.
#define QUARLEX_VERSION "unknown"
#endif

namespace quarlex::cli {

namespace {

// Printed to the output for --help, and to the error stream after any usage error.
const char* const kUsage =
    "Usage:\n"
    "  quarlex-cli report SOURCE [--categories] [--latest] [--html] [--xlsx FILE] [--imports] "
    "[--format table|csv]\n"
    "  quarlex-cli sync   SOURCE --data DIR [--categories] [--overwrite] [--separator .|,|/] "
    "[--log FILE]\n"
    "  quarlex-cli compare FOLDER FILE [--categories] [--all] [--format table|csv] [--html FILE] "
    "[--xlsx FILE]\n"
    "  quarlex-cli --help | --version\n"
    "\n"
    "SOURCE is a folder of SZV-6 XML files, or a reconciliation file (.txt or .xls).\n"
    "compare checks the SZV-6 folder FOLDER against the fund's reconciliation file FILE\n"
    "(.txt or .xls) person by person and period by period; it exits with 3 when a row\n"
    "does not agree.\n"
    "\n"
    "  --categories   keep the category of every record (folder sources only)\n"
    "  --latest       report the latest period only (folder sources only)\n"
    "  --html         report: also write pf_report.html beside the source\n"
    "  --html FILE    compare: also write the comparison as a page to FILE\n"
    "  --xlsx FILE    also write the report (or the comparison) as an Excel workbook to FILE\n"
    "  --all          compare: also show the rows that agree\n"
    "  --imports      print the imported rows instead of the report\n"
    "  --format       table (default) or csv\n"
    "  --data DIR     the accounting system's DATA folder\n"
    "  --overwrite    rewrite differing rows of the accounting system\n"
    "  --separator    decimal separator of the synchronisation: . , or / (default .)\n"
    "  --log FILE     save the synchronisation log to FILE\n";

// The columns printed for the report rows and, with --imports, for the imported rows.
const std::vector<std::string> kResColumns = {"SNILS",  "FIO",     "Cat",    "God",
                                              "Period", "StrItog", "NakItog"};
const std::vector<std::string> kImpColumns = {"SNILS",   "FName",   "MName",    "LName",   "God",
                                              "Kvartal", "Period",  "Category", "StrNach", "StrUpl",
                                              "StrDolg", "NakNach", "NakUpl",   "NakDolg"};

// A source is a folder, a .txt file or an .xls file; compare's FILE is only ever Text or Workbook.
enum class SourceKind { Folder, Text, Workbook };

// Filled by parseArgs; fields a command does not accept keep their defaults.
struct CliOptions {
    std::string command;
    std::string source;
    SourceKind kind = SourceKind::Folder;
    bool categories = false;
    bool latest = false;
    bool html = false;
    std::string htmlFile; // compare
    std::string xlsxFile;
    bool all = false; // compare
    std::string file; // compare: the reconciliation file
    SourceKind fileKind = SourceKind::Text;
    bool imports = false;
    bool csv = false;
    std::string dataDir;
    bool overwrite = false;
    char separator = '.';
    std::string logFile;
};

// Thrown only during argument parsing. It does not derive from std::exception, so runCli catches
// it on its own and answers with status 2 and the usage text.
struct UsageError {
    std::string reason;
};

// A directory is a Folder whatever its name. Otherwise only the ending decides,
// case-insensitively, so "list.TXT" is Text, and the file need not exist. A failing is_directory
// check reports through ec instead of throwing.
SourceKind classifySource(const std::string& source) {
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec))
        return SourceKind::Folder;
    const std::string ext = asciiLowered(std::filesystem::path(source).extension().string());
    if (ext == ".txt")
        return SourceKind::Text;
    if (ext == ".xls")
        return SourceKind::Workbook;
    throw UsageError{"SOURCE must be a folder or a file ending in .txt or .xls: " + source};
}

// compare's FILE: a reconciliation file by its name's ending.
SourceKind classifyFile(const std::string& file) {
    std::error_code ec;
    // A directory is refused even when named like a file, such as a folder called "a.xls".
    const SourceKind kind =
        std::filesystem::is_directory(file, ec) ? SourceKind::Folder : classifySource(file);
    if (kind == SourceKind::Folder)
        throw UsageError{"FILE must be a file ending in .txt or .xls: " + file};
    return kind;
}

// Walks the arguments once, matching options per command. The same name can therefore differ by
// command: --html is a flag for report and takes a file for compare, and --all is unknown outside
// compare. Anything not starting with "-" is positional, and so is "-" alone.
CliOptions parseArgs(const std::vector<std::string>& args) {
    if (args.empty())
        throw UsageError{"no command given"};
    CliOptions o;
    o.command = args[0];
    const bool isReport = o.command == "report";
    const bool isSync = o.command == "sync";
    const bool isCompare = o.command == "compare";
    if (!isReport && !isSync && !isCompare)
        throw UsageError{"unknown command: " + o.command};

    std::vector<std::string> positional;
    bool seenData = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split at the first "=". "--format=csv" becomes
        // "--format" with the inline value "csv", and "--data=" gives an empty value.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // The inline value if there is one, otherwise the next argument, which is consumed even if
        // it starts with "-".
        auto takesValue = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        // Flags refuse an inline value, so "--overwrite=yes" is a usage error.
        auto noValue = [&] {
            if (inlineValue)
                throw UsageError{arg + " takes no value"};
        };
        if (arg == "--categories") {
            noValue();
            o.categories = true;
        } else if (!isCompare && arg == "--latest") {
            noValue();
            if (isSync)
                throw UsageError{"sync needs the report of every period: --latest is refused"};
            o.latest = true;
        } else if (isReport && arg == "--html") {
            noValue();
            o.html = true;
        } else if (isCompare && arg == "--html") {
            o.htmlFile = takesValue();
            if (o.htmlFile.empty())
                throw UsageError{"--html needs a file name"};
        } else if ((isReport || isCompare) && arg == "--xlsx") {
            o.xlsxFile = takesValue();
            if (o.xlsxFile.empty())
                throw UsageError{"--xlsx needs a file name"};
        } else if (isCompare && arg == "--all") {
            noValue();
            o.all = true;
        } else if (isReport && arg == "--imports") {
            noValue();
            o.imports = true;
        } else if ((isReport || isCompare) && arg == "--format") {
            const std::string value = takesValue();
            if (value != "table" && value != "csv")
                throw UsageError{"--format takes table or csv, not " + value};
            o.csv = value == "csv";
        } else if (isSync && arg == "--data") {
            o.dataDir = takesValue();
            seenData = true;
        } else if (isSync && arg == "--overwrite") {
            noValue();
            o.overwrite = true;
        } else if (isSync && arg == "--separator") {
            const std::string value = takesValue();
            if (value != "." && value != "," && value != "/")
                throw UsageError{"--separator takes . , or /, not " + value};
            o.separator = value[0];
        } else if (isSync && arg == "--log") {
            o.logFile = takesValue();
        } else if (arg.size() > 1 && arg[0] == '-') {
            // The message quotes the argument as typed, including any "=value".
            throw UsageError{"unknown option for " + o.command + ": " + args[i]};
        } else {
            positional.push_back(arg);
        }
    }
    // compare checks here that its FOLDER is a directory, but checks its FILE only by name,
    // through classifyFile.
    if (isCompare) {
        if (positional.size() != 2)
            throw UsageError{"compare needs FOLDER and FILE"};
        o.source = positional[0];
        std::error_code ec;
        if (!std::filesystem::is_directory(o.source, ec))
            throw UsageError{"FOLDER must be a folder of SZV-6 files: " + o.source};
        o.file = positional[1];
        o.fileKind = classifyFile(o.file);
        return o;
    }
    if (positional.empty())
        throw UsageError{"SOURCE is missing"};
    if (positional.size() > 1)
        throw UsageError{"one SOURCE only, got also: " + positional[1]};
    // "--data=" fails here as well, since its value is empty.
    if (isSync && (!seenData || o.dataDir.empty()))
        throw UsageError{"sync needs --data DIR"};
    o.source = positional[0];
    o.kind = classifySource(o.source);
    // Categories and the latest period apply only to folder imports, so a file source refuses
    // them.
    if (o.kind != SourceKind::Folder && o.categories)
        throw UsageError{"--categories applies to a folder source only"};
    if (o.kind != SourceKind::Folder && o.latest)
        throw UsageError{"--latest applies to a folder source only"};
    return o;
}

// CSV prints the listed columns as they are, while the aligned table takes gridColumns with
// categoryMode and the format's decimal separator.
void printTable(const Table& table, const std::vector<std::string>& columns, const CliOptions& o,
                bool categoryMode, const NumberFormat& format, std::ostream& out) {
    if (o.csv)
        writeCsv(table, columns, out);
    else
        writeAligned(table, gridColumns(table, columns, categoryMode), format.decimalSeparator,
                     out);
}

// A folder goes in the first field with ftNone; a .txt or .xls file goes in the second field with
// its type.
ImportSource importSourceOf(const CliOptions& o) {
    switch (o.kind) {
    case SourceKind::Folder:
        return {o.source, "", ftNone};
    case SourceKind::Text:
        return {"", o.source, ftTxt};
    case SourceKind::Workbook:
        return {"", o.source, ftXls};
    }
    return {};
}

// Each person whose SNILS fails its check number, a line of its own.
void reportWrongSnils(const ImportRunResult& r, Prompts& prompts) {
    // StreamPrompts writes each one as "caption: text" on the error stream.
    for (const WrongSnils& w : r.counts.wrongSnils)
        prompts.message("Неверное контрольное число СНИЛС", w.snils + " " + w.name);
}

// Imports every period unless --latest is given. For a folder source it builds the report when
// something will show it, then writes the requested files and prints one table. A refused file
// source returns 1.
int runReportCommand(const CliOptions& o, std::ostream& out, std::ostream& err,
                     const NumberFormat& format) {
    StreamPrompts prompts(err);
    WorkingTables tables;
    const ImportRunResult r =
        runImport(tables, importSourceOf(o), {o.categories, !o.latest}, prompts);
    reportWrongSnils(r, prompts);
    const bool folder = r.road == ImportRunResult::Road::Folder;
    if (!folder && !r.imported)
        return 1; // the workbook's layout was refused, after its message
    // ImpTable does not depend on the report; it runs when something shows it.
    if (folder && (!o.imports || o.html || !o.xlsxFile.empty()))
        buildReport(tables, ReportOptions{r.perPeriod});
    if (o.html) {
        // The page goes beside the folder or beside the file; htmlReportPath takes the source in
        // the argument that matches its kind.
        const std::string path =
            folder ? htmlReportPath(o.source, "") : htmlReportPath("", o.source);
        writeHtmlFile(path, buildHtmlReport(tables.ResTable, {r.perPeriod, o.categories}, format));
    }
    if (!o.xlsxFile.empty())
        writeReportWorkbook(o.xlsxFile, tables.ResTable, o.categories);
    if (o.imports)
        printTable(tables.ImpTable, kImpColumns, o, o.categories, format, out);
    else
        printTable(tables.ResTable, kResColumns, o, o.categories, format, out);
    return 0;
}

int runCompareCommand(const CliOptions& o, std::ostream& out, std::ostream& err,
                      const NumberFormat& format) {
    StreamPrompts prompts(err);
    const CompareRunResult r = runComparison(
        {o.source, o.file, o.fileKind == SourceKind::Workbook ? ftXls : ftTxt, o.categories},
        prompts);
    if (!r.imported)
        return 1; // the workbook's layout was refused, after its message
    const Comparison& c = r.comparison;
    // With --all every row is shown; otherwise only the rows that do not agree.
    const std::vector<const ComparisonRow*> rows = shownRows(c, o.all);
    if (!o.htmlFile.empty())
        writeHtmlFile(o.htmlFile, buildComparisonPage(rows, c.summary, format));
    if (!o.xlsxFile.empty())
        writeComparisonWorkbook(o.xlsxFile, rows, c.summary);
    if (o.csv)
        writeComparisonCsv(rows, out);
    else
        writeComparisonAligned(rows, c.summary, format.decimalSeparator, out);
    // The comparison agrees when the count of agreeing rows equals the row count, so a comparison
    // with no rows returns 0.
    const bool allAgree =
        c.summary.perStatus[static_cast<std::size_t>(ComparisonStatus::Agrees)] == c.summary.rows;
    return allAgree ? 0 : 3;
}

// Output that never reached its file is an error, not a success.
void finishOutput(std::ostream& out) {
    // errno is cleared first so only an error from this flush is reported, and its text is added
    // only when errno was set.
    errno = 0;
    out.flush();
    if (!out)
        throw Error(std::string("Cannot write the standard output") +
                    (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
}

// The log as the memo shows it: each line printed the moment the run
// produces it, and kept for --log.
class PrintedLog : public LinesLog {
public:
    // The stream is held by reference and must outlive the log.
    explicit PrintedLog(std::ostream& out) : m_out(out) {}
    void append(const std::string& line) override {
        LinesLog::append(line);
        m_out << visibleText(line) << '\n'; // names from the tables reach a terminal
    }

private:
    std::ostream& m_out;
};

// Always imports every period and, for a folder, builds the report for every period before
// synchronising. A failure of runGorvelSync is held back until the log is saved, so the lines
// logged before it still reach --log.
int runSyncCommand(const CliOptions& o, std::ostream& out, std::ostream& err) {
    StreamPrompts prompts(err);
    WorkingTables tables;
    const ImportRunResult r = runImport(tables, importSourceOf(o), {o.categories, true}, prompts);
    reportWrongSnils(r, prompts);
    if (r.road == ImportRunResult::Road::Folder)
        buildReport(tables, ReportOptions{true}); // every period, as the window requires
    else if (!r.imported)
        return 1; // the workbook's layout was refused, after its message
    GorvelSyncOptions options;
    options.dataDir = o.dataDir;
    options.categoryMode = o.categories;
    options.overwrite = o.overwrite;
    options.separator = o.separator;
    PrintedLog log(out);
    std::string failure;
    try {
        runGorvelSync(tables, options, log);
    } catch (const std::exception& e) {
        failure = e.what(); // the log of a failed run is saved too
    }
    if (!o.logFile.empty()) {
        // The saved log is given the DATA folder's table files and the source alongside its lines.
        std::vector<std::string> runFiles = gorvelTableFiles(o.dataDir);
        runFiles.push_back(o.source);
        try {
            saveSyncLog(o.logFile, log.lines, runFiles);
        } catch (const std::exception& e) {
            // The run's reason first: the log that would have kept it is lost.
            throw Error(failure.empty() ? e.what() : failure + "\n" + e.what());
        }
    }
    // The run's failure is rethrown only after the log is saved; runCli then prints it and exits
    // with 1.
    if (!failure.empty())
        throw Error(failure);
    return 0;
}

} // namespace

// Joins lines with " | ", counting CR LF as a single break: "a\r\nb\nc" becomes "a | b | c". The
// result then goes through visibleText.
std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += " | ";
        } else {
            line += text[i];
        }
    }
    return visibleText(line);
}

void StreamPrompts::message(const std::string& caption, const std::string& text) {
    // m_count counts the messages shown; each message takes one line on the stream.
    ++m_count;
    m_out << oneLine(caption) << ": " << oneLine(text) << '\n';
}

namespace {

// Used for --help and --version, whose text is already written; only a failed flush changes the
// status, to 1.
int finishedOrFailed(std::ostream& out, std::ostream& err, int status) {
    try {
        finishOutput(out);
        return status;
    } catch (const std::exception& e) {
        err << "error: " << oneLine(e.what()) << '\n';
        return 1;
    }
}

} // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const NumberFormat& format) {
    // --help anywhere wins, even after a command; -h counts only as the first argument.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        (!args.empty() && args[0] == "-h")) {
        out << kUsage;
        return finishedOrFailed(out, err, 0);
    }
    // --version counts only as the sole argument; with anything else, parseArgs refuses it as an
    // unknown command.
    if (args.size() == 1 && args[0] == "--version") {
        out << "quarlex-cli " << QUARLEX_VERSION << '\n';
        return finishedOrFailed(out, err, 0);
    }
    CliOptions options;
    try {
        options = parseArgs(args);
    } catch (const UsageError& e) {
        // Prints the reason, a blank line and the usage, all on the error stream, and returns
        // status 2.
        err << "quarlex-cli: " << oneLine(e.reason) << "\n\n" << kUsage;
        return 2;
    }
    try {
        // parseArgs has already ensured that any command other than sync or compare is report.
        const int status = options.command == "sync" ? runSyncCommand(options, out, err)
                           : options.command == "compare"
                               ? runCompareCommand(options, out, err, format)
                               : runReportCommand(options, out, err, format);
        // A command's status, including compare's 3, is kept only if the output flushes; a failed
        // flush throws and the status becomes 1.
        finishOutput(out);
        return status;
    } catch (const std::exception& e) {
        // Any std::exception from a runner or from the flush ends up here, flattened to one line.
        err << "error: " << oneLine(e.what()) << '\n';
        return 1;
    }
}

} // namespace quarlex::cli
