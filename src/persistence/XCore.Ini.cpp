#include "XCore.Ini.h"

#include "Platform.Collections.h"
#include "Platform.Files.h"
#include "Platform.MemoryStreams.h"
#include "Platform.StringList.h"
#include "XCore.ComponentText.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XCore.Errors.h"
#include "XCore.ObjectXml.h"
#include "XCore.Registry.h"
#include "XCore.Streams.h"
#include "XCore.ZLib.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// --- Reading the three forms -------------------------------------------------

constexpr std::string_view SComponentTextMark = "objec";
constexpr std::string_view SXmlMark = "<?xml";
constexpr std::string_view SUtf8BomXmlMark = "\xEF\xBB\xBF<?";

// Refuses settings text longer than the cap (44 in the record).
void CheckSettingsSize(int64_t size) {
    if (size > XIniMaxSettingsSize) {
        SetError(XErrorRead, 0, "The settings data is too large");
        throw EZDecompressionError("The settings data is too large");
    }
}

// The stream's bytes from its position to its end.
[[nodiscard]] std::string ReadRaw(TStream& stream, int64_t start) {
    const int64_t size = stream.GetSize() - start;
    CheckSettingsSize(size);
    std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    stream.SetPosition(start);
    for (size_t done = 0; done < bytes.size();) {
        const auto count =
            static_cast<int32_t>(std::min<size_t>(bytes.size() - done, size_t{1} << 30));
        stream.ReadBuffer(bytes.data() + done, count);
        done += static_cast<size_t>(count);
    }
    return bytes;
}

// Hands the settings bytes the stream holds to apply, in a buffer that the
// parser may change: the bytes as they are when they start like component
// text or an XML document, otherwise what they decompress to (a failure
// records 44 and raises here).
template <class F> void WithSettingsBytes(TStream& stream, F&& apply) {
    const int64_t start = stream.GetPosition();
    char head[5] = {};
    const int32_t got = stream.Read(head, sizeof head);
    stream.SetPosition(start);
    const std::string_view mark(head, static_cast<size_t>(std::max(got, 0)));
    if (mark == SComponentTextMark || mark == SXmlMark || mark == SUtf8BomXmlMark) {
        std::string bytes = ReadRaw(stream, start);
        apply(bytes.data(), bytes.size());
        return;
    }
    const int64_t size = stream.GetSize() - start;
    // No data is no zlib stream either (the transfer would take an empty
    // range as nothing to do).
    if (size <= 0) {
        SetError(XErrorRead, 0, "No settings data");
        throw EZDecompressionError("No settings data");
    }
    TMemoryStream text;
    // One byte more than the cap may take: text that reaches it is too long.
    TXWriteLimit limited(text, XIniMaxSettingsSize + 1);
    if (!ReadRange(stream, start, size, true, limited)) {
        if (limited.Exceeded())
            CheckSettingsSize(XIniMaxSettingsSize + 1);
        throw EZDecompressionError("The settings data cannot be decompressed");
    }
    CheckSettingsSize(text.Size());
    apply(static_cast<char*>(text.Memory()), static_cast<size_t>(text.Size()));
}

void ApplySettingsText(TObject* settings, char* data, size_t size) {
    if (size > 0 && data[0] == 'o') {
        ReadComponentText(settings, std::string_view(data, size));
        return;
    }
    if (size == 0)
        throw EXObjectXmlError("The settings data is empty");
    XMLBufferToObject(settings, data, size);
}

// --- Saving to a file ---------------------------------------------------------

[[nodiscard]] bool NameTaken(const std::string& path) {
    return FileExists(path) || DirectoryExists(path);
}

// The permission bits the new settings file gets: those of the file it
// replaces, with the owner's write bit (its read-only attribute is
// cleared, as saving over a read-only file does); none when there is no
// file to replace, and the new file keeps what it was created with.
[[nodiscard]] std::optional<uint32_t> KeptPermissions(const std::string& fileName) {
    constexpr uint32_t OwnerWrite = 0200;
    const std::optional<uint32_t> old = FilePermissions(fileName);
    if (!old)
        return std::nullopt;
    return *old | OwnerWrite;
}

// Writes the settings into the new temporary file, gives it the kept
// permission bits and forces it out to the disk; true when all of it
// succeeded.
[[nodiscard]] bool WriteFlushed(TXCustomIni& settings, TNewFileStream& file,
                                const std::optional<uint32_t>& permissions, bool compress) {
    return settings.SaveToStream(file, compress) &&
           (!permissions || file.SetPermissions(*permissions)) && FlushFileBuffers(file);
}

