#include "XNimbra.System.h"

#include "Platform.Files.h"
#include "Platform.Shell.h"
#include "Platform.SpecialFolders.h"
#include "XCore.App.Clock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

TXTVSystem* GSystem = nullptr;
TXServiceManager* GSystemServices = nullptr;

// The original platform's name limits: a longer computer name is cut the
// way the network name is derived from the host name; a user name that does
// not fit counts as a failed request.
constexpr size_t MaxComputerName = 15;
constexpr size_t MaxUserName = 260;

// The expander registry lives from first use to the end of the process.
std::vector<TXPathExpander>& Expanders() {
    static std::vector<TXPathExpander> expanders;
    return expanders;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    std::string::size_type at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size(); // what was put in is not searched again
    }
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Removes control characters and spaces at both ends.
std::string Trim(const std::string& text) {
    const auto keep = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    const auto first = std::find_if(text.begin(), text.end(), keep);
    const auto last = std::find_if(text.rbegin(), text.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

// Lines split at CR LF, LF or CR; a final line break makes no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Each line that holds marker becomes its part before the marker followed by
// transform(rest after the marker); the lines are joined and trimmed.
template <class F>
std::string TransformLines(const std::string& text, const std::string& marker, F transform) {
    std::string joined;
    for (const std::string& line : SplitLines(text)) {
        const auto at = line.find(marker);
        joined += at == std::string::npos
                      ? line
                      : line.substr(0, at) + transform(line.substr(at + marker.size()));
        joined += '\n';
    }
    return Trim(joined);
}

std::string ExpandNow(const std::string& text, TDateTime now) {
    const double days = std::trunc(now);
    const auto fraction = static_cast<int64_t>(std::trunc((now - days) * 10000.0));
    return ReplaceAll(text, "<now>",
                      std::to_string(static_cast<int64_t>(days)) + "." + std::to_string(fraction));
}

// On this system a path has no second, shorter form: an existing path is
// its own short form, a missing one has none.
std::string ShortPath(const std::string& path) {
    return FileExists(path) || DirectoryExists(path) ? path : std::string();
}

bool IsRegChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '!' || c == '#' || c == '*' || c == '-' || c == '.' || c == ':' || c == '_';
}

// Every character outside the allowed set becomes '_'. Texts are UTF-8 here
// and 16-bit on the original platform, so a character beyond the 16-bit
// range (a four-byte sequence) gives two '_', any other character one.
std::string RegName(const std::string& text) {
    std::string out;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsRegChar(c)) {
            out += static_cast<char>(c);
            continue;
        }
        std::string::size_type length = 1;
        if (c >= 0xC0 && c < 0xE0)
            length = 2;
        else if (c >= 0xE0 && c < 0xF0)
            length = 3;
        else if (c >= 0xF0 && c < 0xF8)
            length = 4;
        // Only a complete sequence counts as one character.
        for (std::string::size_type k = 1; k < length; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        out += length == 4 ? "__" : "_";
        i += length - 1;
    }
    return out;
}

std::string ExpandBuiltIns(std::string text, TDateTime now) {
    if (text.find("<now>") != std::string::npos)
        text = ExpandNow(text, now);
    if (text.find("<low>") != std::string::npos)
        text = LowerAscii(ReplaceAll(text, "<low>", ""));
    if (text.find("<up>") != std::string::npos)
        text = UpperAscii(ReplaceAll(text, "<up>", ""));
    if (text.find("<short>") != std::string::npos)
        text = TransformLines(text, "<short>", ShortPath);
    if (text.find("<reg>") != std::string::npos)
        text = TransformLines(text, "<reg>",
                              [](const std::string& rest) { return RegName(Trim(rest)); });
    return text;
}

// A target written in double quotes, with inner quotes doubled, as the
// original platform's shell wanted it; here it is passed as one argument
// and needs no quotes.
std::string Unquote(const std::string& target) {
    if (target.empty() || target.front() != '"')
        return target;
    std::string out;
    for (std::string::size_type i = 1; i < target.size(); ++i) {
        if (target[i] != '"') {
            out += target[i];
        } else if (i + 1 < target.size() && target[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            break;
        }
    }
    return out;
}

} // namespace

void RegisterExpander(const TXPathExpander& expander) {
    auto& list = Expanders();
    if (expander && std::find(list.begin(), list.end(), expander) == list.end())
        list.push_back(expander);
}

void UnregisterExpander(const TXPathExpander& expander) {
    auto& list = Expanders();
    std::erase(list, expander);
}

std::string ExpandPath(const std::string& text) {
    return ExpandPath(text, ClockNowLocal());
}

