#pragma once
// Record streams: the framework's binary container format.
//
// A record stream (a whole file, or a byte range of any stream starting at
// a base offset B) holds a 107-byte identity header and, after it, a chain
// of objects: named groups, and headers that belong to a group and carry a
// table of numbered resources (byte blocks). Every part carries a CRC-32
// (zlib's); a resource with a negative id is stored zlib-compressed.
// Objects are only ever appended; Compact writes a clean copy without the
// objects marked deleted or found damaged.
//
// Byte layout (little-endian; positions are 64-bit offsets from B):
//   0    identity header: FileTag, CRC of the 75-byte record, the record
//        (format 1, five identity numbers, name), 24 zero bytes
//   107  the chain: a 16-byte chain record (a link: LinkTag, CRC of the
//        next position, next position; or the end: EndTag, 12 zeros), each
//        link followed by one object that ends where the next chain record
//        starts. The last chain record is an end record.
//   group object:  GroupTag, record CRC, 85-byte record, then the group's
//                  data zlib-compressed (stored size in the record)
//   header object: HeaderTag, record CRC, 28-byte record, count x 16-byte
//                  resource table, then the resources' stored bytes in
//                  table order
// Tags are the tag base (16 bits, 0x5858 by default, "XX") plus a constant;
// with the default base they read "XXFQ", "XXNQ", "XXGQ", "XXHQ", "XXEQ".
//
// Appending keeps the chain terminated at every moment: an end record goes
// at the chain position Q first, then the object at Q + 16, then an end
// record where the object ends, and only then the link at Q that takes the
// chain over the object. A process that stops at any point leaves a stream
// whose chain ends in an end record (or, at worst, runs to the stream's end).
//
// Errors: every operation returns a Boolean and leaves its outcome in the
// calling thread's error record (XCore.Errors.h): success clears it (except
// an open that met no end record, which succeeds with 47 recorded), failure
// records one code, the first one that arose:
//   40 the CRC of a source range cannot be computed (the range runs past
//      the source's end)
//   41 a tag or CRC mismatch (identity header, link record, resource data),
//      or the identity header refused by OnCheckHeader
//   42 a wrong format number or identity (CheckIdentity); an identity header
//      that cannot be read at all
//   44 a read failure: a stream not open for reading, no such group, header
//      or resource, a resource that runs past the stream's end, damaged
//      compressed data, a file that cannot be opened for reading
//   45 a write failure: a stream not open for writing, no header under
//      construction or a full table, a file that cannot be created or
//      opened for writing; any failure of Compact
//   46 the directory cannot be read (Damaged is set): a chain record or an
//      object that runs past the stream's end, a next position that does not
//      move forward
//   47 no end record was met (the open still succeeds)
// With the raise flag set, a failure raises EXError with the recorded code.
//
// Hostile input: a walk over the chain only ever moves forward and never
// reads past the stream's end; tables and resource ranges are checked
// against the space their object has. Compressed data is bounded twice: one
// object (a group's data, a resource) never inflates beyond MaxInflatedSize
// bytes (XRMaxInflatedSize unless set; the writer refuses to compress more
// than that, so each object it writes reads back alone), and everything one
// open inflates together (the groups' data while the directory is read,
// then every compressed resource read) never goes beyond
// MaxTotalInflatedSize (XRMaxTotalInflatedSize unless set): a small stream
// of many objects that each stay under the first cap cannot add up to
// gigabytes. A group whose data would pass the total is not Loaded; a
// resource read that would fails with 44. A group or header whose record,
// table or data fails its check stays in the directory without Loaded; its
// resources can still be read, and Compact drops it.
//
// Ownership: a stream handed to OpenStream belongs to the caller and must
// outlive the record stream's open state; a file opened by OpenFile belongs
// to the record stream and is closed by Close. Groups own their data and
// their headers; the group list owns the groups. Not thread-safe: one
// thread uses a record stream at a time.

#include "Platform.MemoryStreams.h"
#include "Platform.Methods.h"
#include "Platform.Streams.h"
#include "XCore.Classes.h"
#include "XCore.Engine.Worker.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the record layouts below are read and written as they lie in memory");

// --- Constants -----------------------------------------------------------------