// Puts temp in place of fileName in one step: rename(2) replaces an
// existing file atomically, so at every moment either the old settings or
// the complete new ones are on the disk under fileName.
[[nodiscard]] bool ReplaceFile(const std::string& temp, const std::string& fileName) {
    // Saving over a read-only settings file succeeds: its attribute is
    // cleared first and set again if the rename fails, so a failed save
    // leaves the file as it was.
    const bool wasReadOnly = FileIsReadOnly(fileName);
    if (wasReadOnly && !FileSetReadOnly(fileName, false))
        return false;
    if (!RenameFile(temp, fileName)) {
        if (wasReadOnly)
            (void)FileSetReadOnly(fileName, true);
        return false;
    }
    // Makes the rename itself durable; the settings are in place either way.
    (void)FlushDirectory(ExtractFilePath(fileName));
    return true;
}

// Removes the file the failed save created (always ours: it was created
// new, without following links).
void RemoveIfPresent(const std::string& path) noexcept {
    try {
        if (!path.empty())
            (void)DeleteFile(path);
    } catch (...) {
        // nothing more can be done
    }
}

// Removes what crashed saves of fileName left behind: files and links (the
// link itself) of its temporary naming pattern in its folder. Folders, and
// every other name, stay. The settings file itself may have a name of the
// pattern (it ends in ".tmp") and stays too.
void RemoveLeftoverTempFiles(const std::string& fileName) noexcept {
    namespace fs = std::filesystem;
    const std::string folder = ExtractFilePath(fileName);
    const std::string settingsName = ExtractFileName(fileName);
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        try {
            const std::string name = it->path().filename().string();
            if (name == settingsName || !IsTempNameOf(settingsName, name))
                continue;
            std::error_code statusError;
            const fs::file_type type = it->symlink_status(statusError).type();
            if (!statusError && (type == fs::file_type::regular || type == fs::file_type::symlink))
                (void)DeleteFile(folder + name);
        } catch (...) {
            // one leftover more or less
        }
    }
}

// --- Registry -------------------------------------------------------------------

[[nodiscard]] std::string KeyPath(std::string key) {
    if (key.empty() || key.back() != '\\')
        key += '\\';
    return key;
}

void SaveObjectToRegistry(const TObject* object, const std::string& key);

// A collection's key is emptied first, so that no item of an earlier, longer
// save survives; then its own properties and one subkey per item.
void SaveChildToRegistry(const TObject* child, const std::string& key) {
    const auto* collection = dynamic_cast<const TCollection*>(child);
    if (collection == nullptr) {
        SaveObjectToRegistry(child, key);
        return;
    }
    TXRegistry registry;
    (void)registry.DeleteKey(key); // a missing key is no failure
    SaveObjectToRegistry(child, key);
    for (int i = 0; i < collection->Count(); ++i)
        SaveObjectToRegistry(collection->Items(i), key + "Item" + std::to_string(i) + '\\');
}

void SavePropertyToRegistry(TXRegistry& registry, const TObject* object, const TPropInfo* prop,
                            const std::string& key) {
    if (!IsStoredProp(object, prop))
        return;
    if (prop->Kind == TTypeKind::tkClass) {
        const TObject* child = GetObjectProp(object, prop);
        // A string list keeps its lines as one value (it has no properties
        // that could hold them).
        if (const auto* strings = dynamic_cast<const TStrings*>(child))
            registry.WriteString(prop->Name, strings->Text());
        else if (child != nullptr)
            SaveChildToRegistry(child, key + prop->Name + '\\');
        return;
    }
    std::string text;
    if (PropertyToText(object, prop, text))
        registry.WriteString(prop->Name, text);
}

void SaveObjectToRegistry(const TObject* object, const std::string& key) {
    TXRegistry registry;
    if (!registry.OpenKey(key, true))
        throw ERegistryException("Cannot open the registry key " + key);
    for (const TPropInfo* prop : GetPropList(object)) {
        try {
            SavePropertyToRegistry(registry, object, prop, key);
        } catch (const std::exception&) {
            // one value
        }
    }
}

