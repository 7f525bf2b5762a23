/*
 * Keeps a registry of keys and values in one text file. Every operation loads the whole file into
 * an ordered map keyed by case-folded path. Every change runs while holding an exclusive flock on
 * a side lock file, then writes a complete new file and renames it over the old one. TRegistry
 * remembers only whether a key is open, whether it is read-only, and its path, and reads reload
 * the file each time. Key paths are separated by backslashes and are relative to the open key
 * unless they start with a backslash; values are strings or 32-bit numbers.
 */
#include "Platform.Registry.h"

#include "Platform.Files.h"
#include "Platform.SpecialFolders.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limits keep one bad caller from bloating the file that every start reads.
constexpr size_t MaxKeyPath = 4096;
// A value name longer than this, or string data longer than MaxValueData, makes WriteValue raise
// before the file is touched.
constexpr size_t MaxValueName = 16383;
constexpr size_t MaxValueData = 1 << 20;

// Written as the first line of every save; LoadStore skips this line wherever it appears and does
// not require it.
constexpr const char* FileHeader = "TavrinRegistry\t1";

std::mutex GFileNameLock;
std::string GFileName; // empty: the default place

// One value: Type decides whether Text or Number holds the data, and the other field keeps its
// default.
struct TRegEntry {
    std::string Name;
    TRegDataType Type = TRegDataType::rdUnknown;
    std::string Text;
    uint32_t Number = 0;
};

struct TRegKeyRecord {
    std::string Path; // as created
    std::vector<TRegEntry> Values;
};

// Keyed by the folded path, so lookups ignore case and the order is stable.
using TRegStore = std::map<std::string, TRegKeyRecord>;

std::string Fold(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string NormalizeKey(const std::string& path) {
    std::string result;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        auto end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            if (!result.empty())
                result += '\\';
            result.append(path, start, end - start);
        }
        start = end + 1;
    }
    return result;
}

// True only for a strict descendant: with parent "a", "a\b" matches but "a" and "ab\c" do not.
// Under the empty root, every non-empty path matches.
bool IsUnder(const std::string& foldedPath, const std::string& foldedParent) {
    if (foldedParent.empty())
        return !foldedPath.empty();
    return foldedPath.size() > foldedParent.size() + 1 &&
           foldedPath.compare(0, foldedParent.size(), foldedParent) == 0 &&
           foldedPath[foldedParent.size()] == '\\';
}

// --- the text format -------------------------------------------------------