inline constexpr uint16_t XRDefaultTagBase = 0x5858;
inline constexpr uint32_t XRFileTagMark = 0x51460000;
inline constexpr uint32_t XRLinkTagMark = 0x514E0000;
inline constexpr uint32_t XRGroupTagMark = 0x51470000;
inline constexpr uint32_t XRHeaderTagMark = 0x51480000;
inline constexpr uint32_t XREndTagMark = 0x51450000;

// Open flags (one byte, combined with '|').
inline constexpr uint8_t XROpenCreate = 1; // write a new identity header
inline constexpr uint8_t XROpenModify = 2; // create when empty, else open what is there
inline constexpr uint8_t XROpenRead = 4;
inline constexpr uint8_t XROpenWrite = 8;

inline constexpr uint32_t XRFormatNumber = 1;
inline constexpr int32_t XRNameLength = 50;

// Error codes of this unit (41, 44 and 45 are XCore.ZLib.h's).
inline constexpr int32_t XRErrorCrc = 40;
inline constexpr int32_t XRErrorMismatch = 41;
inline constexpr int32_t XRErrorIdentity = 42;
inline constexpr int32_t XRErrorRead = 44;
inline constexpr int32_t XRErrorWrite = 45;
inline constexpr int32_t XRErrorDamaged = 46;
inline constexpr int32_t XRErrorNoEnd = 47;

// The most bytes one group's data or one compressed resource may inflate
// to, unless a record stream is told otherwise: a few hundred kilobytes of
// hostile zlib data could otherwise ask for gigabytes.
inline constexpr int64_t XRMaxInflatedSize = int64_t{256} << 20;
// The most bytes all compressed data read during one open may inflate to
// together, unless a record stream is told otherwise.
inline constexpr int64_t XRMaxTotalInflatedSize = int64_t{512} << 20;
static_assert(XRMaxInflatedSize <= XRMaxTotalInflatedSize);

// --- Byte layouts ----------------------------------------------------------------

#pragma pack(push, 1)

// A name field: a length byte, then up to 50 characters in the ANSI code
// page; spare bytes are zero.
struct TXRShortName {
    uint8_t Length;
    char Chars[XRNameLength];
};

// The 8 bytes every object and the identity header begin with: the tag and
// the CRC-32 of the record that follows.
struct TXRObjectPrefix {
    uint32_t Tag;
    uint32_t Crc;
};

struct TXRIdentityRecord {
    uint32_t Format;
    uint32_t Identity[5];
    TXRShortName Name;
};

struct TXRFileHeader {
    TXRObjectPrefix Prefix;
    TXRIdentityRecord Record;
    uint8_t Reserved[24];
};

// A link (Crc covers Next) or an end record (Crc and Next zero).
struct TXRChainRecord {
    uint32_t Tag;
    uint32_t Crc;
    uint64_t Next;
};

struct TXRGroupRecord {
    uint32_t DataCrc; // of the uncompressed data
    uint32_t Id;
    TXRShortName Name;
    uint8_t Reserved1;
    uint8_t Deleted;
    uint8_t Reserved2[16];
    uint64_t StoredSize;
};

struct TXRHeaderRecord {
    uint32_t TableCrc;
    uint32_t GroupId;
    int32_t Kind;
    uint8_t Reserved1;
    uint8_t Deleted;
    uint8_t Reserved2[4];
    uint16_t Count;
    uint8_t Reserved3[8];
};

// One resource table entry; an entry reserved but never filled is all zero.
struct TXRResRec {
    uint32_t Crc;        // of the uncompressed data
    int32_t Id;          // negative: stored zlib-compressed
    uint64_t StoredSize; // bytes in the stream
};

#pragma pack(pop)

