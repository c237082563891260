#pragma once
// quarlex-cli run in-process for a test: its exit status, standard output and
// standard error, and output split into lines.
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"

namespace quarlex::cli::test {

struct Result {
    int status;
    std::string out, err;
};

inline Result run(const std::vector<std::string>& args, char separator = '.') {
    std::ostringstream out, err;
    NumberFormat format;
    format.decimalSeparator = separator;
    const int status = runCli(args, out, err, format);
    return {status, out.str(), err.str()};
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace quarlex::cli::test