std::string Escape(const std::string& text) {
    // Percent-encodes '%', control bytes and DEL as %XX in upper-case hex, so a tab becomes %09
    // and no tab or newline ever appears inside a field. Bytes from 0x80 up pass unchanged.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses Escape and accepts either hex case. A '%' without two hex digits after it makes the
// whole field invalid, not just that byte.
std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Always gives at least one field, so reading fields[0] is safe: "K\tA" gives K and A, and an
// empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = line.find('\t', start);
        fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// Accepts only decimal digits that fill the whole text; a sign, a space or a value above
// 4294967295 fails.
std::optional<uint32_t> ParseDword(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// A value whose name matches without regard to case is replaced where it stands; otherwise the
// entry is appended, so values keep their first-written order.
void PutValue(TRegKeyRecord& key, TRegEntry entry) {
    const std::string folded = Fold(entry.Name);
    for (TRegEntry& existing : key.Values)
        if (Fold(existing.Name) == folded) {
            entry.Name = existing.Name; // the name keeps the case it was created with
            existing = std::move(entry);
            return;
        }
    key.Values.push_back(std::move(entry));
}

TRegKeyRecord& PutKey(TRegStore& store, const std::string& path) {
    // operator[] creates an empty record the first time a path is seen. The first spelling given
    // becomes the stored path, and later spellings that differ only in case leave it unchanged.
    TRegKeyRecord& record = store[Fold(path)];
    if (record.Path.empty())
        record.Path = path;
    return record;
}

// Reads one line into the store; false for a line that does not parse.
bool ReadLine(const std::string& line, TRegStore& store, TRegKeyRecord*& current) {
    const std::vector<std::string> fields = SplitTabs(line);
    // A key line needs exactly two fields, and a valid one becomes current for the value lines
    // that follow it.
    if (fields[0] == "K" && fields.size() == 2) {
        auto path = Unescape(fields[1]);
        if (!path)
            return false;
        current = &PutKey(store, NormalizeKey(*path));
        return true;
    }
    // A value line needs a current key and exactly three fields: S carries escaped text, D a
    // decimal number.
    if (current == nullptr || fields.size() != 3 || (fields[0] != "S" && fields[0] != "D"))
        return false;
    auto name = Unescape(fields[1]);
    if (!name)
        return false;
    TRegEntry entry{*name, TRegDataType::rdString, {}, 0};
    if (fields[0] == "S") {
        auto text = Unescape(fields[2]);
        if (!text)
            return false;
        entry.Text = std::move(*text);
    } else {
        auto number = ParseDword(fields[2]);
        if (!number)
            return false;
        entry.Type = TRegDataType::rdInteger;
        entry.Number = *number;
    }
    // A later line with the same name overwrites an earlier one, so duplicates in the file
    // collapse to the last.
    PutValue(*current, std::move(entry));
    return true;
}

TRegStore LoadStore(const std::string& fileName) {
    TRegStore store;
    // A missing or unreadable file gives empty text and so an empty store, which callers see as no
    // keys at all.
    std::ifstream in(fileName, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TRegKeyRecord* current = nullptr;
    std::string::size_type start = 0;
    // A last line without its line break may have been cut short: skip it.
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line == FileHeader)
            continue;
        // An unparsable value line is skipped on its own and leaves current as it was.
        if (!ReadLine(line, store, current) && !line.empty() && line[0] == 'K')
            current = nullptr; // values after an unreadable key line belong to no key we know
    }
    return store;
}

// Writes keys in map order, that is by folded path, each followed by its values in stored order.
// Every line ends with a newline, so LoadStore's rule about a cut-short last line never drops a
// complete save.
std::string FormatStore(const TRegStore& store) {
    std::string text = std::string(FileHeader) + '\n';
    for (const auto& [folded, key] : store) {
        text += "K\t" + Escape(key.Path) + '\n';
        for (const TRegEntry& value : key.Values) {
            if (value.Type == TRegDataType::rdInteger)
                text += "D\t" + Escape(value.Name) + '\t' + std::to_string(value.Number) + '\n';
            else
                text += "S\t" + Escape(value.Name) + '\t' + Escape(value.Text) + '\n';
        }
    }
    return text;
}

// Loops because write may take fewer bytes than asked for. A zero-byte write, or a failure other
// than EINTR, stops the loop with false.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the rename itself becomes durable
        ::close(fd);
    }
}

