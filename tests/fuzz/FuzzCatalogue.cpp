// The catalogue of an update answer: the tagged entries with their records,
// and one entry's record alone (a record stream read by the entry filer).
#include "FuzzSupport.h"
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.Toc.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit,
                    XCoreLocaleUnit, XNimbraLgUnit, XNimbraLgYDataUnit, XNimbraTocUnit});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TSelectedInput input = SelectReader(data, size, 2);
    std::unique_ptr<TXTocCollection> catalogue(XCreate<TXTocCollection>());
    if (input.Choice == 0) {
        (void)ReadCatalogueData(input.Bytes, *catalogue);
    } else {
        TXTocItem* entry = catalogue->Add();
        entry->SetDisplayName("entry");
        (void)ReadTocItemRecord(input.Bytes, *entry);
    }
    return 0;
}
