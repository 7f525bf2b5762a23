/*
 * Implements the file items of a download and the rules that turn a suggested file name into a
 * place to save it. AddFile looks for an existing item through SameRequest, which compares the
 * URL, the file name and the joined text of the fields. A new item is marked as a POST whenever it
 * gets any fields. SafeDownloadName keeps only the last path part of the name, drops refused
 * characters and edge dots and blanks, and cuts long names at a UTF-8 boundary. DownloadTargetFor
 * puts the download folder in front of that name.
 */
#include "DIro.h"

#include "Platform.SpecialFolders.h"

#include <cctype>
#include <string_view>

bool TXNetFileItem::SameRequest(const std::string& url, const std::string& fileName,
                                const TStrings& fields) const {
    // Fields are compared by their whole text, so the same lines in another order count as a
    // different request.
    return URL == url && FileName == fileName && Fields.Text() == fields.Text();
}

TXNetFileItem& TXNetFileCollection::AddFile(const std::string& url, const std::string& fileName,
                                            const TStrings& fields) {
    // The first matching item is returned unchanged, so flags it already carries, such as Done or
    // MayReplace, stay as they were.
    for (const auto& item : FItems)
        if (item->SameRequest(url, fileName, fields))
            return *item;
    auto item = std::make_unique<TXNetFileItem>();
    item->URL = url;
    item->FileName = fileName;
    item->Fields.AddStrings(fields);
    // POST or GET is decided only by whether any field lines were given.
    item->PostFields = fields.Count() > 0;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

bool IsSecureUrl(const std::string& url) {
    static constexpr std::string_view Scheme = "https://";
    if (url.size() <= Scheme.size())
        return false;
    for (size_t i = 0; i < Scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != Scheme[i])
            return false;
    return true;
}

namespace {

bool IsRefusedNameChar(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsEdgeChar(char c) {
    return c == '.' || c == ' ';
}

// The longest prefix of text of at most limit bytes that ends at a UTF-8
// character boundary.
std::string CutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // text[end] is the first byte that would be cut off; stepping back over continuation bytes
    // (10xxxxxx) moves the cut to the start of that character, and a byte that starts a character
    // leaves the cut at limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string SafeDownloadName(const std::string& suggested) {
    // Only the part after the last slash or backslash is kept, so "a/../b.txt" gives "b.txt" and
    // "C:\x\y.zip" gives "y.zip".
    const size_t separator = suggested.find_last_of("/\\");
    std::string name;
    for (char c : suggested.substr(separator == std::string::npos ? 0 : separator + 1))
        if (!IsRefusedNameChar(static_cast<unsigned char>(c)))
            name += c;
    // Leading dots would hide the file (or climb with ".."); trailing dots
    // and blanks are lost by other systems.
    const size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && IsEdgeChar(name.back()))
        name.pop_back();
    // Example: a 150-byte name ending in ".tar.gz" keeps ".gz" (3 bytes with its dot), and the
    // rest is cut to 117 bytes; an extension longer than 10 bytes, dot included, is not kept and
    // is cut with the rest.
    if (name.size() > XNetMaxFileNameBytes) {
        const size_t dot = name.rfind('.');
        const std::string extension =
            dot != std::string::npos && name.size() - dot <= 10 ? name.substr(dot) : std::string();
        name = CutUtf8(name, XNetMaxFileNameBytes - extension.size()) + extension;
        // The cut can expose a new trailing dot or blank, so the edge trim runs again.
        while (!name.empty() && IsEdgeChar(name.back()))
            name.pop_back();
    }
    return name.empty() ? std::string("download") : name;
}

std::string DownloadTargetFor(const std::string& suggested) {
    const std::string folder = GetSpecialFolder(TSpecialFolder::Downloads);
    // An unknown folder gives an empty path, not a bare file name.
    if (folder.empty())
        return {};
    return folder + SafeDownloadName(suggested);
}
