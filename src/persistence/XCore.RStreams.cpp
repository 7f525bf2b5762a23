/*
 * Implements a record stream, which sits at a base offset inside a stream or file. It holds an
 * identity header and then a chain of link records, closed by an end record. Each link points past
 * one object to the next chain record. An object is either a group with its stored data, or a
 * header with a table of resources followed by their stored bytes. TXRStream owns the attachment,
 * the tags derived from the tag base, the identity header and the I/O relative to the base.
 * TXQStream reads the chain into a directory of groups and headers, appends groups and headers,
 * reads resources back and compacts into another stream. Each public operation runs through
 * RunOperation, which clears the error record, records an exception's code and can raise EXError.
 * Appending needs a known group before BeginHeader, then up to count AddResource calls, then
 * EndHeader. Each append writes an end record where the chain will grow and writes the link last,
 * so the chain ends cleanly at every step.
 */
#include "XCore.RStreams.h"

#include "Platform.CodePage.h"
#include "Platform.Files.h"
#include "XCore.Errors.h"
#include "XCore.Streams.h"
#include "XCore.ZLib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A failure inside an operation, with the code it records; caught at the
// operation's edge.
class EXRFailure : public Exception {
public:
    // Carries its own error code, so a check that fails deep inside a helper is recorded with its
    // specific code instead of the operation's generic one.
    EXRFailure(int32_t code, const std::string& message) : Exception(message), FCode(code) {}
    [[nodiscard]] int32_t Code() const noexcept { return FCode; }

private:
    int32_t FCode;
};

// Failing checks in the helpers raise through here; RunOperation or ReadDirectory catches the
// EXRFailure and records its code and message.
[[noreturn]] void Fail(int32_t code, const std::string& message) {
    throw EXRFailure(code, message);
}

// Runs one operation at its edge: the record starts clear, an exception is
// caught and recorded (its own code, else code), and a failure keeps the
// first code recorded. With raise, a failure raises EXError with it.
template <class F> bool RunOperation(int32_t code, bool raise, F&& body) {
    // The record starts clear, so a code left by an earlier operation is never reported for this
    // one. Because SetErrorOnce keeps the first code, a specific code from the body wins over the
    // generic code added when the body fails.
    ClearError();
    bool ok = false;
    try {
        ok = body();
    } catch (const EXRFailure& e) {
        SetErrorOnce(e.Code(), 0, e.what());
    } catch (const EXError& e) {
        // An EXError thrown inside, such as one from a nested operation with raise set, keeps its
        // own code.
        SetErrorOnce(e.Code());
    } catch (const std::exception& e) {
        SetErrorOnce(code, 0, e.what());
    } catch (...) {
        SetErrorOnce(code);
    }
    // A body that returns false has usually recorded its own code already, so the operation's code
    // is added only when nothing was recorded. The raise happens outside the try, so it reaches
    // the caller.
    if (!ok) {
        SetErrorOnce(code);
        if (raise)
            throw EXError(GetErrorCode());
    }
    return ok;
}

// CRC over the raw bytes of a fixed-size record as it is stored. Object prefixes and the identity
// header carry this value, so any changed byte of the record breaks the match.
template <class T> [[nodiscard]] uint32_t CrcOf(const T& record) {
    return Crc32(&record, sizeof(T));
}

// A link's CRC covers only its Next field, so a link can be checked without reading the object it
// skips.
[[nodiscard]] uint32_t LinkCrc(uint64_t next) {
    return Crc32(&next, sizeof next);
}

// Factory that makes a derived group or header object behind a base pointer; TXQStream's
// constructor hands TXRGroupList these instances for TXQ objects.
template <class T, class B> std::unique_ptr<B> MakeObject() {
    return std::make_unique<T>();
}

// a + b when the sum is a position (no overflow of int64).
[[nodiscard]] bool AddChecked(int64_t a, uint64_t b, int64_t& sum) noexcept {
    // Rejects a negative start and any b that would carry the sum past the int64 maximum. For
    // example, a = 10 and b = 5 give 15, while a = max - 3 and b = 4 fail. Sizes and targets read
    // from the stream are unsigned, and this is where they enter the signed position range.
    if (a < 0 || b > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - a))
        return false;
    sum = a + static_cast<int64_t>(b);
    return true;
}

// One section of an operation's progress; ended also when the operation
// fails.
class TXProgressSection {
public:
    TXProgressSection(IXProgress* progress, uint8_t percent) : FProgress(progress) {
        if (FProgress)
            FProgress->BeginSection(percent);
    }
    TXProgressSection(const TXProgressSection&) = delete;
    TXProgressSection& operator=(const TXProgressSection&) = delete;
    // The section ends on success and on an exception alike, so a failed compaction still leaves
    // the progress display balanced.
    ~TXProgressSection() {
        if (!FProgress)
            return;
        try {
            FProgress->EndSection();
        } catch (...) {
            // A failing display must not turn into a failed operation here.
        }
    }

private:
    IXProgress* FProgress;
};

// count bytes from source at from to dest at to, through a 64 KiB block.
void CopyBytes(TStream& source, int64_t from, TStream& dest, int64_t to, int64_t count) {
    // The buffer is only as large as the copy needs, so a short copy such as the identity header
    // allocates less than a block, and a count of 0 allocates and reads nothing.
    std::vector<char> block(static_cast<size_t>(std::min<int64_t>(count, XZBlockSize)));
    source.SetPosition(from);
    dest.SetPosition(to);
    for (int64_t left = count; left > 0;) {
        // Each step moves at most one block, which keeps the count within the int32 that
        // ReadBuffer and WriteBuffer take.
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, XZBlockSize));
        source.ReadBuffer(block.data(), n);
        dest.WriteBuffer(block.data(), n);
        left -= n;
    }
}

// Readers and writers both deny other writers, so the file cannot be changed elsewhere while its
// chain is walked or extended.
constexpr uint32_t FileModeReadOnly = fmOpenRead | fmShareDenyWrite;
constexpr uint32_t FileModeReadWrite = fmOpenReadWrite | fmShareDenyWrite;

// How a record stream opens its file for the given flags.
uint32_t FileModeFor(uint8_t flags, const std::string& fileName, int64_t base) {
    // At base 0 a create makes a fresh, empty file; at a later base it opens the file read-write
    // instead of creating it.
    if (flags & XROpenCreate)
        // Inside a larger file the bytes before the base must survive.
        return base == 0 ? static_cast<uint32_t>(fmCreate) : FileModeReadWrite;
    // Modify creates the file only when it is missing. An existing file is opened read-write, and
    // WantsNewHeader then decides by its length whether a new header is written.
    if (flags & XROpenModify)
        return FileExists(fileName) ? FileModeReadWrite : static_cast<uint32_t>(fmCreate);
    // Plain write opens the file read-write without creating it; with none of these flags the file
    // is opened read-only.
    if (flags & XROpenWrite)
        return FileModeReadWrite;
    return FileModeReadOnly;
}

} // namespace

