// The record stream: its directory read, every resource of it read, a
// compaction, and an append to the stream as it is.
#include "FuzzSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.RStreams.h"

namespace {

// Small caps keep each input fast; the caps themselves are under test.
void Limit(TXQStream& stream) {
    // Caps each inflated resource at 1 << 20 and the whole stream's inflated total at 4 << 20.
    stream.SetMaxInflatedSize(int64_t{1} << 20);
    stream.SetMaxTotalInflatedSize(int64_t{4} << 20);
}

// Walks every group and header, reading each resource into a throwaway stream. It stops at 64
// resources per header, so an input claiming a huge count stays fast.
void ReadEverything(TXQStream& stream) {
    TXRGroupList& groups = stream.Groups();
    for (int g = 0; g < groups.Count(); ++g) {
        TXRGroupObject* group = groups.Item(g);
        const std::string name = group->Name();
        for (int32_t h = 0; h < group->HeaderCount(); ++h) {
            const int32_t count = group->Header(h)->ResourceCount();
            for (int32_t r = 0; r < count && r < 64; ++r) {
                TBytesStream target;
                (void)stream.ReadResource(name, h, r, target);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({XCoreErrorsUnit, XCoreEngineWorkerUnit});
    return 0;
}

// The same bytes are used twice. They are first opened for reading, read through and compacted.
// They are then opened for append, given a new group and a header with two resources, closed and
// read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = InputText(data, size);
    {
        TBytesStream source(bytes);
        TXQStream stream;
        Limit(stream);
        // A failed open skips the rest of this block; the results of reading and compacting are
        // discarded.
        if (stream.OpenStream(XROpenRead, source)) {
            ReadEverything(stream);
            TBytesStream compacted;
            (void)stream.Compact(compacted);
        }
    }
    {
        TBytesStream target(bytes);
        TXQStream stream;
        Limit(stream);
        if (stream.OpenStreamToAppend(XROpenWrite, target)) {
            TBytesStream groupData("appended");
            (void)stream.AddGroup("Appended", &groupData);
            if (stream.BeginHeader("Appended", 1, 2)) {
                (void)stream.AddResource(-1, "compressed", 10);
                (void)stream.AddResource(2, "stored", 6);
                (void)stream.EndHeader();
            }
        }
        // Close runs whether or not the append open succeeded, and it runs before the target is
        // reopened for reading.
        stream.Close();
        TXQStream reader;
        Limit(reader);
        if (reader.OpenStream(XROpenRead, target))
            ReadEverything(reader);
    }
    return 0;
}