static_assert(sizeof(TXRShortName) == 51);
static_assert(sizeof(TXRObjectPrefix) == 8);
static_assert(sizeof(TXRIdentityRecord) == 75);
static_assert(sizeof(TXRFileHeader) == 107);
static_assert(offsetof(TXRFileHeader, Record) + offsetof(TXRIdentityRecord, Name) == 32);
static_assert(offsetof(TXRFileHeader, Reserved) == 83);
static_assert(sizeof(TXRChainRecord) == 16);
static_assert(sizeof(TXRGroupRecord) == 85);
static_assert(offsetof(TXRGroupRecord, Name) == 8);
static_assert(offsetof(TXRGroupRecord, Deleted) == 60);
static_assert(offsetof(TXRGroupRecord, StoredSize) == 77);
static_assert(sizeof(TXRHeaderRecord) == 28);
static_assert(offsetof(TXRHeaderRecord, Deleted) == 13);
static_assert(offsetof(TXRHeaderRecord, Count) == 18);
static_assert(sizeof(TXRResRec) == 16);

inline constexpr int64_t XRPrefixSize = sizeof(TXRObjectPrefix);
inline constexpr int64_t XRFileHeaderSize = sizeof(TXRFileHeader);
inline constexpr int64_t XRChainRecordSize = sizeof(TXRChainRecord);
inline constexpr int64_t XRGroupObjectSize = sizeof(TXRObjectPrefix) + sizeof(TXRGroupRecord);
inline constexpr int64_t XRHeaderObjectSize = sizeof(TXRObjectPrefix) + sizeof(TXRHeaderRecord);
static_assert(XRGroupObjectSize == 93 && XRHeaderObjectSize == 36);

// The name as a name field: converted to the ANSI code page, cut to 50.
[[nodiscard]] TXRShortName XRShortName(const std::string& name);
// The name field's characters as UTF-8 (a length above 50 counts as 50).
[[nodiscard]] std::string XRNameText(const TXRShortName& name);
// Exact comparison of two name fields: length and characters.
[[nodiscard]] bool XRSameName(const TXRShortName& a, const TXRShortName& b);

// What SetIdentity writes and CheckIdentity expects: five numbers and a
// name (UTF-8 here; stored as a name field).
struct TXRIdentity {
    std::array<uint32_t, 5> Numbers{};
    std::string Name;
};

// --- Objects of the chain ------------------------------------------------------

// One object as known in memory: where its 8-byte prefix lies (relative to
// the base offset; 0 for a group known only from its headers) and whether
// its record and data were read with matching CRCs.
class TXRObject : public TXObject {
    X_CLASS(TXRObject, TXObject)
public:
    [[nodiscard]] int64_t Position() const noexcept { return FPosition; }
    void SetPosition(int64_t position) noexcept { FPosition = position; }
    [[nodiscard]] bool Loaded() const noexcept { return FLoaded; }
    void SetLoaded(bool loaded) noexcept { FLoaded = loaded; }

private:
    int64_t FPosition = 0;
    bool FLoaded = false;
};

// A header: its record and its resource table. The table holds Count
// entries when it was read or written; a header whose table could not be
// read has none (ResourceCount 0) whatever its record says.
class TXRHeaderObject : public TXRObject {
    X_CLASS(TXRHeaderObject, TXRObject)
public:
    [[nodiscard]] const TXRHeaderRecord& Record() const noexcept { return FRecord; }
    [[nodiscard]] TXRHeaderRecord& Record() noexcept { return FRecord; }
    [[nodiscard]] std::vector<TXRResRec>& Table() noexcept { return FTable; }
    [[nodiscard]] const std::vector<TXRResRec>& Table() const noexcept { return FTable; }

    [[nodiscard]] uint32_t GroupId() const noexcept { return FRecord.GroupId; }
    [[nodiscard]] int32_t Kind() const noexcept { return FRecord.Kind; }
    [[nodiscard]] bool Deleted() const noexcept { return FRecord.Deleted != 0; }
    [[nodiscard]] int32_t ResourceCount() const noexcept {
        return static_cast<int32_t>(FTable.size());
    }
    [[nodiscard]] const TXRResRec& Resource(int32_t index) const { return FTable.at(index); }

    // Where resource index's stored bytes begin, from the object's prefix:
    // 36 + table + the stored sizes before it. False when the sizes do not
    // add up to a position (hostile input).
    [[nodiscard]] bool ResourceOffset(int32_t index, int64_t& offset) const noexcept;
    // The whole object's size (prefix, record, table, every resource);
    // false when the sizes do not add up.
    [[nodiscard]] bool ObjectSize(int64_t& size) const noexcept;
    // The 16-byte table entries as they lie in the stream.
    [[nodiscard]] uint32_t TableCrc() const noexcept;

private:
    TXRHeaderRecord FRecord{};
    std::vector<TXRResRec> FTable;
};

