// The zlib container: compressed ranges read into memory and into text, a
// compressed block read into a buffer, and a data container's compressed
// "CData" as component text carries it.
#include "FuzzSupport.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Streams.h"
#include "XCore.ZLib.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({XCoreErrorsUnit, XCoreEngineWorkerUnit});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytesStream source(InputText(data, size));
    const auto stored = static_cast<int64_t>(size);
    // What a reader of outside data does: a cap in front of the memory.
    TMemoryStream memory;
    TXWriteLimit limited(memory, int64_t{8} << 20);
    (void)ReadRange(source, 0, stored, true, limited);
    (void)ReadRangeWithCrc(source, 0, stored, true, limited, 0);
    std::vector<char> block(4096);
    (void)ReadBlock(source, 0, block.data(), static_cast<int64_t>(block.size()), true);
    if (size < 4096) {
        std::string text;
        (void)ReadText(source, 0, stored, true, text);
    }
    return 0;
}
