/*
 * Implements the command-line shredder: arguments become options, a stop-signal guard catches
 * interrupts, and a run shreds the listed paths, printing one line per entry and optionally a JSON
 * report. TXPlainWorker keeps a caption and a termination reason under one lock. The signal
 * handler only sets two global atomics, which the job's Pause event and the worker's stop flag
 * both read. QuoteName makes every printed name fit on one line. RunShredCommand parses, answers
 * help and version, then builds a TShredRun whose Run opens the report first, lists paths, runs
 * the job, writes the report and picks the exit code.
 */
#include "Shred.Cli.h"

#include "Shred.Report.h"
#include "XCore.Clean.h"

#include <csignal>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

// --- TXPlainWorker

std::string TXPlainWorker::GetCaption() {
    // The lock makes the caption a whole string even while another thread sets it; the value is
    // returned, so the caller holds its own copy.
    const std::lock_guard guard(FLock);
    return FCaption;
}

void TXPlainWorker::SetCaption(const std::string& text) {
    const std::lock_guard guard(FLock);
    FCaption = text;
}

bool TXPlainWorker::GetCancelled() {
    const std::lock_guard guard(FLock);
    // A termination for any other error code is not a cancel, so a failed worker reports false
    // here.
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

// Only the first reason is kept, so a later failure cannot hide the one that stopped the work.
void TXPlainWorker::Terminate(const TXErrorData& error) {
    const std::lock_guard guard(FLock);
    if (FTerminated.load())
        return; // the first reason stands
    FError = error;
    FTerminated = true;
}

// Unlike Terminate, a cancel overwrites any earlier reason, so GetCancelled turns true even after
// a failure.
void TXPlainWorker::Cancel() {
    const std::lock_guard guard(FLock);
    FError = TXErrorData::Build(XErrorCancelled, 0, std::string());
    FTerminated = true;
}

// --- Stop signals

namespace {

// Lock-free, so a signal handler may set them.
std::atomic<bool> GStopRequested{false};
// The number of the last stop signal caught, 0 when none; Run turns it into the exit status 128
// plus the signal.
std::atomic<int> GStopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The dispositions in force before the guard, restored by its destructor.
struct sigaction GPreviousInt {};
struct sigaction GPreviousTerm {};
struct sigaction GPreviousHup {};
struct sigaction GPreviousPipe {};

// Only lock-free atomic stores, so the handler stays async-signal-safe. A second signal overwrites
// the first: SIGINT then SIGTERM leaves 15, and the run exits with 143.
extern "C" void OnStopSignal(int signal) {
    GStopSignal.store(signal, std::memory_order_relaxed);
    GStopRequested.store(true, std::memory_order_relaxed);
}

} // namespace

TShredStopSignals::TShredStopSignals() {
    // Cleared before the handlers go in, so a request left from an earlier run cannot stop this
    // one.
    GStopRequested = false;
    GStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // No extra signals are blocked while the handler runs; it only stores two values.
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking write or flush returns, and the overwrite
    // sees the request at its next poll.
    ::sigaction(SIGINT, &action, &GPreviousInt);
    ::sigaction(SIGTERM, &action, &GPreviousTerm);
    // A closed terminal or a reader that went away (tavrin-shred | head)
    // stops the run the same way instead of killing it mid-pass.
    ::sigaction(SIGHUP, &action, &GPreviousHup);
    ::sigaction(SIGPIPE, &action, &GPreviousPipe);
}

TShredStopSignals::~TShredStopSignals() {
    ::sigaction(SIGINT, &GPreviousInt, nullptr);
    ::sigaction(SIGTERM, &GPreviousTerm, nullptr);
    ::sigaction(SIGHUP, &GPreviousHup, nullptr);
    ::sigaction(SIGPIPE, &GPreviousPipe, nullptr);
    // A later run in this process starts without the request.
    GStopRequested = false;
    GStopSignal = 0;
}

// Relaxed is enough: the value is read after the job stopped, and 0 means no signal came.
int ShredStopSignal() noexcept {
    return GStopSignal.load(std::memory_order_relaxed);
}

// --- Names on one line

namespace {

// Bytes that may stand bare in a printed name; a name made only of them is printed unquoted.
bool NeedsNoQuote(unsigned char c) {
    return std::isalnum(c) != 0 || std::strchr("%+,-./:=@_^", c) != nullptr;
}

// The length of the valid UTF-8 sequence at text[i] that is safe to print
// (not a C1 control, not a line or paragraph separator, not a direction
// override that could reorder the line); 0 when the byte must be escaped.
size_t PrintableSequence(const std::string& text, size_t i) {
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    // Lead bytes C2 to DF start two bytes (C0 and C1 could only be overlong), E0 to EF three, F0
    // to F4 four (higher would pass U+10FFFF); any other byte, a stray continuation byte included,
    // is escaped. For example C3 A9 gives code 0x03, then (0x03 << 6) | 0x29 = 0xE9, above 0x9F,
    // so 2 is returned.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is escaped byte by byte.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Two-byte sequences need no check here: their lead bytes already exclude overlong forms.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // Surrogate halves and values past U+10FFFF are not characters in UTF-8.
    const bool invalid = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
    // C1 controls, zero-width and direction marks, line and paragraph
    // separators, embeddings and isolates, and the byte-order mark: each
    // could hide or reorder what a line shows.
    const bool unsafe = code <= 0x9F || (code >= 0x200B && code <= 0x200F) ||
                        (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) ||
                        code == 0xFEFF;
    return (overlong || invalid || unsafe) ? 0 : length;
}

// Writes one byte as its own $'...' piece: a named escape for the seven listed controls, else
// three octal digits, so ESC (0x1B) becomes $'\033'.
void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr std::pair<char, char> Named[] = {
        {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}};
    out += "$'\\";
    for (const auto& [raw, name] : Named)
        if (c == static_cast<unsigned char>(raw)) {
            out += name;
            out += '\'';
            return;
        }
    // Three octal digits and the terminator: the largest byte, 0xFF, is 377.
    char octal[4];
    std::snprintf(octal, sizeof octal, "%03o", c);
    out += octal;
    out += '\'';
}

} // namespace