// --- Names -----------------------------------------------------------------------

TXRShortName XRShortName(const std::string& name) {
    // Converts to the ANSI code page and cuts at XRNameLength bytes, so two names that agree in
    // their first XRNameLength ANSI bytes become the same short name. The zero-initialised result
    // leaves unused characters at zero.
    TXRShortName result{};
    const std::string ansi = Utf8ToAnsi(name);
    const size_t length = std::min<size_t>(ansi.size(), XRNameLength);
    result.Length = static_cast<uint8_t>(length);
    std::memcpy(result.Chars, ansi.data(), length);
    return result;
}

std::string XRNameText(const TXRShortName& name) {
    // Length comes from stream data and may exceed the array, so it is clamped before any bytes
    // are taken.
    const size_t length = std::min<size_t>(name.Length, XRNameLength);
    return AnsiToUtf8(std::string_view(name.Chars, length));
}

bool XRSameName(const TXRShortName& a, const TXRShortName& b) {
    // Compares the stored ANSI bytes exactly, so names that differ only in case are different
    // groups.
    if (a.Length != b.Length)
        return false;
    const size_t length = std::min<size_t>(a.Length, XRNameLength);
    return std::memcmp(a.Chars, b.Chars, length) == 0;
}

// --- TXRHeaderObject ---------------------------------------------------------------

bool TXRHeaderObject::ResourceOffset(int32_t index, int64_t& offset) const noexcept {
    // The index may equal ResourceCount, which gives the end of the object. Offsets are measured
    // from the header object's start: past its fixed part and table, plus the stored size of each
    // earlier resource. Take H as XRHeaderObjectSize and two resources of 100 and 50 stored bytes:
    // index 0 lies at H plus the table, index 1 lies 100 bytes further, and index 2, the object's
    // size, lies 150 bytes further.
    if (index < 0 || index > ResourceCount())
        return false;
    int64_t position = XRHeaderObjectSize + static_cast<int64_t>(FTable.size()) * 16;
    for (int32_t i = 0; i < index; ++i)
        if (!AddChecked(position, FTable[static_cast<size_t>(i)].StoredSize, position))
            return false;
    offset = position;
    return true;
}

bool TXRHeaderObject::ObjectSize(int64_t& size) const noexcept {
    // The object's size is the offset just past the last resource, so it covers prefix, record,
    // table and every stored resource.
    return ResourceOffset(ResourceCount(), size);
}

uint32_t TXRHeaderObject::TableCrc() const noexcept {
    // Computed over the table's raw entries. DoBeginHeader stores it for the zeroed table,
    // DoEndHeader stores it for the filled one, and ReadHeaderObject compares it with the stored
    // value.
    return Crc32(FTable.data(), static_cast<int64_t>(FTable.size() * sizeof(TXRResRec)));
}

// --- TXRGroupObject -----------------------------------------------------------------

TXRGroupObject::TXRGroupObject() : FData(std::make_unique<TMemoryStream>()) {}

TXRGroupObject::~TXRGroupObject() = default;

TXRHeaderObject* TXRGroupObject::Header(int32_t index) const noexcept {
    if (index < 0 || index >= HeaderCount())
        return nullptr;
    return FHeaders[static_cast<size_t>(index)].get();
}

// The group takes ownership; the returned pointer stays valid for the group's life, since the
// vector holds unique_ptrs.
TXRHeaderObject* TXRGroupObject::AddHeader(std::unique_ptr<TXRHeaderObject> header) {
    FHeaders.push_back(std::move(header));
    return FHeaders.back().get();
}

void TXRGroupObject::TakeOver(TXRGroupObject& source) {
    // When a group object is read after its headers, it hands the placeholder its record,
    // position, loaded state and data. The headers already attached to the placeholder stay, and
    // the swap leaves source holding the placeholder's data.
    FRecord = source.FRecord;
    SetPosition(source.Position());
    SetLoaded(source.Loaded());
    std::swap(FData, source.FData);
}

// --- TXRGroupList --------------------------------------------------------------------

TXRGroupList::TXRGroupList(TXRGroupFactory groupFactory, TXRHeaderFactory headerFactory)
    : FGroupFactory(groupFactory), FHeaderFactory(headerFactory) {}

TXRGroupList::~TXRGroupList() = default;

TXRGroupObject* TXRGroupList::Item(int32_t index) const noexcept {
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[static_cast<size_t>(index)].get();
}

TXRGroupObject* TXRGroupList::Add(std::unique_ptr<TXRGroupObject> group) {
    FItems.push_back(std::move(group));
    return FItems.back().get();
}

void TXRGroupList::Clear() noexcept {
    // FCurrent points into the items, so it is dropped before they are freed.
    FCurrent = nullptr;
    FItems.clear();
}

TXRGroupObject* TXRGroupList::FindByName(const TXRShortName& name) {
    // Placeholders are skipped because their record holds only an id, not a name. A hit also
    // becomes the list's current group.
    for (const auto& group : FItems)
        if (!group->IsPlaceholder() && XRSameName(group->Record().Name, name)) {
            FCurrent = group.get();
            return FCurrent;
        }
    return nullptr;
}

TXRGroupObject* TXRGroupList::FindById(uint32_t id) const noexcept {
    // Returns the first group with the id, placeholders included, which is how a header and a
    // group object read later find each other.
    for (const auto& group : FItems)
        if (group->Id() == id)
            return group.get();
    return nullptr;
}

uint32_t TXRGroupList::MaxId() const noexcept {
    // Answers 0 for an empty list, so the first group added gets id 1.
    uint32_t id = 0;
    for (const auto& group : FItems)
        id = std::max(id, group->Id());
    return id;
}

// --- TXRStream -----------------------------------------------------------------------

TXRStream::TXRStream(TXRGroupFactory groupFactory, TXRHeaderFactory headerFactory)
    : FGroups(groupFactory, headerFactory) {
    // All five tags derive from the tag base, so a stream written with one base fails the tag
    // checks when read with another.
    SetTagBase(XRDefaultTagBase);
    FHeader.Record.Format = XRFormatNumber;
}

TXRStream::~TXRStream() {
    Close();
}

bool TXRStream::SetTagBase(uint16_t base) {
    FTagBase = base;
    FFileTag = XRFileTagMark + base;
    FLinkTag = XRLinkTagMark + base;
    FGroupTag = XRGroupTagMark + base;
    FHeaderTag = XRHeaderTagMark + base;
    FEndTag = XREndTagMark + base;
    return true;
}

bool TXRStream::SetIdentity(const TXRIdentity& identity) {
    // Only the header record in memory changes; the next WriteIdentityHeader puts the identity
    // into the stream.
    for (size_t i = 0; i < identity.Numbers.size(); ++i)
        FHeader.Record.Identity[i] = identity.Numbers[i];
    FHeader.Record.Name = XRShortName(identity.Name);
    return true;
}