class TXQHeaderObject : public TXRHeaderObject {
    X_CLASS(TXQHeaderObject, TXRHeaderObject)
};

// A group: its record, its data (uncompressed, owned) and its headers
// (owned, in chain order). A placeholder (Position 0) stands for a group
// whose headers came before its own object in the chain; it has no name
// until that object is met.
class TXRGroupObject : public TXRObject {
    X_CLASS(TXRGroupObject, TXRObject)
public:
    TXRGroupObject();
    ~TXRGroupObject() override;

    [[nodiscard]] const TXRGroupRecord& Record() const noexcept { return FRecord; }
    [[nodiscard]] TXRGroupRecord& Record() noexcept { return FRecord; }
    [[nodiscard]] uint32_t Id() const noexcept { return FRecord.Id; }
    [[nodiscard]] std::string Name() const { return XRNameText(FRecord.Name); }
    [[nodiscard]] bool Deleted() const noexcept { return FRecord.Deleted != 0; }
    [[nodiscard]] bool IsPlaceholder() const noexcept { return Position() == 0; }
    // The group's data; owned, valid as long as the group lives.
    [[nodiscard]] TMemoryStream& Data() const noexcept { return *FData; }

    [[nodiscard]] int32_t HeaderCount() const noexcept {
        return static_cast<int32_t>(FHeaders.size());
    }
    // nullptr when index is out of range.
    [[nodiscard]] TXRHeaderObject* Header(int32_t index) const noexcept;
    TXRHeaderObject* AddHeader(std::unique_ptr<TXRHeaderObject> header);

    // Takes over record, position, Loaded and data of another group object
    // (a placeholder meeting its group's object).
    void TakeOver(TXRGroupObject& source);

private:
    TXRGroupRecord FRecord{};
    std::unique_ptr<TMemoryStream> FData;
    std::vector<std::unique_ptr<TXRHeaderObject>> FHeaders;
};

class TXQGroupObject : public TXRGroupObject {
    X_CLASS(TXQGroupObject, TXRGroupObject)
};

using TXRGroupFactory = std::unique_ptr<TXRGroupObject> (*)();
using TXRHeaderFactory = std::unique_ptr<TXRHeaderObject> (*)();

// The groups of a record stream, owned, in the order they became known;
// creates groups and headers of the classes the stream asks for. Current is
// the group the last successful lookup by name found.
class TXRGroupList : public TXObject {
    X_CLASS(TXRGroupList, TXObject)
public:
    TXRGroupList(TXRGroupFactory groupFactory, TXRHeaderFactory headerFactory);
    ~TXRGroupList() override;

    [[nodiscard]] std::unique_ptr<TXRGroupObject> NewGroup() const { return FGroupFactory(); }
    [[nodiscard]] std::unique_ptr<TXRHeaderObject> NewHeader() const { return FHeaderFactory(); }

    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    [[nodiscard]] TXRGroupObject* Item(int32_t index) const noexcept;
    TXRGroupObject* Add(std::unique_ptr<TXRGroupObject> group);
    void Clear() noexcept;

    // The first group with this name (exact bytes of the name field;
    // placeholders have none). Becomes Current when found.
    TXRGroupObject* FindByName(const TXRShortName& name);
    // The first group with this id, placeholders included.
    [[nodiscard]] TXRGroupObject* FindById(uint32_t id) const noexcept;
    // The largest id known; 0 without groups.
    [[nodiscard]] uint32_t MaxId() const noexcept;
    [[nodiscard]] TXRGroupObject* Current() const noexcept { return FCurrent; }

private:
    TXRGroupFactory FGroupFactory;
    TXRHeaderFactory FHeaderFactory;
    std::vector<std::unique_ptr<TXRGroupObject>> FItems;
    TXRGroupObject* FCurrent = nullptr;
};

// OnCheckHeader(sender, accept): accept starts true; setting it false
// refuses the stream being opened.
using TXRCheckHeaderEvent = TMethod<void(TObject*, bool&)>;