// Replaces the file by a complete new one: readers see the old or the new
// file, never a half-written one, also after a crash.
bool SaveStore(const std::string& fileName, const TRegStore& store) {
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively. The
    // temporary file is beside the target, so the rename stays within one file system.
    std::string temp = fileName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Permissions are narrowed to owner read and write before fsync, so the file that appears
    // under the real name is private to the user.
    const bool written = WriteAll(fd, FormatStore(store)) && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         ::fsync(fd) == 0;
    // close can report a write error, so its result counts as well.
    const bool closed = ::close(fd) == 0;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!written || !closed || ::rename(temp.c_str(), fileName.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(ExtractFilePath(fileName));
    return true;
}

// Creates the parent folders with ForceDirectories, but the file's own folder with mkdir and
// owner-only bits. A mkdir that fails because another process made the folder first still succeeds
// when the folder then exists. A fileName with no folder part fails.
bool EnsureFolder(const std::string& fileName) {
    const std::string folder = ExtractFilePath(fileName);
    if (folder.empty() || DirectoryExists(folder))
        return !folder.empty();
    const std::string parent = ExtractFilePath(ExcludeTrailingPathDelimiter(folder));
    if (!parent.empty() && !ForceDirectories(parent))
        return false;
    // Our own folder is private to the user.
    return ::mkdir(ExcludeTrailingPathDelimiter(folder).c_str(), S_IRWXU) == 0 ||
           DirectoryExists(folder);
}

// An exclusive lock over the load-change-save of one change.
class TStoreLock {
public:
    explicit TStoreLock(const std::string& fileName) {
        if (!EnsureFolder(fileName))
            return;
        // A separate lock file is locked rather than the data file, because SaveStore replaces the
        // data file by rename, and a lock on the old file would not cover its replacement.
        FHandle =
            ::open((fileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (FHandle < 0)
            return;
        int rc;
        // flock waits until no other process holds the lock; an interruption by a signal is
        // retried.
        do
            rc = ::flock(FHandle, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        // On failure the descriptor is dropped, so Held() reports false and ChangeStore writes
        // nothing.
        if (rc != 0) {
            ::close(FHandle);
            FHandle = -1;
        }
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    ~TStoreLock() {
        if (FHandle >= 0)
            ::close(FHandle); // closing drops the lock
    }
    [[nodiscard]] bool Held() const { return FHandle >= 0; }

private:
    int FHandle = -1;
};

// Runs change on the freshly loaded store and saves it when change asks to.
template <class F> bool ChangeStore(F&& change) {
    const std::string fileName = RegistryFileName();
    if (fileName.empty())
        return false;
    TStoreLock lock(fileName);
    if (!lock.Held())
        return false;
    // The load happens only after the lock is held, so two writers cannot both change the same old
    // contents and lose one of the changes.
    TRegStore store = LoadStore(fileName);
    // A change that answers false leaves the file unwritten and makes the whole call false.
    if (!change(store))
        return false;
    return SaveStore(fileName, store);
}

// A key exists when it has its own record or when any descendant has one, so keys made only as
// parents of a deeper path still count.
bool KeyExistsIn(const TRegStore& store, const std::string& path) {
    if (path.empty())
        return true; // the root always exists
    const std::string folded = Fold(path);
    if (store.count(folded))
        return true;
    return std::any_of(store.begin(), store.end(),
                       [&](const auto& item) { return IsUnder(item.first, folded); });
}

// Only the key's own record is searched; a parent-only key has no record and so no values.
const TRegEntry* FindValue(const TRegStore& store, const std::string& path,
                           const std::string& name) {
    const auto key = store.find(Fold(path));
    if (key == store.end())
        return nullptr;
    const std::string folded = Fold(name);
    for (const TRegEntry& value : key->second.Values)
        if (Fold(value.Name) == folded)
            return &value;
    return nullptr;
}

// Adds a record for each prefix that ends before a backslash, and one for the full path: "A\B\C"
// adds "A", "A\B" and "A\B\C". Starting each search at end + 1 moves past the separator just
// found.
void AddKeyWithParents(TRegStore& store, const std::string& path) {
    std::string::size_type end = 0;
    while (end != std::string::npos) {
        end = path.find('\\', end + 1);
        PutKey(store, path.substr(0, end));
    }
}

[[noreturn]] void RaiseGetFailed(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void RaiseSetFailed(const std::string& name) {
    throw ERegistryException("Failed to set data for '" + name + "'");
}

} // namespace

// A name set by SetRegistryFileName wins. Otherwise the file sits in the user's application-data
// folder, or the name is empty when that folder is unknown; then every load is empty and every
// change fails.
std::string RegistryFileName() {
    {
        std::lock_guard guard(GFileNameLock);
        if (!GFileName.empty())
            return GFileName;
    }
    const std::string config = GetSpecialFolder(TSpecialFolder::AppData);
    return config.empty() ? std::string() : config + "tavrin/registry.ini";
}

void SetRegistryFileName(const std::string& fileName) {
    std::lock_guard guard(GFileNameLock);
    GFileName = fileName;
}

// With no key open, or with a key that starts with a backslash, the path starts at the root;
// otherwise it is joined to the open path. With "Software" open, "Sub\X" gives "Software\Sub\X"
// and "\Other" gives "Other".
std::string TRegistry::AbsoluteKey(const std::string& key) const {
    if (!FOpen || (!key.empty() && key.front() == '\\'))
        return NormalizeKey(key);
    return NormalizeKey(FCurrentPath + '\\' + key);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::string path = AbsoluteKey(key);
    if (path.size() > MaxKeyPath)
        return false;
    // Existence is checked without the lock. Only creation goes through ChangeStore, and
    // AddKeyWithParents does no harm if another process created the key in the meantime.
    bool found = KeyExistsIn(LoadStore(RegistryFileName()), path);
    if (!found && canCreate)
        found = ChangeStore([&](TRegStore& store) {
            AddKeyWithParents(store, path);
            return true;
        });
    if (!found)
        return false;
    // Opening replaces any key opened before and clears read-only. The path is kept normalized, in
    // the caller's case.
    FOpen = true;
    FReadOnly = false;
    FCurrentPath = path;
    return true;
}

// Never creates a key. While a read-only key is open, this object refuses writes and the deletion
// of any key.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    const std::string path = AbsoluteKey(key);
    if (!KeyExistsIn(LoadStore(RegistryFileName()), path))
        return false;
    FOpen = true;
    FReadOnly = true;
    FCurrentPath = path;
    return true;
}

// Afterwards, relative keys resolve from the root, and reading values gives empty results or
// raises.
void TRegistry::CloseKey() {
    FOpen = false;
    FReadOnly = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const std::string& key) const {
    return KeyExistsIn(LoadStore(RegistryFileName()), AbsoluteKey(key));
}

bool TRegistry::ValueExists(const std::string& name) const {
    return GetDataType(name) != TRegDataType::rdUnknown;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    if (!FOpen)
        return TRegDataType::rdUnknown;
    const TRegStore store = LoadStore(RegistryFileName());
    const TRegEntry* value = FindValue(store, FCurrentPath, name);
    return value ? value->Type : TRegDataType::rdUnknown;
}

// A closed key or a missing value reads as empty, but a value of the other type raises.
std::string TRegistry::ReadString(const std::string& name) const {
    if (!FOpen)
        return {};
    const TRegStore store = LoadStore(RegistryFileName());
    const TRegEntry* value = FindValue(store, FCurrentPath, name);
    if (value == nullptr)
        return {};
    if (value->Type != TRegDataType::rdString)
        RaiseGetFailed(name);
    return value->Text;
}

// Unlike ReadString, a closed key or a missing value raises. The stored unsigned number converts
// back to int32_t, so 4294967295 reads as -1.
int32_t TRegistry::ReadInteger(const std::string& name) const {
    if (!FOpen)
        RaiseGetFailed(name);
    const TRegStore store = LoadStore(RegistryFileName());
    const TRegEntry* value = FindValue(store, FCurrentPath, name);
    if (value == nullptr || value->Type != TRegDataType::rdInteger)
        RaiseGetFailed(name);
    return static_cast<int32_t>(value->Number);
}

void TRegistry::WriteValue(const std::string& name, TRegDataType type, const std::string& text,
                           uint32_t number) {
    // Refuses before touching the file when nothing writable is open or a size limit is exceeded.
    if (!FOpen || FReadOnly || name.size() > MaxValueName || text.size() > MaxValueData)
        RaiseSetFailed(name);
    const bool saved = ChangeStore([&](TRegStore& store) {
        // A key deleted since it was opened is not brought back by a write.
        if (!KeyExistsIn(store, FCurrentPath))
            return false;
        // PutKey finds the existing record here, because the check above has confirmed the key is
        // still present.
        PutValue(PutKey(store, FCurrentPath), TRegEntry{name, type, text, number});
        return true;
    });
    if (!saved)
        RaiseSetFailed(name);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(name, TRegDataType::rdString, value, 0);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    // Stored as its bit pattern, so -1 is saved as 4294967295.
    WriteValue(name, TRegDataType::rdInteger, {}, static_cast<uint32_t>(value));
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!FOpen || FReadOnly)
        return false;
    return ChangeStore([&](TRegStore& store) {
        const auto key = store.find(Fold(FCurrentPath));
        if (key == store.end())
            return false;
        auto& values = key->second.Values;
        const std::string folded = Fold(name);
        const auto old = values.size();
        std::erase_if(values, [&](const TRegEntry& v) { return Fold(v.Name) == folded; });
        // When nothing was removed, the change answers false, so nothing is saved and the call
        // returns false.
        return values.size() != old;
    });
}

// Removes the key and every descendant in one save, including parent-only keys that have no record
// of their own. The empty root path cannot be deleted.
bool TRegistry::DeleteKey(const std::string& key) {
    const std::string path = AbsoluteKey(key);
    if (path.empty() || (FOpen && FReadOnly))
        return false;
    const std::string folded = Fold(path);
    return ChangeStore([&](TRegStore& store) {
        const auto erased = std::erase_if(store, [&](const auto& item) {
            return item.first == folded || IsUnder(item.first, folded);
        });
        return erased > 0;
    });
}

// Names come back in stored order and with the case they were created with.
std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (!FOpen)
        return names;
    const TRegStore store = LoadStore(RegistryFileName());
    const auto key = store.find(Fold(FCurrentPath));
    if (key != store.end())
        for (const TRegEntry& value : key->second.Values)
            names.push_back(value.Name);
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    if (!FOpen)
        return names;
    const TRegStore store = LoadStore(RegistryFileName());
    const std::string parent = Fold(FCurrentPath);
    // skip is where a child's name starts: with "A" open it is 2, so "a\b\c" gives the child "b";
    // at the root it is 0.
    const size_t skip = parent.empty() ? 0 : parent.size() + 1;
    // Deeper keys name their parents too; the map folds them into one child.
    std::map<std::string, std::string> children;
    for (const auto& [folded, record] : store) {
        if (!IsUnder(folded, parent))
            continue;
        const auto end = folded.find('\\', skip);
        const auto length = (end == std::string::npos ? folded.size() : end) - skip;
        // Folding keeps lengths, so one offset and length cut both the folded and the original
        // path. emplace keeps the spelling from the first record in folded order, and the result
        // comes out sorted by folded name.
        children.emplace(folded.substr(skip, length), record.Path.substr(skip, length));
    }
    for (auto& [folded, name] : children)
        names.push_back(std::move(name));
    return names;
}