std::string QuoteName(const std::string& name) {
    // An empty name is never printed bare; it falls through to the quoted form.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return NeedsNoQuote(static_cast<unsigned char>(c));
        }))
        return name;
    std::string out;
    bool quoted = false;
    // A single-quoted run opens or closes only when the state changes, so neighbouring printable
    // characters share one pair of quotes.
    const auto quote = [&out, &quoted](bool open) {
        if (open != quoted)
            out += '\'';
        quoted = open;
    };
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // A quote cannot sit inside single quotes: the run is closed and \' written. "it's"
        // becomes 'it'\''s'.
        if (c == '\'') {
            quote(false);
            out += "\\'";
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            quote(true);
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t length = c >= 0x80 ? PrintableSequence(name, i) : 0; length > 0) {
            quote(true);
            out.append(name, i, length);
            i += length;
        } else {
            quote(false);
            AppendEscaped(out, c);
            ++i;
        }
    }
    quote(false);
    // out is empty only for an empty name, which is shown as ''.
    return out.empty() ? std::string("''") : out;
}

// --- The command

namespace {

// The exit statuses; a stop by signal returns 128 plus the signal instead.
constexpr int ExitShredded = 0;
constexpr int ExitNotShredded = 1;
constexpr int ExitUsage = 2;
constexpr const char* Version = TAVRIN_VERSION;
constexpr const char* SNoSuchPath = "Unable to shred (no such file or folder)";
constexpr const char* SNotReached = "Not shredded: the run stopped before it";
constexpr const char* SFolderNeedsRecursive =
    "Unable to shred (a folder: use -r to shred it with its content)";

// Files overwritten at once unless -j says otherwise: one per processor,
// at most four (more rarely helps a single disk).
int DefaultThreads() {
    // hardware_concurrency may answer 0 when unknown; the clamp makes that 1 and caps 8 processors
    // at 4.
    const unsigned cpus = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cpus, 1u, 4u));
}