TXRIdentity TXRStream::Identity() const {
    TXRIdentity identity;
    for (size_t i = 0; i < identity.Numbers.size(); ++i)
        identity.Numbers[i] = FHeader.Record.Identity[i];
    identity.Name = XRNameText(FHeader.Record.Name);
    return identity;
}

// Expecting no numbers and no name accepts any stream. Otherwise every number must match, zeros
// included, and the name only when one is given. So expecting all zeros with name "A" still
// requires the stream's numbers to be zero.
bool TXRStream::CheckIdentity(const TXRIdentity& expected) {
    const bool noNumbers = std::all_of(expected.Numbers.begin(), expected.Numbers.end(),
                                       [](uint32_t n) { return n == 0; });
    if (noNumbers && expected.Name.empty())
        return true;
    bool same = true;
    for (size_t i = 0; i < expected.Numbers.size(); ++i)
        same = same && FHeader.Record.Identity[i] == expected.Numbers[i];
    if (same && !expected.Name.empty())
        same = XRSameName(XRShortName(expected.Name), FHeader.Record.Name);
    if (!same)
        SetError(XRErrorIdentity, 0, "The stream's identity is not the one expected");
    return same;
}

bool TXRStream::OpenStream(uint8_t flags, TStream& stream, int64_t base, bool raise,
                           IXWorker* worker) {
    // Attaching and opening share one error record; a failed open leaves the stream closed,
    // because OpenAttached closes on every failure.
    return RunOperation(XRErrorRead, raise, [&] {
        Attach(flags, stream, nullptr, base);
        return OpenAttached(worker);
    });
}

bool TXRStream::OpenFile(uint8_t flags, const std::string& fileName, int64_t base, bool raise,
                         IXWorker* worker) {
    return RunOperation(XRErrorRead, raise, [&] {
        AttachFile(flags, fileName, base);
        return OpenAttached(worker);
    });
}

bool TXRStream::Close() {
    // Resets everything tied to the attached stream but keeps FHeader's identity numbers and name,
    // so a later create writes the same identity. A file this object opened is freed, while a
    // caller's stream is only let go. Closing twice is harmless.
    FGroups.Clear();
    ClearOpenState();
    FStream = nullptr;
    FOwnedStream.reset();
    FFlags = 0;
    FHeader.Record.Format = XRFormatNumber;
    FBase = 0;
    FChainPosition = 0;
    FAppending = false;
    return true;
}

TXRGroupObject* TXRStream::FindGroup(const std::string& name) {
    return FGroups.FindByName(XRShortName(name));
}

void TXRStream::Attach(uint8_t flags, TStream& stream, std::unique_ptr<TStream> owned,
                       int64_t base) {
    Close();
    // Fail raises after the Close above and before anything is attached, so the record stream
    // stays closed.
    if (base < 0)
        Fail(XRErrorRead, "A record stream cannot start before its stream does");
    // The damage a previous open met says nothing about this one.
    FDamaged = false;
    FEndFound = false;
    // The total inflated size is counted afresh for each open; InflateRoom measures against it.
    FInflatedSize = 0;
    FStream = &stream;
    FOwnedStream = std::move(owned);
    FFlags = flags;
    FBase = base;
}

int64_t TXRStream::InflateRoom() const noexcept {
    // How many more inflated bytes one transfer may produce: the per-transfer limit, capped by
    // what the total limit still leaves. For example, a total limit of 100 with 80 already used
    // and a per-transfer limit of 50 gives 20. Negative limits count as 0.
    const int64_t left = std::max<int64_t>(FMaxTotalInflatedSize - FInflatedSize, 0);
    return std::min(std::max<int64_t>(FMaxInflatedSize, 0), left);
}

void TXRStream::AttachFile(uint8_t flags, const std::string& fileName, int64_t base) {
    // Closing first lets go of a file this stream may hold open already.
    Close();
    const uint32_t mode = FileModeFor(flags, fileName, base);
    std::unique_ptr<TStream> file;
    // A file that cannot be opened is reported as a read error for read-only access and as a write
    // error otherwise.
    try {
        file = std::make_unique<TFileStream>(fileName, mode);
    } catch (const std::exception& e) {
        Fail(mode == FileModeReadOnly ? XRErrorRead : XRErrorWrite, e.what());
    }
    TStream& stream = *file;
    // Attach closes again, finds nothing held, and takes ownership of the opened file.
    Attach(flags, stream, std::move(file), base);
}

bool TXRStream::OpenAttached(IXWorker* worker) {
    // A new header is written when WantsNewHeader says so; otherwise the stream must carry an
    // accepted header, and its chain is read into the directory.
    bool ok = false;
    try {
        if (WantsNewHeader()) {
            try {
                WriteIdentityHeader();
                ok = true;
            } catch (const std::exception& e) {
                SetErrorOnce(XRErrorWrite, 0, e.what());
            }
        } else
            ok = ReadIdentityHeader() && ReadDirectory(worker);
    } catch (...) {
        // Even on an exception the stream is closed before RunOperation sees it, so no half-open
        // state survives.
        Close();
        throw;
    }
    // A false result closes too; the error record already says why.
    if (!ok)
        Close();
    return ok;
}

bool TXRStream::WantsNewHeader() {
    // Create always starts afresh. Modify starts afresh only when nothing lies past the base, so
    // an existing record stream is read instead of overwritten.
    return (FFlags & XROpenCreate) != 0 || ((FFlags & XROpenModify) != 0 && StreamLength() == 0);
}

void TXRStream::WriteIdentityHeader() {
    FHeader.Prefix.Tag = FFileTag;
    FHeader.Record.Format = XRFormatNumber;
    // The CRC is taken after the format is set, because the format is part of the record it
    // covers; the reserved bytes are zeroed so every written byte is defined.
    FHeader.Prefix.Crc = CrcOf(FHeader.Record);
    std::memset(FHeader.Reserved, 0, sizeof FHeader.Reserved);
    WriteAt(0, &FHeader, sizeof FHeader);
    // A new stream's chain starts right after the header; when groups are known or the stream is
    // appending, the chain position found earlier is kept.
    if (FGroups.Count() == 0 && !FAppending)
        FChainPosition = XRFileHeaderSize;
}

bool TXRStream::ReadIdentityHeader() {
    const TXRFileHeader previous = FHeader;
    TXRFileHeader header{};
    try {
        // Only the prefix and record are read, so the reserved bytes are never checked; a stream
        // shorter than these fails here.
        ReadAt(0, &header, sizeof header.Prefix + sizeof header.Record);
    } catch (const std::exception&) {
        SetErrorOnce(XRErrorIdentity, 0, "The identity header cannot be read");
        return false;
    }
    // The format is tested before tag and CRC, so a stream of another format reports
    // XRErrorIdentity rather than a mismatch.
    if (header.Record.Format != XRFormatNumber) {
        SetErrorOnce(XRErrorIdentity, 0, "Unknown format number");
        return false;
    }
    if (header.Prefix.Tag != FFileTag || header.Prefix.Crc != CrcOf(header.Record)) {
        SetErrorOnce(XRErrorMismatch, 0, "The identity header is damaged");
        return false;
    }
    // The handler looks at the stream's identity through this object.
    FHeader = header;
    bool accept = true;
    // The handler may clear accept to refuse the stream; an exception from it counts as a refusal.
    if (FOnCheckHeader) {
        try {
            FOnCheckHeader(this, accept);
        } catch (...) {
            accept = false;
        }
    }
    if (!accept) {
        // A refused stream must not pass its identity on to the next create.
        FHeader = previous;
        SetErrorOnce(XRErrorMismatch, 0, "The identity header was refused");
        return false;
    }
    return true;
}

