#include "Shred.Cli.h"

#include "Platform.Streams.h"
#include "XCore.Clean.h"
#include "XCore.Utils.Files.h"

#include <optional>
#include <ostream>

// --- TXPlainWorker

std::string TXPlainWorker::GetCaption() {
    const std::lock_guard guard(FLock);
    return FCaption;
}

void TXPlainWorker::SetCaption(const std::string& text) {
    const std::lock_guard guard(FLock);
    FCaption = text;
}

bool TXPlainWorker::GetCancelled() {
    const std::lock_guard guard(FLock);
    return FTerminated.load() && FError.Code == XErrorCancelled;
}

TXErrorData TXPlainWorker::GetError() {
    const std::lock_guard guard(FLock);
    return FError;
}

void TXPlainWorker::Reset() {
    const std::lock_guard guard(FLock);
    FError.Clear();
    FTerminated = false;
}

void TXPlainWorker::Terminate(const TXErrorData& error) {
    const std::lock_guard guard(FLock);
    if (FTerminated.load())
        return; // the first reason stands
    FError = error;
    FTerminated = true;
}

void TXPlainWorker::Cancel() {
    const std::lock_guard guard(FLock);
    FError = TXErrorData::Build(XErrorCancelled, 0, std::string());
    FTerminated = true;
}

// --- Shredding

bool ShredOneFile(const std::string& path, TShredClean clean, IXWorker* worker,
                  const TShredOpenCheck& check) {
    bool shredded = false;
    try {
        {
            TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
            if (check && !check(stream))
                return false; // refused: closed untouched
            shredded = clean(stream, ShredBufferSize, worker);
        } // closed (and unlocked) before it is deleted
        if (shredded)
            (void)ForceDeleteFile(path); // an overwritten file counts as shredded
    } catch (...) {
        // Refused opens land here; a completed overwrite stays a success.
    }
    return shredded;
}

// --- The command

namespace {

constexpr int ExitShredded = 0;
constexpr int ExitNotShredded = 1;
constexpr int ExitUsage = 2;

struct TShredOptions {
    TShredClean Method = &CleanBasic;
    std::vector<std::string> Files;
    bool Help = false;
};

void PrintHelp(std::ostream& out) {
    out << "Usage: tavrin-shred [--method basic|improved|thorough] [--] FILE...\n"
           "\n"
           "Overwrites each FILE in place, forces every pass out to the disk and then\n"
           "deletes the file. Files are processed in the order given.\n"
           "\n"
           "Methods:\n"
           "  basic      one pass of zeros (default)\n"
           "  improved   a random pass, then zeros\n"
           "  thorough   four random passes, then zeros\n"
           "\n"
           "Options:\n"
           "  -m, --method METHOD   the overwrite method (also --method=METHOD)\n"
           "  -h, --help            show this help and exit\n"
           "  --                    end of options; every later argument is a file\n"
           "\n"
           "A read-only file, a file in use, a folder or anything that is not a regular\n"
           "file is not shredded and left as it is.\n"
           "\n"
           "Exit status: 0 when every file was shredded, 1 when any was not, 2 for a\n"
           "usage error.\n";
}

std::optional<TShredClean> MethodByName(const std::string& name) {
    if (name == "basic")
        return &CleanBasic;
    if (name == "improved")
        return &CleanImproved;
    if (name == "thorough")
        return &CleanThorough;
    return std::nullopt;
}

// Fills options from args; returns an error text for bad usage, else empty.
std::string ParseArguments(const std::vector<std::string>& args, TShredOptions& options) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Files.push_back(arg); // "-" alone is a file name too
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            options.Help = true;
        } else if (arg == "-m" || arg == "--method" || arg.starts_with("--method=")) {
            std::string name;
            if (arg.starts_with("--method="))
                name = arg.substr(9);
            else if (i + 1 < args.size())
                name = args[++i];
            else
                return "option " + arg + " needs a method (basic, improved or thorough)";
            const auto method = MethodByName(name);
            if (!method)
                return "unknown method '" + name + "' (use basic, improved or thorough)";
            options.Method = *method;
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    if (!options.Help && options.Files.empty())
        return "no file given";
    return std::string();
}

} // namespace

int RunShredCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        PrintHelp(err);
        return ExitUsage;
    }
    TShredOptions options;
    if (const std::string error = ParseArguments(args, options); !error.empty()) {
        err << "tavrin-shred: " << error << "\n"
            << "Try 'tavrin-shred --help' for more information.\n";
        return ExitUsage;
    }
    if (options.Help) {
        PrintHelp(out);
        return ExitShredded;
    }
    TXPlainWorker worker; // one worker serves every file, as in the shred job
    int status = ExitShredded;
    for (const std::string& path : options.Files) {
        const bool shredded = ShredOneFile(path, options.Method, &worker);
        out << path << ": " << (shredded ? SShredded : SUnableToShred) << "\n" << std::flush;
        if (!shredded)
            status = ExitNotShredded;
    }
    return status;
}