struct TShredOptions {
    TShredClean Method = &CleanBasic;
    std::vector<std::string> Paths;
    bool Recursive = false;
    bool Verbose = false;
    bool Verify = false;
    int Threads = DefaultThreads();
    std::string Report; // "-": standard output
    bool Help = false;
    bool Version = false;
};

// The number of -j / --jobs: 1 to 64.
std::string ParseThreads(const std::string& text, TShredOptions& options) {
    int threads = 0;
    // from_chars takes no sign '+' and no spaces, and the end check rejects trailing text, so "3x"
    // fails while "08" gives 8.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (error != std::errc() || end != text.data() + text.size() || threads < 1 || threads > 64)
        return "invalid number of jobs " + QuoteName(text) + " (use 1 to 64)";
    options.Threads = threads;
    return std::string();
}

void PrintHelp(std::ostream& out) {
    out << "Usage: tavrin-shred [--method basic|improved|thorough] [-r] [-v] [--] PATH...\n"
           "\n"
           "Overwrites each file in place, forces every pass out to the disk and then\n"
           "deletes the file. Paths are processed in the order given.\n"
           "\n"
           "Methods:\n"
           "  basic      one pass of zeros (default)\n"
           "  improved   a random pass, then zeros\n"
           "  thorough   four random passes, then zeros\n"
           "\n"
           "Options:\n"
           "  -m, --method METHOD   the overwrite method (also --method=METHOD)\n"
           "  -r, --recursive       shred folders with everything inside them: files first,\n"
           "                        then the folders, deepest first\n"
           "      --verify          after the last pass, read each file back from the disk\n"
           "                        and delete it only if it holds zeros everywhere (costs\n"
           "                        about one more pass of reading)\n"
           "  -j, --jobs N          overwrite up to N files at once (default: the number of\n"
           "                        processors, at most 4); lines keep their order\n"
           "      --report FILE     write a JSON report of the run to FILE (- for standard\n"
           "                        output; the per-file lines then go to standard error)\n"
           "  -v, --verbose         show the progress of large files on standard error\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "  --                    end of options; every later argument is a path\n"
           "\n"
           "Refused and left as they are: read-only files, files another program has\n"
           "open or locked, files with hard links (other names) that are not listed,\n"
           "anything that is not a regular file, folders without -r, and inside a folder:\n"
           "symbolic links (only the link is removed, never what it points to) and other\n"
           "file systems mounted there. Files on storage where an overwrite cannot reach\n"
           "the old data (copy-on-write or network file systems, shared extents,\n"
           "solid-state disks) are shredded with a warning that earlier copies may remain.\n"
           "\n"
           "Exit status: 0 when everything was shredded, 1 when anything was not (or the\n"
           "report or the lines could not be written), 2 for a usage error, and 128 plus\n"
           "the signal when stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE (130, 143, 129,\n"
           "141; the file being overwritten is then kept and reported).\n";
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

// Short options may be grouped ("-rv"); -m takes the rest of its group or
// the next argument as the method.
std::string ParseShort(const std::vector<std::string>& args, size_t& i, TShredOptions& options) {
    // Each character after the dash is one option. -j and -m take the rest of the group and return
    // at once, so "-rmimproved" sets -r and the method improved, while "-mr" asks for a method
    // named r. Taking the next argument advances i, which the caller's loop then steps past.
    const std::string& arg = args[i];
    for (size_t k = 1; k < arg.size(); ++k) {
        switch (arg[k]) {
        case 'r':
            options.Recursive = true;
            break;
        case 'v':
            options.Verbose = true;
            break;
        case 'h':
            options.Help = true;
            break;
        case 'j': {
            std::string count = arg.substr(k + 1);
            if (count.empty()) {
                if (i + 1 >= args.size())
                    return "option -j needs a number of jobs";
                count = args[++i];
            }
            return ParseThreads(count, options);
        }
        case 'm': {
            std::string name = arg.substr(k + 1);
            if (name.empty()) {
                if (i + 1 >= args.size())
                    return "option -m needs a method (basic, improved or thorough)";
                name = args[++i];
            }
            const auto method = MethodByName(name);
            if (!method)
                return "unknown method " + QuoteName(name) + " (use basic, improved or thorough)";
            options.Method = *method;
            return std::string();
        }
        default:
            // The whole argument: a character may take more than one byte.
            return "unknown option " + QuoteName(arg);
        }
    }
    return std::string();
}

// Fills options from args; returns an error text for bad usage, else empty.
std::string ParseArguments(const std::vector<std::string>& args, TShredOptions& options) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", an argument without a leading dash and everything after "--" are paths.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Paths.push_back(arg); // "-" alone is a file name too
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            options.Help = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--recursive") {
            options.Recursive = true;
        } else if (arg == "--verbose") {
            options.Verbose = true;
        } else if (arg == "--verify") {
            options.Verify = true;
        } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
            if (arg == "--jobs" && i + 1 >= args.size())
                return "option --jobs needs a number of jobs";
            // substr(7) skips "--jobs="; an empty count then fails in ParseThreads.
            const std::string count = arg == "--jobs" ? args[++i] : arg.substr(7);
            if (std::string error = ParseThreads(count, options); !error.empty())
                return error;
        } else if (arg == "--report" || arg.starts_with("--report=")) {
            if (arg == "--report" && i + 1 >= args.size())
                return "option --report needs a file name";
            // substr(9) skips "--report="; "--report=" alone is refused just below.
            options.Report = arg == "--report" ? args[++i] : arg.substr(9);
            if (options.Report.empty())
                return "option --report needs a file name";
        } else if (arg == "--method" || arg.starts_with("--method=")) {
            std::string name;
            if (arg.starts_with("--method="))
                name = arg.substr(9);
            else if (i + 1 < args.size())
                name = args[++i];
            else
                return "option " + arg + " needs a method (basic, improved or thorough)";
            // "--method=" with nothing after it asks MethodByName for an empty name and is refused
            // as an unknown method.
            const auto method = MethodByName(name);
            if (!method)
                return "unknown method " + QuoteName(name) + " (use basic, improved or thorough)";
            options.Method = *method;
        } else if (arg.starts_with("--")) {
            return "unknown option " + QuoteName(arg);
        } else if (std::string error = ParseShort(args, i, options); !error.empty()) {
            return error;
        }
    }
    // Help and version need no path; any other run does.
    if (!options.Help && !options.Version && options.Paths.empty())
        return "no file given";
    return std::string();
}