int64_t TXRStream::StreamLength() {
    // Counts the length past the base; a stream that ends before the base counts as empty, which
    // makes a modify-open write a new header.
    const int64_t size = FStream->GetSize();
    return size > FBase ? size - FBase : 0;
}

void TXRStream::ReadAt(int64_t position, void* buffer, int64_t count) {
    // Positions are relative to the base. The sum with the base must not overflow, and count must
    // fit the int32 that ReadBuffer takes. Since such positions come from stream data, a failure
    // counts as damage.
    int64_t at = 0;
    if (!AddChecked(FBase, static_cast<uint64_t>(position), at) || position < 0 ||
        count > std::numeric_limits<int32_t>::max())
        Fail(XRErrorDamaged, "A position lies outside the stream");
    FStream->SetPosition(at);
    FStream->ReadBuffer(buffer, static_cast<int32_t>(count));
}

void TXRStream::WriteAt(int64_t position, const void* buffer, int64_t count) {
    // The same checks as ReadAt, reported as a write error.
    int64_t at = 0;
    if (!AddChecked(FBase, static_cast<uint64_t>(position), at) || position < 0 ||
        count > std::numeric_limits<int32_t>::max())
        Fail(XRErrorWrite, "A position lies outside the stream");
    FStream->SetPosition(at);
    FStream->WriteBuffer(buffer, static_cast<int32_t>(count));
}

TXRChainRecord TXRStream::ReadChainRecord(int64_t position) {
    TXRChainRecord record{};
    ReadAt(position, &record, sizeof record);
    return record;
}

void TXRStream::WriteEndRecord(int64_t position) {
    // An end record has no CRC and no target, and IsEndRecord requires both to be zero.
    const TXRChainRecord record{FEndTag, 0, 0};
    WriteAt(position, &record, sizeof record);
}

void TXRStream::WriteLinkRecord(int64_t position, int64_t next) {
    // Next is stored unsigned, and its CRC lets a reader tell a written link from other bytes.
    const auto target = static_cast<uint64_t>(next);
    const TXRChainRecord record{FLinkTag, LinkCrc(target), target};
    WriteAt(position, &record, sizeof record);
}

bool TXRStream::IsValidLink(const TXRChainRecord& record) const noexcept {
    const uint64_t next = record.Next;
    return record.Tag == FLinkTag && record.Crc == LinkCrc(next);
}

bool TXRStream::IsEndRecord(const TXRChainRecord& record) const noexcept {
    return record.Tag == FEndTag && record.Crc == 0 && record.Next == 0;
}

// --- TXQStream -----------------------------------------------------------------------

TXQStream::TXQStream()
    : TXRStream(&MakeObject<TXQGroupObject, TXRGroupObject>,
                &MakeObject<TXQHeaderObject, TXRHeaderObject>) {}

// Closes while the TXQStream members still exist; the base destructor's Close then finds nothing
// open.
TXQStream::~TXQStream() {
    Close();
}

void TXQStream::ClearOpenState() {
    // Drops what only an append-open or a header under construction needs. A header still being
    // built is discarded, and whatever of it was written lies behind the chain's end record, out
    // of the walk's reach.
    FAppendGroups.clear();
    FAppendHeaderIds.clear();
    FBuilding.reset();
    FBuildingGroup = nullptr;
    FResourceCounter = 0;
    FBuildingEnd = 0;
}

// Reading ------------------------------------------------------------------------------

bool TXQStream::ReadDirectory(IXWorker*) {
    SetDamaged(false);
    SetEndFound(false);
    try {
        const int64_t length = StreamLength();
        int64_t position = XRFileHeaderSize;
        // The walk starts right after the identity header and follows each link's target. It ends
        // at an end record, at a link whose target is 0, or at the stream's end.
        while (position < length) {
            if (length - position < XRChainRecordSize)
                Fail(XRErrorDamaged, "A chain record runs past the end of the stream");
            const TXRChainRecord link = ReadChainRecord(position);
            // The end tag is tested before any link check, so an end tag ends the walk even when
            // the record's other fields are not zero.
            if (link.Tag == EndTag()) {
                SetEndFound(true);
                break;
            }
            if (link.Tag != LinkTag())
                Fail(XRErrorMismatch, "A chain record has an unknown tag");
            const uint64_t next = link.Next;
            // A link with target 0 ends the walk without an end record. The chain position then
            // stays on that link, so the next append overwrites it.
            if (next == 0)
                break;
            if (!IsValidLink(link))
                Fail(XRErrorMismatch, "A link record is damaged");
            // Every link must take the walk forward past at least an object
            // prefix, and stay inside the stream: the walk cannot loop.
            const int64_t objectStart = position + XRChainRecordSize;
            if (next > static_cast<uint64_t>(length) ||
                static_cast<int64_t>(next) < objectStart + XRPrefixSize)
                Fail(XRErrorDamaged, "A link points outside its object's room");
            // The object between the link and its target is read, and the target bounds how much
            // the object may claim.
            ReadObject(objectStart, static_cast<int64_t>(next));
            position = static_cast<int64_t>(next);
        }
        // Where the walk stopped is where the next append puts its chain record.
        SetChainPosition(position);
    } catch (const EXRFailure& e) {
        // A broken chain marks the stream damaged and fails the open, and the record keeps the
        // first code set.
        SetDamaged(true);
        SetErrorOnce(e.Code(), 0, e.what());
        return false;
    } catch (const std::exception& e) {
        SetDamaged(true);
        SetErrorOnce(XRErrorDamaged, 0, e.what());
        return false;
    } catch (...) {
        SetDamaged(true);
        SetErrorOnce(XRErrorDamaged);
        return false;
    }
    // Damaged objects stay in the directory unloaded; their transfers'
    // errors are not the open's.
    ClearError();
    // A chain without an end record still opens; only this code is left in the record.
    if (!EndFound())
        SetError(XRErrorNoEnd, 0, "The chain has no end record");
    return true;
}

void TXQStream::ReadObject(int64_t position, int64_t limit) {
    TXRObjectPrefix prefix{};
    ReadAt(position, &prefix, sizeof prefix);
    // Only the prefix tag picks the kind here; the object readers check the CRCs, so a damaged
    // object is still added, just unloaded.
    if (prefix.Tag == GroupTag())
        ReadGroupObject(position, limit, prefix);
    else if (prefix.Tag == HeaderTag())
        ReadHeaderObject(position, limit, prefix);
    // Objects of other kinds belong to other formats: skipped.
}