// --- The record stream -----------------------------------------------------------

// The machinery common to record streams: tags, the identity header, the
// open modes and files, the chain's end records and links, the group list.
// Abstract: a concrete format reads the directory. Every operation takes a
// raise flag (failure raises EXError with the recorded code) and a worker
// whose progress it reports on (optional).
//
// States: closed -> open (after a successful open) -> closed; a failed
// open closes again. Damaged and EndFound describe the last directory read
// and survive Close (so a failed open can be told apart) until the next
// open.
class TXRStream : public TXPersistent {
    X_CLASS(TXRStream, TXPersistent)
public:
    ~TXRStream() override;

    // Tag base and the five tags derived from it.
    bool SetTagBase(uint16_t base);
    [[nodiscard]] uint16_t TagBase() const noexcept { return FTagBase; }
    [[nodiscard]] uint32_t FileTag() const noexcept { return FFileTag; }
    [[nodiscard]] uint32_t LinkTag() const noexcept { return FLinkTag; }
    [[nodiscard]] uint32_t GroupTag() const noexcept { return FGroupTag; }
    [[nodiscard]] uint32_t HeaderTag() const noexcept { return FHeaderTag; }
    [[nodiscard]] uint32_t EndTag() const noexcept { return FEndTag; }

    // Copies the five numbers and the name into the identity header the
    // next create writes.
    bool SetIdentity(const TXRIdentity& identity);
    // The identity header's numbers and name: the ones set, or after an
    // open the stream's own.
    [[nodiscard]] TXRIdentity Identity() const;
    [[nodiscard]] const TXRFileHeader& FileHeader() const noexcept { return FHeader; }

    // The identity check: an expected identity of five zeros and no name
    // accepts any stream; with no name, the five numbers must equal the
    // stream's; otherwise the numbers and the name field (length and
    // characters) must. A mismatch records 42. Meant to be called from an
    // OnCheckHeader handler.
    [[nodiscard]] bool CheckIdentity(const TXRIdentity& expected);

    // Opens on stream at base: Close first; flag 1 (or flag 2 with nothing
    // past base) writes a new identity header, anything else reads the
    // identity header and the directory.
    [[nodiscard]] bool OpenStream(uint8_t flags, TStream& stream, int64_t base = 0,
                                  bool raise = false, IXWorker* worker = nullptr);
    // The same on a file the record stream opens and owns: to create (base
    // 0) with no sharing; to read and write with other writers denied when
    // writing is allowed, or a modify-open finds the file, or a create-open
    // has a base offset (the file is then not truncated); read-only with
    // other writers denied otherwise.
    [[nodiscard]] bool OpenFile(uint8_t flags, const std::string& fileName, int64_t base = 0,
                                bool raise = false, IXWorker* worker = nullptr);
    // Forgets groups and headers, frees an owned file, clears the flags;
    // the format number goes back to 1, the base offset to 0. Always true.
    bool Close();

    [[nodiscard]] bool IsOpen() const noexcept { return FStream != nullptr; }
    [[nodiscard]] bool CanRead() const noexcept { return IsOpen() && (FFlags & XROpenRead) != 0; }
    [[nodiscard]] bool CanWrite() const noexcept { return IsOpen() && (FFlags & XROpenWrite) != 0; }

    [[nodiscard]] uint8_t Flags() const noexcept { return FFlags; }
    [[nodiscard]] TStream* Stream() const noexcept { return FStream; }
    [[nodiscard]] int64_t BaseOffset() const noexcept { return FBase; }
    // Where the next chain record goes (relative to the base offset).
    [[nodiscard]] int64_t ChainPosition() const noexcept { return FChainPosition; }
    [[nodiscard]] bool Damaged() const noexcept { return FDamaged; }
    [[nodiscard]] bool EndFound() const noexcept { return FEndFound; }
    [[nodiscard]] bool Appending() const noexcept { return FAppending; }
    // zlib step (XCore.ZLib.h) for negative-id resources; 2 (default level).
    [[nodiscard]] uint8_t ResourceLevel() const noexcept { return FResourceLevel; }
    void SetResourceLevel(uint8_t level) noexcept { FResourceLevel = level; }
    // The most bytes compressed data may inflate to (see above).
    [[nodiscard]] int64_t MaxInflatedSize() const noexcept { return FMaxInflatedSize; }
    void SetMaxInflatedSize(int64_t size) noexcept { FMaxInflatedSize = size; }
    // The most bytes everything one open inflates may add up to (see above).
    [[nodiscard]] int64_t MaxTotalInflatedSize() const noexcept { return FMaxTotalInflatedSize; }
    void SetMaxTotalInflatedSize(int64_t size) noexcept { FMaxTotalInflatedSize = size; }
    // The bytes compressed data inflated to since the last open (kept after
    // Close, for the caller's own accounting).
    [[nodiscard]] int64_t InflatedSize() const noexcept { return FInflatedSize; }