// One run: lists the paths, shreds them and prints what happened.
class TShredRun {
public:
    // With the report on standard output, the per-entry lines go to the error stream so the JSON
    // stays alone. FRows is declared before FJob, so the rows exist when the job is built on them.
    // FOptions is kept by reference; the options must outlive the run.
    TShredRun(const TShredOptions& options, std::ostream& out, std::ostream& err)
        : FOptions(options), FOut(options.Report == "-" ? err : out), FReportOut(out), FErr(err),
          FJob(FRows) {
        FJob.SetMethod(options.Method);
        FJob.SetVerify(options.Verify);
        FJob.SetThreads(options.Threads);
        TXShredJobEvents events;
        // Pause answers false once a stop signal was caught.
        events.Pause = [] { return !GStopRequested.load(std::memory_order_relaxed); };
        events.EntryDone = [this](int index) { Report(index); };
        if (options.Verbose)
            events.FileProgress = [this](int index, int32_t percent) { Progress(index, percent); };
        FJob.SetEvents(std::move(events));
        FWorker = dynamic_cast<TXShredWorker*>(FJob.Worker());
        // The worker reads the same flag the handler sets; the destructor clears it so the worker
        // stops watching it.
        FWorker->SetStopFlag(&GStopRequested);
    }
    ~TShredRun() { FWorker->SetStopFlag(nullptr); }
    TShredRun(const TShredRun&) = delete;
    TShredRun& operator=(const TShredRun&) = delete;