void TXQStream::ReadGroupObject(int64_t position, int64_t limit, const TXRObjectPrefix& prefix) {
    // A fixed part that does not fit before the link fails the whole walk, whereas a bad CRC only
    // leaves the group unloaded.
    if (limit - position < XRGroupObjectSize)
        Fail(XRErrorDamaged, "A group object runs past its link");
    std::unique_ptr<TXRGroupObject> group = Groups().NewGroup();
    ReadAt(position + XRPrefixSize, &group->Record(), sizeof(TXRGroupRecord));
    group->SetPosition(position);
    const bool recordOk = prefix.Crc == CrcOf(group->Record());
    // Data is read only when the record's CRC holds, since StoredSize and DataCrc come from that
    // record.
    group->SetLoaded(recordOk && ReadGroupData(*group, position + XRGroupObjectSize, limit));
    // A placeholder left by an earlier header is replaced in place. A second group with an id that
    // a real group already holds becomes an entry of its own, and FindById keeps answering the
    // first.
    TXRGroupObject* known = Groups().FindById(group->Id());
    if (known && known->IsPlaceholder())
        known->TakeOver(*group);
    else
        Groups().Add(std::move(group));
}

bool TXQStream::ReadGroupData(TXRGroupObject& group, int64_t start, int64_t limit) {
    const uint64_t stored = group.Record().StoredSize;
    // Stored bytes that would run past the link leave the group unloaded, and nothing is read.
    if (stored > static_cast<uint64_t>(limit - start))
        return false;
    // Inflation into the group's memory stream is capped by InflateRoom. What it wrote counts
    // against the open's total even when the read fails.
    TXWriteLimit data(group.Data(), InflateRoom());
    const bool ok = ReadRangeWithCrc(*Stream(), BaseOffset() + start, static_cast<int64_t>(stored),
                                     true, data, group.Record().DataCrc);
    CountInflated(data.Written());
    return ok;
}

void TXQStream::ReadHeaderObject(int64_t position, int64_t limit, const TXRObjectPrefix& prefix) {
    // A fixed part that does not fit before the link fails the walk, as it does for groups.
    if (limit - position < XRHeaderObjectSize)
        Fail(XRErrorDamaged, "A header object runs past its link");
    std::unique_ptr<TXRHeaderObject> header = Groups().NewHeader();
    ReadAt(position + XRPrefixSize, &header->Record(), sizeof(TXRHeaderRecord));
    header->SetPosition(position);
    const bool recordOk = prefix.Crc == CrcOf(header->Record());
    const uint16_t count = header->Record().Count;
    // Count is 16-bit, so this product cannot overflow; it is still compared with the room before
    // the link.
    const int64_t tableSize = int64_t{count} * static_cast<int64_t>(sizeof(TXRResRec));
    bool loaded = false;
    // A count that a damaged record made up may not fit: the header then
    // keeps no table.
    if (tableSize <= limit - position - XRHeaderObjectSize) {
        header->Table().resize(count);
        if (count > 0)
            ReadAt(position + XRHeaderObjectSize, header->Table().data(), tableSize);
        int64_t size = 0;
        // Loading needs the record's CRC, the table's CRC, and an object size (table plus all
        // stored resources) that ends before the link.
        loaded = recordOk && header->TableCrc() == header->Record().TableCrc &&
                 header->ObjectSize(size) && size <= limit - position;
    }
    header->SetLoaded(loaded);
    // Headers attach to their group by id whether they loaded or not, so Compact can later leave
    // out the unloaded ones.
    TXRGroupObject* group = Groups().FindById(header->GroupId());
    if (!group) {
        // The header came before its group: a placeholder stands in until
        // the group's own object turns up.
        std::unique_ptr<TXRGroupObject> placeholder = Groups().NewGroup();
        placeholder->Record().Id = header->GroupId();
        placeholder->SetPosition(0);
        // A placeholder counts as loaded, so Compact copies its headers, though it writes no group
        // object for it.
        placeholder->SetLoaded(true);
        group = Groups().Add(std::move(placeholder));
    }
    group->AddHeader(std::move(header));
}

// Appending ----------------------------------------------------------------------------

bool TXQStream::OpenStreamToAppend(uint8_t flags, TStream& stream, int64_t base, bool raise,
                                   IXWorker*) {
    // An append-open writes a header into a new stream. An existing stream is not read into a
    // directory; it is only checked and scanned for group names and ids.
    return RunOperation(XRErrorRead, raise, [&] {
        Attach(flags, stream, nullptr, base);
        return OpenAttachedToAppend();
    });
}

bool TXQStream::OpenFileToAppend(uint8_t flags, const std::string& fileName, int64_t base,
                                 bool raise, IXWorker*) {
    return RunOperation(XRErrorRead, raise, [&] {
        AttachFile(flags, fileName, base);
        return OpenAttachedToAppend();
    });
}

bool TXQStream::OpenAttachedToAppend() {
    bool ok = false;
    try {
        if (WantsNewHeader()) {
            try {
                WriteIdentityHeader();
                ok = true;
            } catch (const std::exception& e) {
                SetErrorOnce(XRErrorWrite, 0, e.what());
            }
        } else {
            SetAppending(true);
            // The chain position starts at the stream's end. When the stream's last
            // chain-record-sized bytes form an end record or a valid link, the position steps back
            // over them, so a stream ending in an end record gets its next append at that record.
            const int64_t length = StreamLength();
            int64_t chain = length;
            // A closing end record, or a link whose object never came, is
            // overwritten by the next append.
            if (length >= XRFileHeaderSize + XRChainRecordSize) {
                const TXRChainRecord last = ReadChainRecord(length - XRChainRecordSize);
                if (IsEndRecord(last) || IsValidLink(last))
                    chain -= XRChainRecordSize;
            }
            SetChainPosition(chain);
            // The identity is checked after the chain position is set, and a refused header closes
            // the stream.
            ok = ReadIdentityHeader();
            if (ok)
                ScanGroups();
        }
    } catch (...) {
        Close();
        throw;
    }
    if (!ok)
        Close();
    return ok;
}

