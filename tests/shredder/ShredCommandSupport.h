#pragma once
// Runs tavrin-shred's command in this process and keeps what it printed, so
// that a test can check the exit status and both output streams together.
#include "Shred.Cli.h"

#include <sstream>
#include <string>
#include <vector>

struct TShredRun {
    int Status;
    std::string Out;
    std::string Err;
};

inline TShredRun RunShred(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunShredCommand(args, out, err);
    return {status, out.str(), err.str()};
}