    int Run() {
        // The report is opened before any listing, so a report that cannot be written leaves every
        // path untouched.
        if (!FOptions.Report.empty() && FOptions.Report != "-" && !OpenReport())
            return ExitNotShredded; // nothing was touched
        for (const std::string& path : FOptions.Paths)
            List(path);
        // A signal while listing: nothing was touched, nothing is begun.
        if (!GStopRequested.load())
            FJob.Run(FRows.Count());
        // The report is written even after a stop, with the entries that were not reached marked
        // as such.
        const bool reported = FOptions.Report.empty() || WriteReport();
        // Lines nobody could read are no report: say so, and fail.
        FOut.flush();
        const bool linesWritten = !FOut.fail();
        if (!linesWritten)
            FErr << "tavrin-shred: cannot write the results to the output\n";
        // A stop outranks every other result.
        if (const int signal = ShredStopSignal(); signal != 0)
            return 128 + signal;
        // Refused entries count here as well: a missing path or a folder without -r makes the run
        // exit with 1.
        for (int index = 0; index < FRows.Count(); ++index)
            if (FRows.Entry(index)->Status() != ShredStatusShredded)
                FFailed = true;
        return FFailed || !reported || !linesWritten ? ExitNotShredded : ExitShredded;
    }

private:
    void List(const std::string& path) {
        // A missing path and a folder without -r become refused entries, so both still get a line
        // and a place in the report.
        const auto status = StatPath(path, true);
        if (!status)
            FJob.AddRefused(path, SNoSuchPath);
        else if (status->IsFolder() && !FOptions.Recursive)
            FJob.AddRefused(path, SFolderNeedsRecursive);
        else
            (void)FJob.AddPaths({path});
    }
    // The report file is made before anything is listed, so that a report
    // that cannot be written stops the run before it begins, and must not
    // be (or lie inside) anything the run would shred.
    bool OpenReport() {
        std::string error;
        if (!FReportFile.Open(FOptions.Report, error)) {
            FErr << "tavrin-shred: cannot write the report " << QuoteName(FOptions.Report) << ": "
                 << error << "\n";
            return false;
        }
        if (const std::string* listed = ReportAmongPaths()) {
            FErr << "tavrin-shred: the report " << QuoteName(FOptions.Report)
                 << " would be written to " << QuoteName(*listed)
                 << ", which this run shreds: choose another place\n";
            return false;
        }
        return true;
    }
    // The listed path the report is, or lies inside (with -r); null if none.
    const std::string* ReportAmongPaths() const {
        // Walks up from the report's folder by "..", collecting identities, at most 4096 levels.
        // Identities rather than names are compared, so another spelling of the same folder or
        // file still matches.
        std::vector<TFileIdentity> ancestors;
        // The report's folder and every folder above it, up to the root.
        TFileHandle folder(::openat(FReportFile.FolderHandle(), ".", O_PATH | O_CLOEXEC));
        // The walk ends when a stat fails or a folder's parent is the folder itself, which is the
        // root.
        for (int depth = 0; folder.Valid() && depth < 4096; ++depth) {
            const auto status = StatHandle(folder.Get());
            if (!status || (!ancestors.empty() && status->Identity == ancestors.back()))
                break; // the root is its own parent
            ancestors.push_back(status->Identity);
            folder = TFileHandle(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        for (const std::string& path : FOptions.Paths) {
            const auto status = StatPath(path, true);
            if (!status)
                continue;
            if (status->IsFolder() && FOptions.Recursive &&
                std::find(ancestors.begin(), ancestors.end(), status->Identity) != ancestors.end())
                return &path;
            // A listed file matches only when it is the report's target itself.
            if (!status->IsFolder() && status->Identity == FReportFile.TargetIdentity())
                return &path;
        }
        return nullptr;
    }
    // Every entry of the run, processed or not, in list order.
    bool WriteReport() {
        std::vector<TXShredReportEntry> entries;
        for (int index = 0; index < FRows.Count(); ++index) {
            entries.push_back(ReportEntryOf(*FRows.Entry(index)));
            // An entry the job never reached has no status text yet.
            if (entries.back().StatusText.empty())
                entries.back().StatusText = SNotReached;
        }
        const std::string json = ReportJson(entries, Now());
        if (FOptions.Report == "-") {
            FReportOut << json << std::flush;
            // ReportOutputFailed prints its message and answers false, so the result is true only
            // when the write did not fail.
            return !FReportOut.fail() || ReportOutputFailed();
        }
        std::string error;
        if (FReportFile.Commit(json, error))
            return true;
        FErr << "tavrin-shred: cannot write the report " << QuoteName(FOptions.Report) << ": "
             << error << "\n";
        return false;
    }
    bool ReportOutputFailed() {
        FErr << "tavrin-shred: cannot write the report to standard output\n";
        return false;
    }
    void Line(const std::string& path, const std::string& text) {
        // Flushed per line, so each line shows as soon as its entry is done.
        FOut << QuoteName(path) << ": " << text << "\n" << std::flush;
    }
    void Report(int index) {
        const TXShredStatusObject& entry = *FRows.Entry(index);
        Line(entry.FileName(), entry.StatusText());
        // The warning goes only with shredded files at risk; folders and failed files get none.
        if (!entry.Folder() && entry.Status() == ShredStatusShredded && entry.Risk().AtRisk())
            FErr << "tavrin-shred: warning: " << QuoteName(entry.FileName()) << ": "
                 << entry.Risk().Reason << "\n"
                 << std::flush;
    }
    // Called from the job's threads: one line at a time, each file's own
    // tenths.
    void Progress(int index, int32_t percent) {
        const TXShredStatusObject* entry = FRows.Entry(index);
        // Files under 4 MiB show no progress.
        if (entry == nullptr || entry->Size() < ShredProgressBytes)
            return;
        percent = std::min(percent, 100);
        const std::lock_guard guard(FProgressLock);
        auto [last, added] = FLastPercent.try_emplace(index, percent);
        // The first figure of each file is always printed; later ones only when the tenth changes,
        // so 12 then 19 prints once and 20 prints again. The lock keeps the map and the lines
        // whole across threads.
        if (!added && percent / 10 == last->second / 10)
            return;
        last->second = percent;
        FErr << QuoteName(entry->FileName()) << ": " << percent << "%\n" << std::flush;
    }

    // The same 4 MiB threshold as the main window's progress bars.
    static constexpr int64_t ShredProgressBytes = 4 * 1024 * 1024;
    const TShredOptions& FOptions;
    std::ostream& FOut; // the per-entry lines
    std::ostream& FReportOut;
    std::ostream& FErr;
    TXShredVectorRows FRows;
    TXShredJob FJob;
    TXShredWorker* FWorker = nullptr;
    TXReportFile FReportFile;
    bool FFailed = false;
    std::mutex FProgressLock;
    std::map<int, int32_t> FLastPercent;
};

} // namespace

int RunShredCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // With no arguments at all the help goes to the error stream and the status is a usage error.
    if (args.empty()) {
        PrintHelp(err);
        return ExitUsage;
    }
    TShredOptions options;
    // A parse error wins over help: "--help --bogus" reports the unknown option and exits with 2.
    if (const std::string error = ParseArguments(args, options); !error.empty()) {
        // The error quotes what the user typed, which must not forge a line.
        err << "tavrin-shred: " << error << "\n"
            << "Try 'tavrin-shred --help' for more information.\n";
        return ExitUsage;
    }
    // Help comes before version when both are given, and either one exits with 0.
    if (options.Help) {
        PrintHelp(out);
        return ExitShredded;
    }
    if (options.Version) {
        out << "tavrin-shred " << Version << "\n";
        return ExitShredded;
    }
    TShredRun run(options, out, err);
    return run.Run();
}