// Collects the name and id of every group record, and the group id of every header record, whose
// CRC holds. New groups then get fresh ids, and names already stored are found.
void TXQStream::ScanGroups() {
    FAppendGroups.clear();
    FAppendHeaderIds.clear();
    try {
        const int64_t length = StreamLength();
        int64_t position = XRFileHeaderSize;
        // The whole chain, whatever the size of its objects: a header is
        // smaller than a group object, and a walk that stopped at the first
        // one would miss the groups after it and give out their ids again.
        while (length - position >= XRChainRecordSize) {
            const TXRChainRecord link = ReadChainRecord(position);
            const uint64_t next = link.Next;
            const int64_t objectStart = position + XRChainRecordSize;
            // The scan stops at the first chain record that is not a valid forward link, the end
            // record included. The same bounds as in ReadDirectory keep it from looping.
            if (!IsValidLink(link) || next > static_cast<uint64_t>(length) ||
                static_cast<int64_t>(next) < objectStart + XRPrefixSize)
                break;
            const int64_t room = static_cast<int64_t>(next) - objectStart;
            TXRObjectPrefix prefix{};
            ReadAt(objectStart, &prefix, sizeof prefix);
            // An object is read only when its fixed part fits in the link's room.
            if (prefix.Tag == GroupTag() && room >= XRGroupObjectSize) {
                TXRGroupRecord record{};
                ReadAt(objectStart + XRPrefixSize, &record, sizeof record);
                if (prefix.Crc == CrcOf(record))
                    FAppendGroups.push_back({record.Name, record.Id});
            } else if (prefix.Tag == HeaderTag() && room >= XRHeaderObjectSize) {
                // A header whose group object is damaged or missing still
                // holds its group's id: a new group must not take it.
                TXRHeaderRecord record{};
                ReadAt(objectStart + XRPrefixSize, &record, sizeof record);
                if (prefix.Crc == CrcOf(record))
                    FAppendHeaderIds.push_back(record.GroupId);
            }
            position = static_cast<int64_t>(next);
        }
    } catch (...) {
        // Only names and ids are wanted; what could be read is enough.
    }
}

bool TXQStream::FindKnownGroup(const TXRShortName& name, uint32_t& id, TXRGroupObject*& group) {
    // The directory comes first: it holds groups read at open and groups added since, and a hit
    // gives back the object as well. A group known only from the append scan gives just its id,
    // and group stays nullptr.
    group = Groups().FindByName(name);
    if (group) {
        id = group->Id();
        return true;
    }
    for (const TXKnownGroup& known : FAppendGroups)
        if (XRSameName(known.Name, name)) {
            id = known.Id;
            return true;
        }
    return false;
}

uint32_t TXQStream::LargestKnownId() const noexcept {
    // Takes the largest id over the directory, the scanned groups and the scanned header group
    // ids, so a new id never repeats one that a header still names.
    uint32_t id = Groups().MaxId();
    for (const TXKnownGroup& known : FAppendGroups)
        id = std::max(id, known.Id);
    for (const uint32_t headerGroupId : FAppendHeaderIds)
        id = std::max(id, headerGroupId);
    return id;
}

bool TXQStream::AddGroup(const std::string& name, TStream* data, bool raise, IXWorker* worker) {
    return RunOperation(XRErrorWrite, raise, [&] { return DoAddGroup(name, data, worker); });
}

bool TXQStream::DoAddGroup(const std::string& name, TStream* data, IXWorker* worker) {
    if (!CanWrite())
        Fail(XRErrorWrite, "The record stream is not open for writing");
    // No group can be added between BeginHeader and EndHeader, since both write at the chain
    // position.
    if (FBuilding)
        Fail(XRErrorWrite, "A header is under construction");
    const TXRShortName shortName = XRShortName(name);
    uint32_t existingId = 0;
    TXRGroupObject* existing = nullptr;
    // A name already known answers true without writing anything: the data passed in is not
    // stored, and the existing group is kept.
    if (FindKnownGroup(shortName, existingId, existing))
        return true;
    const uint32_t lastId = LargestKnownId();
    // With the largest id already in use, lastId + 1 would wrap to 0.
    if (lastId == std::numeric_limits<uint32_t>::max())
        Fail(XRErrorWrite, "No group id is left");
    const int64_t dataSize = data ? data->GetSize() : 0;
    // Data beyond MaxInflatedSize is refused before any byte is written.
    if (dataSize > MaxInflatedSize())
        Fail(XRErrorWrite, "The group's data is too large");

    const int64_t chain = ChainPosition();
    // Until the link is written, the chain ends where it ended before, and the object being
    // written lies past that end.
    WriteEndRecord(chain);
    const int64_t objectStart = chain + XRChainRecordSize;
    const int64_t dataStart = objectStart + XRGroupObjectSize;
    // The data goes after the room left for the prefix and record, whose CRC fields need the
    // stored result.
    Stream()->SetPosition(BaseOffset() + dataStart);
    TXStoredBlock stored;
    // Group data is always stored at the default level; without data an empty block is written, so
    // every group still has a stored block with its CRC.
    const bool written = data ? WriteRangeWithCrc(*Stream(), *data, 0, dataSize, XZLevelDefault,
                                                  stored, false, worker)
                              : WriteBlockWithCrc(*Stream(), nullptr, 0, XZLevelDefault, stored);
    // On failure, the end record written at the chain position still closes the chain where it
    // ended before.
    if (!written)
        return false;

    std::unique_ptr<TXRGroupObject> group = Groups().NewGroup();
    TXRGroupRecord& record = group->Record();
    record.DataCrc = stored.Crc;
    record.Id = lastId + 1;
    record.Name = shortName;
    record.StoredSize = static_cast<uint64_t>(stored.StoredSize);
    const TXRObjectPrefix prefix{GroupTag(), CrcOf(record)};
    WriteAt(objectStart, &prefix, sizeof prefix);
    WriteAt(objectStart + XRPrefixSize, &record, sizeof record);
    const int64_t end = dataStart + stored.StoredSize;
    // The end record goes first: the link then takes the chain from one
    // terminated state to the next.
    WriteEndRecord(end);
    WriteLinkRecord(chain, end);
    SetChainPosition(end);

    // The directory entry loads the caller's data into memory, as a group read from the stream
    // would hold it.
    if (data)
        group->Data().LoadFromStream(*data);
    group->SetPosition(objectStart);
    group->SetLoaded(true);
    Groups().Add(std::move(group));
    return true;
}

bool TXQStream::BeginHeader(const std::string& groupName, int32_t kind, uint16_t count, bool raise,
                            IXWorker*) {
    return RunOperation(XRErrorWrite, raise, [&] { return DoBeginHeader(groupName, kind, count); });
}

bool TXQStream::DoBeginHeader(const std::string& groupName, int32_t kind, uint16_t count) {
    if (!CanWrite())
        Fail(XRErrorWrite, "The record stream is not open for writing");
    if (FBuilding)
        Fail(XRErrorWrite, "A header is under construction already");
    uint32_t groupId = 0;
    TXRGroupObject* group = nullptr;
    // The group must be known, from the directory or the append scan; only its id goes into the
    // header record.
    if (!FindKnownGroup(XRShortName(groupName), groupId, group))
        Fail(XRErrorWrite, "No group of that name");

    const int64_t chain = ChainPosition();
    // As with groups, the chain is closed at its current end before the header object is written
    // behind it.
    WriteEndRecord(chain);
    std::unique_ptr<TXRHeaderObject> header = Groups().NewHeader();
    TXRHeaderRecord& record = header->Record();
    record.GroupId = groupId;
    record.Kind = kind;
    record.Count = count;
    // The table starts as count zeroed entries and fixes where resources begin, so count cannot
    // grow later. Entries that no AddResource fills keep their zero record.
    header->Table().assign(count, TXRResRec{});
    record.TableCrc = header->TableCrc();
    header->SetPosition(chain + XRChainRecordSize);
    WriteHeaderObject(*header);

    // Resources are appended after the table, and FBuildingEnd tracks the next free byte.
    FBuildingEnd = header->Position() + XRHeaderObjectSize +
                   int64_t{count} * static_cast<int64_t>(sizeof(TXRResRec));
    FResourceCounter = 0;
    FBuildingGroup = group;
    // Until EndHeader the header lives here and not in its group, so directory lookups do not see
    // it.
    FBuilding = std::move(header);
    return true;
}