std::string ExpandPath(const std::string& text, TDateTime now) {
    std::string result = text;
    // A copy: an expander may change the registry while it runs.
    const std::vector<TXPathExpander> expanders = Expanders();
    for (const TXPathExpander& expander : expanders)
        result = expander(result);
    if (result.find('<') != std::string::npos)
        result = ExpandBuiltIns(std::move(result), now);
    return result;
}

TXTVSystem::~TXTVSystem() {
    UnregisterExpander(MethodOf<&TXTVSystem::ExpandMacros>(this));
}

void TXTVSystem::Initialize() {
    TXInitializableObject::Initialize();
    FWindowsFolder = GetSpecialFolder(TSpecialFolder::Windows);
    FSystemFolder = GetSpecialFolder(TSpecialFolder::System);
    FTempFolder = GetSpecialFolder(TSpecialFolder::Temp);
    if (FTempFolder.empty())
        FTempFolder = GetSpecialFolder(TSpecialFolder::Home);
    FProgramFilesFolder = GetSpecialFolder(TSpecialFolder::ProgramFiles);
    FWowProgramFilesFolder.clear();
    FHomeFolder = GetSpecialFolder(TSpecialFolder::Home);
    if (FHomeFolder.empty())
        FHomeFolder = GetSpecialFolder(TSpecialFolder::Documents, true);
    FDesktopFolder = GetSpecialFolder(TSpecialFolder::Desktop, true);
    FAppDataFolder = GetSpecialFolder(TSpecialFolder::AppData);
    if (FAppDataFolder.empty())
        FAppDataFolder = GetSpecialFolder(TSpecialFolder::Documents, true);
    FMyDocumentsFolder = GetSpecialFolder(TSpecialFolder::Documents, true);
    FMyMusicFolder = GetSpecialFolder(TSpecialFolder::Music, true);
    // The fallbacks sit in the documents folder; without one there is no
    // folder at all (a bare relative name would land in the current folder).
    if (FMyMusicFolder.empty() && !FMyDocumentsFolder.empty())
        FMyMusicFolder = FMyDocumentsFolder + "My Music/";
    FMyPicturesFolder = GetSpecialFolder(TSpecialFolder::Pictures, true);
    if (FMyPicturesFolder.empty() && !FMyDocumentsFolder.empty())
        FMyPicturesFolder = FMyDocumentsFolder + "My Pictures/";
    FComputerName = GetComputerName().substr(0, MaxComputerName);
    FUserName = GetUserName();
    if (FUserName.size() > MaxUserName)
        FUserName.clear();
    RegisterExpander(MethodOf<&TXTVSystem::ExpandMacros>(this));
}

std::string TXTVSystem::ExpandMacros(const std::string& text) {
    const std::pair<const char*, const std::string*> macros[] = {
        {"<win>", &FWindowsFolder},
        {"<sys>", &FSystemFolder},
        {"<tmp>", &FTempFolder},
        {"<pf>", &FProgramFilesFolder},
        {"<wpf>", &FWowProgramFilesFolder},
        {"<home>", &FHomeFolder},
        {"<desk>", &FDesktopFolder},
        {"<appdata>", &FAppDataFolder},
        {"<mydoc>", &FMyDocumentsFolder},
        {"<mymusic>", &FMyMusicFolder},
        {"<mypictures>", &FMyPicturesFolder},
        {"<com>", &FComputerName},
        {"<user>", &FUserName},
    };
    std::string result = text;
    for (const auto& [macro, value] : macros)
        result = ReplaceAll(std::move(result), macro, *value);
    return result;
}

bool TXTVSystem::ShellOpen(const std::string& verb, const std::string& target,
                           const std::string& directory, const std::string& parameters) const {
    if (!verb.empty() && LowerAscii(verb) != "open")
        return false; // the desktop knows only "open"
    const std::string file = Unquote(target);
    if (!parameters.empty() && IsExecutableFile(file))
        return ShellExecuteProgram(file, SplitParameters(parameters), directory);
    return ShellExecuteOpen(file, directory);
}

bool TXTVSystem::OpenDocument(const std::string& target) const {
    return ShellOpen({}, target, {}, {});
}

bool TXTVSystem::OpenMail(const std::string& address) const {
    return OpenDocument(address.find("mailto:") == std::string::npos ? "mailto:" + address
                                                                     : address);
}

TXTVSystem* TVSystem() {
    return GSystem;
}

TXServiceManager* SystemServices() {
    return GSystemServices;
}

const TUnit XNimbraSystemUnit{
    "XNimbra.System",
    [] {
        std::unique_ptr<TXTVSystem> system(XCreate<TXTVSystem>());
        GSystemServices = XCreate<TXServiceManager>();
        GSystem = system.release();
    },
    [] {
        delete std::exchange(GSystemServices, nullptr);
        delete std::exchange(GSystem, nullptr);
    },
};
