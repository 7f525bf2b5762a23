/*
 * Resolves the platform's named folders to Linux paths, reading XDG environment variables, the
 * user-dirs.dirs file and the password database afresh on each call. GetSpecialFolder asks Resolve
 * for a raw path, optionally creates it, and appends the trailing '/'. Resolve dispatches to
 * helpers that take an absolute environment value or a user-dirs entry when present, and otherwise
 * fall back to a home-relative or fixed path. UserDirFromText parses the user-dirs text line by
 * line through ParseShellValue and expands only a leading $HOME. GetComputerName and GetUserName
 * ask the system for the host name and the effective user's name.
 */
#include "Platform.SpecialFolders.h"

#include "Platform.Files.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// An environment value, when set and not empty.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    // std::getenv gives null for an unset variable; an empty value is treated the same way, so
    // callers see a single "absent" case.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// Base-directory variables must hold absolute paths; anything else is to be
// ignored as if unset, so a stray relative value cannot scatter files into
// whatever the current folder happens to be.
std::optional<std::string> AbsoluteEnv(const char* name) {
    auto value = Env(name);
    // Only the first character is checked: "/tmp" passes, while "tmp" or "./tmp" is dropped and
    // the caller falls back.
    if (value && value->front() == '/')
        return value;
    return std::nullopt;
}

// Looks up the effective user's home folder with the reentrant getpwuid_r, using a 16384-byte
// buffer; any error, a missing entry or a null directory gives the empty string.
std::string PasswordHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

std::string HomePath() {
    // An absolute $HOME takes precedence; the password database is consulted only when HOME is
    // unset, empty or relative.
    if (auto home = AbsoluteEnv("HOME"))
        return *home;
    return PasswordHome();
}

// "<home>/<rest>", or empty when the home folder is unknown.
std::string UnderHome(const std::string& rest) {
    const std::string home = HomePath();
    // An unknown home gives an empty result, so GetSpecialFolder reports failure instead of
    // returning a path relative to the current folder.
    return home.empty() ? std::string() : IncludeTrailingPathDelimiter(home) + rest;
}

std::string ConfigHome() {
    if (auto value = AbsoluteEnv("XDG_CONFIG_HOME"))
        return *value;
    return UnderHome(".config");
}

std::string DataHome() {
    if (auto value = AbsoluteEnv("XDG_DATA_HOME"))
        return *value;
    return UnderHome(".local/share");
}

// The first absolute entry of a colon-separated list variable.
std::string FirstOfList(const char* name, const char* fallback) {
    // Uses Env rather than AbsoluteEnv because relative entries are skipped one by one below:
    // "share:/usr/share:/opt" gives "/usr/share". A list with no absolute entry, or an unset
    // variable, gives fallback.
    if (auto value = Env(name)) {
        std::stringstream entries(*value);
        std::string entry;
        while (std::getline(entries, entry, ':'))
            if (!entry.empty() && entry.front() == '/')
                return entry;
    }
    return fallback;
}

std::string UserDir(const char* key, const char* fallbackName) {
    const std::string home = HomePath();
    const std::string config = ConfigHome();
    if (!config.empty()) {
        // A missing or unreadable file leaves the stream failed and the text empty, so
        // UserDirFromText finds no match and the home-relative fallback applies.
        std::ifstream in(IncludeTrailingPathDelimiter(config) + "user-dirs.dirs");
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        // home may be empty here; $HOME-based lines are then skipped and only absolute entries
        // count.
        if (auto dir = UserDirFromText(text, key, home))
            return *dir;
    }
    return UnderHome(fallbackName);
}

std::string TempPath() {
    // Takes the first absolute value among TMPDIR, TMP and TEMP, in that order; relative or empty
    // values are passed over.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        if (auto value = AbsoluteEnv(name))
            return *value;
    return "/tmp";
}

std::string Resolve(TSpecialFolder folder) {
    // Each enumerator returns from its own case. The final return covers a value cast from outside
    // the enumeration and gives the empty text, which GetSpecialFolder treats as unresolved.
    switch (folder) {
    case TSpecialFolder::AppData:
        return ConfigHome();
    case TSpecialFolder::LocalAppData:
        return DataHome();
    case TSpecialFolder::CommonAppData:
        return FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg");
    case TSpecialFolder::CommonData:
        return FirstOfList("XDG_DATA_DIRS", "/usr/local/share");
    case TSpecialFolder::Home:
        return HomePath();
    case TSpecialFolder::Documents:
        return UserDir("DOCUMENTS", "Documents");
    case TSpecialFolder::Desktop:
        return UserDir("DESKTOP", "Desktop");
    case TSpecialFolder::Music:
        return UserDir("MUSIC", "Music");
    case TSpecialFolder::Pictures:
        return UserDir("PICTURES", "Pictures");
    case TSpecialFolder::Downloads:
        return UserDir("DOWNLOAD", "Downloads");
    case TSpecialFolder::Temp:
        return TempPath();
    case TSpecialFolder::ProgramFiles:
        // Checked on every call, so the answer follows whether /opt exists at that moment.
        return DirectoryExists("/opt") ? "/opt" : "/usr/local";
    case TSpecialFolder::Windows:
        return "/usr";
    case TSpecialFolder::System:
        return "/usr/bin";
    }
    return {};
}