void TXQStream::WriteHeaderObject(const TXRHeaderObject& header) {
    const TXRObjectPrefix prefix{HeaderTag(), CrcOf(header.Record())};
    WriteAt(header.Position(), &prefix, sizeof prefix);
    WriteAt(header.Position() + XRPrefixSize, &header.Record(), sizeof(TXRHeaderRecord));
    if (!header.Table().empty())
        WriteAt(header.Position() + XRHeaderObjectSize, header.Table().data(),
                static_cast<int64_t>(header.Table().size() * sizeof(TXRResRec)));
}

bool TXQStream::AddResource(int32_t id, const void* buffer, int64_t size, bool raise,
                            IXWorker* worker) {
    return RunOperation(XRErrorWrite, raise,
                        [&] { return DoAddResource(id, nullptr, buffer, 0, size, worker); });
}

bool TXQStream::AddResource(int32_t id, TStream& source, int64_t start, int64_t count, bool raise,
                            IXWorker* worker) {
    return RunOperation(XRErrorWrite, raise,
                        [&] { return DoAddResource(id, &source, nullptr, start, count, worker); });
}

bool TXQStream::AddResourceText(int32_t id, const std::string& text, bool raise, IXWorker* worker) {
    const std::string ansi = Utf8ToAnsi(text);
    return RunOperation(XRErrorWrite, raise, [&] {
        return DoAddResource(id, nullptr, ansi.data(), 0, static_cast<int64_t>(ansi.size()),
                             worker);
    });
}

bool TXQStream::DoAddResource(int32_t id, TStream* source, const void* buffer, int64_t start,
                              int64_t count, IXWorker* worker) {
    if (!CanWrite())
        Fail(XRErrorWrite, "The record stream is not open for writing");
    if (!FBuilding)
        Fail(XRErrorWrite, "No header is under construction");
    if (FResourceCounter >= FBuilding->ResourceCount())
        Fail(XRErrorWrite, "The header's table is full");
    if (count < 0 || (count > 0 && !source && !buffer))
        Fail(XRErrorWrite, "No data to store");
    // A negative id marks a compressed resource, both here and when it is read back; a compressed
    // resource over MaxInflatedSize is refused.
    const bool compress = id < 0;
    if (compress && count > MaxInflatedSize())
        Fail(XRErrorWrite, "The resource is too large to store compressed");
    // The check is written so that start + count cannot overflow: with count = 5 on a 15-byte
    // source, start = 10 passes and start = 11 fails.
    if (source && (start < 0 || start > source->GetSize() - count))
        Fail(XRErrorCrc, "The source range runs past the source's end");

    // Each resource follows the previous one's stored bytes in table order, the same order in
    // which ResourceOffset adds them.
    Stream()->SetPosition(BaseOffset() + FBuildingEnd);
    // The lowest step that still makes zlib data: a negative id promises it.
    const uint8_t level = compress ? std::max(ResourceLevel(), XZLevelFastest) : XZLevelNone;
    TXStoredBlock stored;
    const bool written =
        source ? WriteRangeWithCrc(*Stream(), *source, start, count, level, stored, false, worker)
               : WriteBlockWithCrc(*Stream(), buffer, count, level, stored, false, worker);
    if (!written)
        return false;
    // The entry records the CRC and stored size that the write produced.
    FBuilding->Table()[static_cast<size_t>(FResourceCounter)] =
        TXRResRec{stored.Crc, id, static_cast<uint64_t>(stored.StoredSize)};
    ++FResourceCounter;
    FBuildingEnd += stored.StoredSize;
    return true;
}

bool TXQStream::EndHeader(bool raise, IXWorker*) {
    return RunOperation(XRErrorWrite, raise, [&] { return DoEndHeader(); });
}

bool TXQStream::DoEndHeader() {
    if (!CanWrite())
        Fail(XRErrorWrite, "The record stream is not open for writing");
    if (!FBuilding)
        Fail(XRErrorWrite, "No header is under construction");
    TXRHeaderObject& header = *FBuilding;
    // The table CRC is taken again over the filled table, and the header object is rewritten in
    // place over its first version.
    header.Record().TableCrc = header.TableCrc();
    WriteHeaderObject(header);
    const int64_t chain = header.Position() - XRChainRecordSize;
    const int64_t end = FBuildingEnd;
    WriteEndRecord(end);
    WriteLinkRecord(chain, end);
    SetChainPosition(end);
    header.SetLoaded(true);
    // The group found at BeginHeader is nullptr for a group known only from the append scan. The
    // header is then written and linked, but it is not attached to any directory entry.
    if (FBuildingGroup)
        FBuildingGroup->AddHeader(std::move(FBuilding));
    FBuilding.reset();
    FBuildingGroup = nullptr;
    FResourceCounter = 0;
    return true;
}

// Resources ----------------------------------------------------------------------------

bool TXQStream::FindResource(const std::string& groupName, int32_t headerIndex,
                             int32_t resourceIndex, TXRHeaderObject*& header, TXRResRec& entry) {
    // Every miss raises with XRErrorRead, and only the first group with the name is searched.
    TXRGroupObject* group = FindGroup(groupName);
    if (!group)
        Fail(XRErrorRead, "No group of that name");
    header = group->Header(headerIndex);
    if (!header)
        Fail(XRErrorRead, "No header at that index");
    if (resourceIndex < 0 || resourceIndex >= header->ResourceCount())
        Fail(XRErrorRead, "No resource at that index");
    entry = header->Resource(resourceIndex);
    return true;
}