    [[nodiscard]] TXRGroupList& Groups() noexcept { return FGroups; }
    [[nodiscard]] const TXRGroupList& Groups() const noexcept { return FGroups; }
    // The group of that name (Current when found), or nullptr.
    TXRGroupObject* FindGroup(const std::string& name);

    [[nodiscard]] const TXRCheckHeaderEvent& OnCheckHeader() const noexcept {
        return FOnCheckHeader;
    }
    void SetOnCheckHeader(const TXRCheckHeaderEvent& handler) noexcept { FOnCheckHeader = handler; }

protected:
    TXRStream(TXRGroupFactory groupFactory, TXRHeaderFactory headerFactory);

    // Reads the chain after a successful identity header read; true when the
    // directory counts as read. Failures raise (see the .cpp's failure type)
    // or answer false with a code recorded.
    [[nodiscard]] virtual bool ReadDirectory(IXWorker* worker) = 0;

    // Close, then take the stream, flags and base; owned (when given) is
    // the stream itself, freed by Close.
    void Attach(uint8_t flags, TStream& stream, std::unique_ptr<TStream> owned, int64_t base);
    // Close, then open fileName as the flags ask (see OpenFile) and attach
    // it. A file that cannot be opened fails with 44 (read-only) or 45.
    void AttachFile(uint8_t flags, const std::string& fileName, int64_t base);
    // The rest of an open once attached: a new identity header, or the
    // identity header and the directory read. Closes again on failure.
    [[nodiscard]] bool OpenAttached(IXWorker* worker);
    // True when the open must write a new identity header: flag 1, or
    // flag 2 with nothing past the base.
    [[nodiscard]] bool WantsNewHeader();

    // Writes the identity header at the base (format 1); the chain position
    // becomes 107 unless groups are known or the stream is appending.
    void WriteIdentityHeader();
    // Reads and checks the identity header, then asks OnCheckHeader.
    // Records 41 or 42 and answers false when it is refused.
    [[nodiscard]] bool ReadIdentityHeader();

    // Transfers at positions relative to the base; short transfers raise.
    void ReadAt(int64_t position, void* buffer, int64_t count);
    void WriteAt(int64_t position, const void* buffer, int64_t count);
    // Bytes of the stream past the base (0 when the base lies beyond).
    [[nodiscard]] int64_t StreamLength();
    [[nodiscard]] TXRChainRecord ReadChainRecord(int64_t position);
    void WriteEndRecord(int64_t position);
    void WriteLinkRecord(int64_t position, int64_t next);
    [[nodiscard]] bool IsValidLink(const TXRChainRecord& record) const noexcept;
    [[nodiscard]] bool IsEndRecord(const TXRChainRecord& record) const noexcept;

