// An update server's answer: the envelope (status code, format, data), the
// radix-25 text of format 1, and a server list in the data.
#include "DIro.Classes.h"
#include "FuzzSupport.h"
#include "Platform.ClassRegistry.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.XmlFiler.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TSelectedInput input = SelectReader(data, size, 3);
    switch (input.Choice) {
    case 0: {
        std::string answer = input.Bytes;
        TXNetDataFiler filer;
        (void)filer.Read(answer);
        break;
    }
    case 1:
        (void)DecodeRadix25Text(input.Bytes);
        break;
    default: {
        std::unique_ptr<TXServerCollection> list(XCreate<TXServerCollection>());
        TXMLFiler reader;
        reader.Prepare(list.get(), XFilerModeWhole, {});
        if (reader.LoadFromBytesAuto(input.Bytes))
            (void)list->Text();
        break;
    }
    }
    return 0;
}