// The registry lists subkeys alphabetically, which puts Item10 before Item2;
// items go back in the order of their numbers.
void OrderItemKeys(std::vector<std::string>& names) {
    const auto number = [](const std::string& name) -> int64_t {
        constexpr std::string_view prefix = "Item";
        int64_t value = std::numeric_limits<int64_t>::max();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            const char* end = name.data() + name.size();
            const auto result = std::from_chars(name.data() + prefix.size(), end, value);
            if (result.ec != std::errc() || result.ptr != end)
                value = std::numeric_limits<int64_t>::max();
        }
        return value;
    };
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return number(a) < number(b);
    });
}

void LoadValueFromRegistry(const TXRegistry& registry, TObject* object, const std::string& name) {
    const std::string text = registry.GetDataType(name) == TRegDataType::rdInteger
                                 ? std::to_string(static_cast<uint32_t>(registry.ReadInteger(name)))
                                 : registry.ReadString(name);
    TObject* target = object;
    std::string propName = name;
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        // "Component:Property" addresses an owned component's property.
        const auto* component = dynamic_cast<const TComponent*>(object);
        target = component ? component->FindComponent(name.substr(0, colon)) : nullptr;
        propName = name.substr(colon + 1);
    }
    if (target == nullptr)
        return;
    if (const TPropInfo* prop = GetPropInfo(target, propName))
        SetPropertyFromText(target, prop, text);
}

bool LoadObjectFromRegistry(TObject* object, const std::string& key);

