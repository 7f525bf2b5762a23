#pragma once
// Catalogue entries built byte by byte, the way an update server that knows
// only the published formats builds them: the record stream container
// (identity header, link records, one group, one header, resource table,
// end record, CRC-32 everywhere, negative ids zlib-compressed) and the
// object XML documents of the wrapper component. Nothing here calls the
// program's own writers, so a reader test over these bytes cannot pass
// merely because reader and writer share a mistake.
//
// The record of one entry: group "TocItem" (id 1, empty data); one header of
// kind 3 in that group with three resources: -3 the entry's wrapper
// document, -6 the data index (one item "Data", Idx 2), -2 the picture.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace TocEntryBytes {

inline void PutU16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}
inline void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void PutU64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
// A ShortString[50]: length byte, characters, zero padding to 51 bytes.
inline void PutName(std::string& out, const std::string& name) {
    out += static_cast<char>(name.size());
    out += name;
    out.append(50 - name.size(), '\0');
}
inline uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                       reinterpret_cast<const Bytef*>(bytes.data()),
                                       static_cast<uInt>(bytes.size())));
}
inline std::string Deflate(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// The five tags with the default tag base 0x5858.
inline constexpr uint32_t FileTag = 0x51465858;   // "XXFQ"
inline constexpr uint32_t LinkTag = 0x514E5858;   // "XXNQ"
inline constexpr uint32_t GroupTag = 0x51475858;  // "XXGQ"
inline constexpr uint32_t HeaderTag = 0x51485858; // "XXHQ"
inline constexpr uint32_t EndTag = 0x51455858;    // "XXEQ"

struct TResource {
    int32_t Id;
    std::string Data; // uncompressed
};

// A link record at `at` whose next chain record starts at `next`.
inline std::string Link(uint64_t next) {
    std::string position;
    PutU64(position, next);
    std::string out;
    PutU32(out, LinkTag);
    PutU32(out, Crc(position));
    return out + position;
}

// A whole record stream: identity (five numbers, name), one group of that
// name and one header of `kind` holding `resources`.
inline std::string RecordStream(const std::vector<uint32_t>& identity, const std::string& name,
                                int32_t kind, const std::vector<TResource>& resources) {
    std::string record;
    PutU32(record, 1); // format number
    for (uint32_t number : identity)
        PutU32(record, number);
    PutName(record, name);
    std::string out;
    PutU32(out, FileTag);
    PutU32(out, Crc(record));
    out += record;
    out.append(24, '\0');

    // The group: id 1, empty data.
    const std::string groupData = Deflate({});
    std::string groupRecord;
    PutU32(groupRecord, Crc({}));
    PutU32(groupRecord, 1);
    PutName(groupRecord, name);
    groupRecord += '\0'; // reserved
    groupRecord += '\0'; // not deleted
    groupRecord.append(16, '\0');
    PutU64(groupRecord, groupData.size());
    std::string group;
    PutU32(group, GroupTag);
    PutU32(group, Crc(groupRecord));
    group += groupRecord + groupData;
    out += Link(out.size() + 16 + group.size()) + group;

    // The header with its table and the stored resources.
    std::string table;
    std::string stored;
    for (const TResource& resource : resources) {
        const std::string bytes = resource.Id < 0 ? Deflate(resource.Data) : resource.Data;
        PutU32(table, Crc(resource.Data));
        PutU32(table, static_cast<uint32_t>(resource.Id));
        PutU64(table, bytes.size());
        stored += bytes;
    }
    std::string headerRecord;
    PutU32(headerRecord, Crc(table));
    PutU32(headerRecord, 1); // the group's id
    PutU32(headerRecord, static_cast<uint32_t>(kind));
    headerRecord += '\0'; // reserved
    headerRecord += '\0'; // not deleted
    headerRecord.append(4, '\0');
    PutU16(headerRecord, static_cast<uint16_t>(resources.size()));
    headerRecord.append(8, '\0');
    std::string header;
    PutU32(header, HeaderTag);
    PutU32(header, Crc(headerRecord));
    header += headerRecord + table + stored;
    out += Link(out.size() + 16 + header.size()) + header;

    PutU32(out, EndTag);
    out.append(12, '\0');
    return out;
}

// --- Object XML ---------------------------------------------------------------------

inline std::string P(const std::string& name, const std::string& text) {
    return "<p name=\"" + name + "\">" + text + "</p>";
}
inline std::string O(const std::string& name, const std::string& inner) {
    return "<o name=\"" + name + "\">" + inner + "</o>";
}
inline std::string I(const std::string& name, const std::string& inner) {
    return "<i name=\"" + name + "\">" + inner + "</i>";
}
// One item of localized strings: its language and text.
inline std::string Text(uint32_t lgId, const std::string& text) {
    return I("", P("LgID", std::to_string(lgId)) + P("s", text));
}
// The wrapper component's document around an object of className whose
// published properties are `properties`.
inline std::string Wrapped(const std::string& className, const std::string& properties) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><objects><o name=\"\">" +
           P("ObjClassName", className) + O("Obj", properties) + "</o></objects>";
}

// The bytes of one catalogue entry: entryProperties are the entry's own
// properties (the elements inside its "Obj"), picture the raw picture.
inline std::string Entry(const std::string& entryProperties, const std::string& picture) {
    const std::string index =
        Wrapped("TXDataIndex",
                P("LgID", "0") +
                    O("DataIndex", I("Data", P("Name", "Data") + P("LgID", "0") + P("Idx", "2"))));
    return RecordStream({250, 250, 0, 0, 0}, "TocItem", 3,
                        {{-3, Wrapped("TXTocItem", entryProperties)}, {-6, index}, {-2, picture}});
}

// A small entry of a group with a caption in language lgId.
inline std::string SimpleEntry(const std::string& group, uint32_t lgId,
                               const std::string& caption) {
    return Entry(P("GroupName", group) + O("Caption", Text(lgId, caption)), {});
}

} // namespace TocEntryBytes