// These three are shared system locations and are never created, even when the caller asks for
// creation.
bool IsFixedSystemFolder(TSpecialFolder folder) {
    return folder == TSpecialFolder::ProgramFiles || folder == TSpecialFolder::Windows ||
           folder == TSpecialFolder::System;
}

// Parses the quoted (or bare) value that follows '=' in a user-dirs line.
std::optional<std::string> ParseShellValue(const std::string& text) {
    // An unquoted value ends at whitespace or '#': "$HOME/Music # x" gives "$HOME/Music". A quote,
    // backslash, apostrophe or backtick in a bare value is quoting this parser does not handle, so
    // the line is rejected.
    if (text.empty() || text.front() != '"') {
        const auto end = text.find_first_of(" \t#");
        std::string bare = text.substr(0, end);
        if (bare.find_first_of("\"\\'`") != std::string::npos)
            return std::nullopt; // shell syntax we do not interpret
        return bare;
    }
    std::string value;
    // For a quoted value, reading starts after the opening quote. A backslash takes the next
    // character literally, and '$' stays as text so UserDirFromText can recognise a leading $HOME.
    for (std::string::size_type i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // After the closing quote only blanks or a '#' comment may follow; any other trailing
            // text rejects the whole value.
            const auto rest = text.find_first_not_of(" \t", i + 1);
            if (rest != std::string::npos && text[rest] != '#')
                return std::nullopt;
            return value;
        }
        if (c == '\\' && i + 1 < text.size())
            value += text[++i];
        else if (c == '`')
            return std::nullopt; // command substitution: never ours to run
        else
            value += c;
    }
    return std::nullopt; // no closing quote
}

} // namespace

std::optional<std::string> UserDirFromText(const std::string& text, const std::string& key,
                                           const std::string& homeFolder) {
    // "$HOME/x" with a home of "/home/u/" must not give "/home/u//x".
    std::string home = homeFolder;
    // Trailing slashes are stripped, but a lone "/" is kept: "/home/u/" becomes "/home/u", so
    // "$HOME/x" gives "/home/u/x".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // With home "/", "$HOME/x" must give "/x" rather than "//x"; a bare "$HOME" still gives "/".
    const bool rootHome = home == "/";
    const std::string prefix = "XDG_" + key + "_DIR=";
    std::optional<std::string> result;
    std::stringstream lines(text);
    std::string line;
    // Every line is scanned and result is overwritten on each usable match, so the last one for
    // the key wins; blanks are allowed before the XDG_ prefix.
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        auto value = ParseShellValue(line.substr(start + prefix.size()));
        if (!value)
            continue;
        static const std::string homeWord = "$HOME";
        if (value->compare(0, homeWord.size(), homeWord) == 0) {
            const std::string rest = value->substr(homeWord.size());
            // "$HOMEfoo" is not a home reference and is skipped, as is any $HOME line when the
            // home is unknown.
            if (home.empty() || (!rest.empty() && rest.front() != '/'))
                continue;
            result = rootHome && !rest.empty() ? rest : home + rest;
        } else if (!value->empty() && value->front() == '/') {
            result = *value;
        }
    }
    return result;
}

std::string GetSpecialFolder(TSpecialFolder folder, bool create) {
    const std::string path = Resolve(folder);
    if (path.empty())
        return {};
    // Creation is attempted only when asked for, and only for missing folders that are not system
    // folders; a failed ForceDirectories turns the result empty.
    if (create && !IsFixedSystemFolder(folder) && !DirectoryExists(path) && !ForceDirectories(path))
        return {};
    return IncludeTrailingPathDelimiter(path);
}

std::string GetComputerName() {
    // The buffer is zero-filled and gethostname is given one byte less than its size, so the text
    // stays terminated even when the name is truncated.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

std::string GetUserName() {
    // The password database is tried first. $USER and then $LOGNAME are used only when it gives no
    // usable name, and the empty text when neither is set.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0')
        return found->pw_name;
    if (auto user = Env("USER"))
        return *user;
    return Env("LOGNAME").value_or(std::string());
}