    void SetChainPosition(int64_t position) noexcept { FChainPosition = position; }
    void SetDamaged(bool damaged) noexcept { FDamaged = damaged; }
    void SetEndFound(bool found) noexcept { FEndFound = found; }
    void SetAppending(bool appending) noexcept { FAppending = appending; }
    // The most bytes the next compressed object may inflate to: the
    // per-object cap or what is left of the total, whichever is smaller.
    [[nodiscard]] int64_t InflateRoom() const noexcept;
    void CountInflated(int64_t bytes) noexcept { FInflatedSize += bytes; }
    // Hook for a format's own per-open state; runs inside Close.
    virtual void ClearOpenState() {}

private:
    uint16_t FTagBase = XRDefaultTagBase;
    uint32_t FFileTag = 0;
    uint32_t FLinkTag = 0;
    uint32_t FGroupTag = 0;
    uint32_t FHeaderTag = 0;
    uint32_t FEndTag = 0;
    TXRFileHeader FHeader{};
    uint8_t FResourceLevel = 2;
    int64_t FMaxInflatedSize = XRMaxInflatedSize;
    int64_t FMaxTotalInflatedSize = XRMaxTotalInflatedSize;
    int64_t FInflatedSize = 0;
    uint8_t FFlags = 0;
    TStream* FStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    int64_t FBase = 0;
    int64_t FChainPosition = 0;
    bool FAppending = false;
    bool FDamaged = false;
    bool FEndFound = false;
    TXRGroupList FGroups;
    TXRCheckHeaderEvent FOnCheckHeader;
};

// The record stream format the framework uses: groups, headers and
// resources as laid out above.
//
// Writing: AddGroup appends a group; BeginHeader, AddResource (up to the
// header's count) and EndHeader append one header. While a header is under
// construction no other object can be appended; its resources follow its
// table directly. Reading: ReadResource by group name, header index and
// resource index. Compact writes a clean copy.
//
// Appending to an existing stream (OpenStreamToAppend/OpenFileToAppend)
// does not read the directory: it checks the identity header and notes the
// groups' names and ids only, so that a group added now gets a fresh id
// and a header can be appended to a group that is already there.
class TXQStream : public TXRStream {
    X_CLASS(TXQStream, TXRStream)
public:
    TXQStream();
    ~TXQStream() override;

    // Opens an existing stream for appending (a new or empty one gets its
    // identity header as with OpenStream). The chain position is the
    // stream's end, moved back 16 bytes when the last 16 bytes are an end
    // record or a link record (the next append overwrites it).
    [[nodiscard]] bool OpenStreamToAppend(uint8_t flags, TStream& stream, int64_t base = 0,
                                          bool raise = false, IXWorker* worker = nullptr);
    [[nodiscard]] bool OpenFileToAppend(uint8_t flags, const std::string& fileName,
                                        int64_t base = 0, bool raise = false,
                                        IXWorker* worker = nullptr);

    // Appends the group name (the largest id known + 1) with the whole of
    // data (nullptr: none), zlib-compressed; a group of that name already
    // there makes it succeed without writing.
    [[nodiscard]] bool AddGroup(const std::string& name, TStream* data = nullptr,
                                bool raise = false, IXWorker* worker = nullptr);

    // Starts a header of kind for the group groupName with room for count
    // resources; its table is written zeroed and filled by AddResource.
    [[nodiscard]] bool BeginHeader(const std::string& groupName, int32_t kind, uint16_t count,
                                   bool raise = false, IXWorker* worker = nullptr);
    // Fills the next table entry with size bytes of buffer (stored
    // compressed when id is negative).
    [[nodiscard]] bool AddResource(int32_t id, const void* buffer, int64_t size, bool raise = false,
                                   IXWorker* worker = nullptr);
    // The same with count bytes of source from start.
    [[nodiscard]] bool AddResource(int32_t id, TStream& source, int64_t start, int64_t count,
                                   bool raise = false, IXWorker* worker = nullptr);
    // The text (UTF-8) stored in the ANSI code page, without terminator.
    [[nodiscard]] bool AddResourceText(int32_t id, const std::string& text, bool raise = false,
                                       IXWorker* worker = nullptr);
    // Writes the filled table and takes the chain over the header.
    [[nodiscard]] bool EndHeader(bool raise = false, IXWorker* worker = nullptr);
    [[nodiscard]] bool HeaderOpen() const noexcept { return FBuilding != nullptr; }