bool TXQStream::DoReadResource(const std::string& groupName, int32_t headerIndex,
                               int32_t resourceIndex, const int32_t* expectedId, TStream& target,
                               IXWorker* worker) {
    if (!CanRead())
        Fail(XRErrorRead, "The record stream is not open for reading");
    TXRHeaderObject* header = nullptr;
    TXRResRec entry{};
    FindResource(groupName, headerIndex, resourceIndex, header, entry);
    // Ids are compared by absolute value, so the sign that marks compression does not matter; the
    // 64-bit absolute value also handles the most negative int32.
    if (expectedId && std::llabs(int64_t{entry.Id}) != std::llabs(int64_t{*expectedId}))
        Fail(XRErrorRead, "The resource has another id");
    int64_t offset = 0;
    int64_t start = 0;
    // The resource starts at the header object's position plus its offset, both checked for
    // overflow. That start and its stored bytes must lie inside the stream.
    if (!header->ResourceOffset(resourceIndex, offset) ||
        !AddChecked(header->Position(), static_cast<uint64_t>(offset), start))
        Fail(XRErrorRead, "The resource lies outside the stream");
    const uint64_t stored = entry.StoredSize;
    const int64_t length = StreamLength();
    if (start > length || stored > static_cast<uint64_t>(length - start))
        Fail(XRErrorRead, "The resource runs past the end of the stream");
    const bool compressed = entry.Id < 0;
    const int64_t at = BaseOffset() + start;
    // A compressed resource is inflated into target under InflateRoom and counted against the
    // open's total, while a plain one is copied with only its CRC checked.
    if (compressed) {
        TXWriteLimit limited(target, InflateRoom());
        const bool ok = ReadRangeWithCrc(*Stream(), at, static_cast<int64_t>(stored), true, limited,
                                         entry.Crc, false, worker);
        CountInflated(limited.Written());
        return ok;
    }
    return ReadRangeWithCrc(*Stream(), at, static_cast<int64_t>(stored), false, target, entry.Crc,
                            false, worker);
}

bool TXQStream::ReadResource(const std::string& groupName, int32_t headerIndex,
                             int32_t resourceIndex, TStream& target, bool raise, IXWorker* worker) {
    return RunOperation(XRErrorRead, raise, [&] {
        return DoReadResource(groupName, headerIndex, resourceIndex, nullptr, target, worker);
    });
}

bool TXQStream::ReadResource(const std::string& groupName, int32_t headerIndex,
                             int32_t resourceIndex, std::string& bytes, bool raise,
                             IXWorker* worker) {
    TBytesStream target;
    const bool ok = RunOperation(XRErrorRead, raise, [&] {
        return DoReadResource(groupName, headerIndex, resourceIndex, nullptr, target, worker);
    });
    // The bytes are taken even when the read failed, so the string holds whatever reached target
    // before the failure.
    bytes.assign(target.Bytes());
    return ok;
}

bool TXQStream::ReadResource(const std::string& groupName, int32_t headerIndex,
                             int32_t resourceIndex, int32_t expectedId, TStream& target, bool raise,
                             IXWorker* worker) {
    return RunOperation(XRErrorRead, raise, [&] {
        return DoReadResource(groupName, headerIndex, resourceIndex, &expectedId, target, worker);
    });
}

bool TXQStream::ReadResource(const std::string& groupName, int32_t headerIndex,
                             int32_t resourceIndex, int32_t expectedId, std::string& bytes,
                             bool raise, IXWorker* worker) {
    TBytesStream target;
    const bool ok = RunOperation(XRErrorRead, raise, [&] {
        return DoReadResource(groupName, headerIndex, resourceIndex, &expectedId, target, worker);
    });
    bytes.assign(target.Bytes());
    return ok;
}

bool TXQStream::ReadResourceText(const std::string& groupName, int32_t headerIndex,
                                 int32_t resourceIndex, std::string& text, bool raise,
                                 IXWorker* worker) {
    TBytesStream target;
    const bool ok = RunOperation(XRErrorRead, raise, [&] {
        return DoReadResource(groupName, headerIndex, resourceIndex, nullptr, target, worker);
    });
    // Unlike the byte reads, a failed text read answers an empty text; the stored ANSI bytes are
    // converted back to UTF-8.
    text = ok ? AnsiToUtf8(target.Bytes()) : std::string();
    return ok;
}

// Compaction ---------------------------------------------------------------------------

bool TXQStream::Compact(TStream& target, bool raise, IXWorker* worker) {
    return RunOperation(XRErrorWrite, raise, [&] {
        bool ok = false;
        std::string message;
        try {
            ok = DoCompact(target, worker);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        // Whatever went wrong on either side, compaction reports one code.
        if (!ok)
            SetError(XRErrorWrite, 0, message);
        return ok;
    });
}

bool TXQStream::DoCompact(TStream& target, IXWorker* worker) {
    // A stream not open for reading answers false, and the wrapper then records XRErrorWrite.
    if (!CanRead())
        return false;
    IXProgress* progress = worker ? worker->GetProgress() : nullptr;
    TStream& source = *Stream();
    // Every position written is relative to the target's position at the start, so the compact
    // copy can sit inside a larger target.
    const int64_t origin = target.GetPosition();
    const auto writeRecord = [&](int64_t position, const TXRChainRecord& record) {
        target.SetPosition(origin + position);
        target.WriteBuffer(&record, sizeof record);
    };
    // Copies an object behind a fresh link at position; answers where the
    // next chain record goes.
    const auto copyObject = [&](int64_t position, int64_t objectPosition, int64_t size) {
        // The fresh link points just past the copied object. For a chain record at 320 and an
        // object of 100 bytes, Next is 320 + XRChainRecordSize + 100.
        const int64_t next = position + XRChainRecordSize + size;
        const auto target64 = static_cast<uint64_t>(next);
        writeRecord(position, TXRChainRecord{LinkTag(), LinkCrc(target64), target64});
        CopyBytes(source, BaseOffset() + objectPosition, target,
                  origin + position + XRChainRecordSize, size);
        return next;
    };

    {
        TXProgressSection section(progress, 10);
        // The identity header is copied byte for byte, CRC included, so the copy keeps the same
        // identity and tags.
        CopyBytes(source, BaseOffset(), target, origin, XRFileHeaderSize);
    }
    int64_t position = XRFileHeaderSize;
    {
        TXProgressSection section(progress, 80);
        int32_t headers = 0;
        // The header count sets the progress steps, and each header takes one step whether it is
        // copied or not.
        for (int32_t g = 0; g < Groups().Count(); ++g)
            headers += Groups().Item(g)->HeaderCount();
        if (progress)
            progress->SetCount(headers);
        for (int32_t g = 0; g < Groups().Count(); ++g) {
            const TXRGroupObject& group = *Groups().Item(g);
            // Unloaded or deleted groups are dropped together with all their headers, loaded or
            // not.
            const bool keep = group.Loaded() && !group.Deleted();
            // A group known only from its headers has no object to copy.
            if (keep && !group.IsPlaceholder())
                position =
                    copyObject(position, group.Position(),
                               XRGroupObjectSize + static_cast<int64_t>(group.Record().StoredSize));
            for (int32_t h = 0; h < group.HeaderCount(); ++h) {
                const TXRHeaderObject& header = *group.Header(h);
                int64_t size = 0;
                // A header is copied only when it is loaded, not deleted and of known size, so
                // damaged headers are left out.
                if (keep && header.Loaded() && !header.Deleted() && header.ObjectSize(size))
                    position = copyObject(position, header.Position(), size);
                if (progress)
                    progress->Step();
            }
        }
    }
    {
        TXProgressSection section(progress, 10);
        // An end record right after the last copied object closes the new chain.
        writeRecord(position, TXRChainRecord{EndTag(), 0, 0});
    }
    return true;
}