// Each subkey is one item, in item order; the collection's earlier items go,
// as a load replaces what it finds.
void LoadItemsFromRegistry(TCollection* collection, const std::string& key,
                           std::vector<std::string> names) {
    OrderItemKeys(names);
    collection->BeginUpdate();
    try {
        collection->Clear();
        for (const std::string& name : names)
            (void)LoadObjectFromRegistry(collection->Add(), key + name + '\\');
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

bool LoadObjectFromRegistry(TObject* object, const std::string& key) {
    TXRegistry registry;
    if (!registry.OpenKeyReadOnly(key))
        return false;
    for (const std::string& name : registry.GetValueNames()) {
        try {
            LoadValueFromRegistry(registry, object, name);
        } catch (const std::exception&) {
            // one value
        }
    }
    const std::vector<std::string> subkeys = registry.GetKeyNames();
    if (auto* collection = dynamic_cast<TCollection*>(object)) {
        LoadItemsFromRegistry(collection, key, subkeys);
        return true;
    }
    for (const std::string& name : subkeys) {
        try {
            const TPropInfo* prop = GetPropInfo(object, name);
            if (prop != nullptr && prop->Kind == TTypeKind::tkClass)
                if (TObject* child = GetObjectProp(object, prop))
                    (void)LoadObjectFromRegistry(child, key + name + '\\');
        } catch (const std::exception&) {
            // one object
        }
    }
    return true;
}

} // namespace

// --- TXCustomIni -------------------------------------------------------------------

void TXCustomIni::BeginUpdate() {
    ++FUpdateCount;
}

void TXCustomIni::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TXCustomIni::Changed() {
    const auto notification = XNotification(std::make_unique<TXChangedAspect>(), this);
    Notify(notification.Get());
}

void TXCustomIni::CallAfterLoad() noexcept {
    try {
        AfterLoad();
    } catch (...) {
        // the hook's own failures do not change the load's outcome
    }
}

bool TXCustomIni::LoadFromStream(TStream& stream) {
    bool applied = false;
    try {
        WithSettingsBytes(stream,
                          [this](char* data, size_t size) { ApplySettingsText(this, data, size); });
        applied = true;
    } catch (const std::exception&) {
        applied = false;
    }
    CallAfterLoad();
    return applied;
}

bool TXCustomIni::SaveToStream(TStream& stream, bool compress) {
    try {
        BeforeSave();
    } catch (const std::exception&) {
        return false;
    }
    // The whole document is built in memory before the first byte goes out;
    // then it travels to the stream in blocks, through the compressor when
    // asked, without a copy of the whole text.
    bool written = false;
    std::string message;
    try {
        if (compress) {
            TXZCompressionStream compressor(stream, XZLevelDefault);
            try {
                WriteObjectXML(this, compressor, true);
                compressor.Finish();
            } catch (...) {
                compressor.Abandon();
                throw;
            }
        } else {
            WriteObjectXML(this, stream, true);
        }
        written = true;
    } catch (const std::exception& e) {
        message = e.what();
    }
    return ReportResult(written, XErrorWrite, 0, false, message);
}

bool TXCustomIni::LoadFromFile(const std::string& fileName) {
    std::unique_ptr<TFileStream> stream;
    try {
        if (FileExists(fileName))
            stream = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception&) {
        stream.reset();
    }
    if (!stream) {
        CallAfterLoad();
        return false;
    }
    try {
        return LoadFromStream(*stream);
    } catch (const std::exception&) {
        return false;
    }
}

bool TXCustomIni::SaveToFile(const std::string& fileName, bool compress) {
    std::string temp;
    bool saved = false;
    try {
        const std::optional<uint32_t> permissions = KeptPermissions(fileName);
        std::unique_ptr<TNewFileStream> file = CreateUniqueTempFile(fileName, temp);
        if (!file)
            return false;
        const bool written = WriteFlushed(*this, *file, permissions, compress);
        file.reset(); // closed before it is renamed
        // A settings file named *.tmp that does not exist yet has no old
        // content to protect: it is written directly.
        saved = written && (temp == fileName || ReplaceFile(temp, fileName));
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        RemoveIfPresent(temp);
        return false;
    }
    RemoveLeftoverTempFiles(fileName);
    return true;
}

bool TXCustomIni::SaveToRegistry(const std::string& key) {
    try {
        BeforeSave();
        SaveObjectToRegistry(this, KeyPath(key));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TXCustomIni::LoadFromRegistry(const std::string& key) {
    bool loaded = false;
    try {
        loaded = LoadObjectFromRegistry(this, KeyPath(key));
    } catch (const std::exception&) {
        loaded = false;
    }
    CallAfterLoad();
    return loaded;
}

// --- TXIni ---------------------------------------------------------------------------

void TXIni::SetDefaults() {
    FLgID = XIniDefaultLgID;
}

// --- Helpers ---------------------------------------------------------------------------

namespace {

constexpr int32_t MaxTempNumber = 2147483646;

[[nodiscard]] std::string BaseName(const std::string& name) {
    return name.substr(0, name.size() - ExtractFileExt(name).size());
}

// The n-th temporary name of fileName (0: base.tmp, then base1.tmp, ...).
[[nodiscard]] std::string TempCandidate(const std::string& folder, const std::string& base,
                                        int32_t n) {
    return folder + base + (n == 0 ? std::string() : std::to_string(n)) + ".tmp";
}

void MakeFolderOf(const std::string& folder) {
    if (!folder.empty() && !DirectoryExists(folder))
        (void)ForceDirectories(folder); // a failure shows when the file is created
}

} // namespace

std::string UniqueTempFileName(const std::string& fileName) {
    const std::string folder = ExtractFilePath(fileName);
    const std::string base = BaseName(ExtractFileName(fileName));
    MakeFolderOf(folder);
    for (int32_t n = 0; n <= MaxTempNumber; ++n)
        if (const std::string candidate = TempCandidate(folder, base, n); !NameTaken(candidate))
            return candidate;
    return {};
}

std::unique_ptr<TNewFileStream> CreateUniqueTempFile(const std::string& fileName, std::string& path,
                                                     uint32_t permissions) {
    path.clear();
    const std::string folder = ExtractFilePath(fileName);
    const std::string base = BaseName(ExtractFileName(fileName));
    MakeFolderOf(folder);
    for (int32_t n = 0; n <= MaxTempNumber; ++n) {
        const std::string candidate = TempCandidate(folder, base, n);
        try {
            auto file = std::make_unique<TNewFileStream>(candidate, permissions);
            path = candidate;
            return file;
        } catch (const EFCreateError& e) {
            // Something holds the name (a link too, dangling or not): the
            // next one. Any other refusal would meet every name alike.
            if (e.ErrorCode() != EEXIST)
                return nullptr;
        }
    }
    return nullptr;
}

bool IsTempNameOf(const std::string& settingsName, const std::string& name) {
    const std::string base = BaseName(settingsName);
    constexpr std::string_view Ext = ".tmp";
    if (name.size() < base.size() + Ext.size() || name.compare(0, base.size(), base) != 0 ||
        name.compare(name.size() - Ext.size(), Ext.size(), Ext) != 0)
        return false;
    const std::string_view digits(name.data() + base.size(),
                                  name.size() - base.size() - Ext.size());
    if (digits.empty())
        return true;
    if (digits.front() == '0')
        return false;
    int64_t number = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size() && number >= 1 &&
           number <= MaxTempNumber;
}