    // Reads a resource's data (decompressed when its id is negative) into
    // target, which is first set to position 0 and afterwards ends where
    // the data ends; then checks the data's CRC (mismatch: 41). After a
    // failure the target (or the byte string) holds what was read.
    [[nodiscard]] bool ReadResource(const std::string& groupName, int32_t headerIndex,
                                    int32_t resourceIndex, TStream& target, bool raise = false,
                                    IXWorker* worker = nullptr);
    [[nodiscard]] bool ReadResource(const std::string& groupName, int32_t headerIndex,
                                    int32_t resourceIndex, std::string& bytes, bool raise = false,
                                    IXWorker* worker = nullptr);
    // Only when the stored id's absolute value equals expectedId's.
    [[nodiscard]] bool ReadResource(const std::string& groupName, int32_t headerIndex,
                                    int32_t resourceIndex, int32_t expectedId, TStream& target,
                                    bool raise = false, IXWorker* worker = nullptr);
    [[nodiscard]] bool ReadResource(const std::string& groupName, int32_t headerIndex,
                                    int32_t resourceIndex, int32_t expectedId, std::string& bytes,
                                    bool raise = false, IXWorker* worker = nullptr);
    // The resource's bytes as text, one character per byte through the
    // ANSI code page (UTF-8 here).
    [[nodiscard]] bool ReadResourceText(const std::string& groupName, int32_t headerIndex,
                                        int32_t resourceIndex, std::string& text,
                                        bool raise = false, IXWorker* worker = nullptr);

    // Writes a clean copy of the record stream to target, from its position
    // on: the identity header, then every Loaded group that is not deleted
    // followed by its Loaded headers that are not deleted, copied unchanged
    // behind fresh links, and an end record. A group known only from its
    // headers contributes its headers. Progress: sections of 10, 80 and 10
    // percent, one step per header in the second.
    [[nodiscard]] bool Compact(TStream& target, bool raise = false, IXWorker* worker = nullptr);

protected:
    [[nodiscard]] bool ReadDirectory(IXWorker* worker) override;
    void ClearOpenState() override;

private:
    struct TXKnownGroup {
        TXRShortName Name;
        uint32_t Id;
    };

    // The object at position, which must end by limit (its link's next).
    void ReadObject(int64_t position, int64_t limit);
    void ReadGroupObject(int64_t position, int64_t limit, const TXRObjectPrefix& prefix);
    // Inflates the group's stored data into its memory; true when it fits
    // before limit, inflates cleanly and matches its CRC.
    bool ReadGroupData(TXRGroupObject& group, int64_t start, int64_t limit);
    void ReadHeaderObject(int64_t position, int64_t limit, const TXRObjectPrefix& prefix);
    void WriteHeaderObject(const TXRHeaderObject& header);
    // The rest of an append-open once attached.
    [[nodiscard]] bool OpenAttachedToAppend();
    // Notes the groups' names and ids of the chain, tolerating damage.
    void ScanGroups();

    // The group named name, among the groups read or written and those
    // noted when opened for appending: its id, and the group object when
    // there is one (nullptr for a group only noted).
    [[nodiscard]] bool FindKnownGroup(const TXRShortName& name, uint32_t& id,
                                      TXRGroupObject*& group);
    [[nodiscard]] uint32_t LargestKnownId() const noexcept;

    bool DoAddGroup(const std::string& name, TStream* data, IXWorker* worker);
    bool DoBeginHeader(const std::string& groupName, int32_t kind, uint16_t count);
    bool DoAddResource(int32_t id, TStream* source, const void* buffer, int64_t start,
                       int64_t count, IXWorker* worker);
    bool DoEndHeader();
    // The header at headerIndex of the group named groupName and its entry
    // at resourceIndex; false (44) when any of them is missing.
    bool FindResource(const std::string& groupName, int32_t headerIndex, int32_t resourceIndex,
                      TXRHeaderObject*& header, TXRResRec& entry);
    bool DoReadResource(const std::string& groupName, int32_t headerIndex, int32_t resourceIndex,
                        const int32_t* expectedId, TStream& target, IXWorker* worker);
    bool DoCompact(TStream& target, IXWorker* worker);

    std::vector<TXKnownGroup> FAppendGroups;
    std::vector<uint32_t> FAppendHeaderIds;     // group ids the headers name
    std::unique_ptr<TXRHeaderObject> FBuilding; // the header under construction
    TXRGroupObject* FBuildingGroup = nullptr;   // its group, when in the list
    int32_t FResourceCounter = 0;
    int64_t FBuildingEnd = 0; // where its next resource goes
};
