// Languages: a language table (the word stream of identifiers and radix-36
// texts) loaded into the language engine, and a language project read by
// the language filer.
#include "FuzzSupport.h"
#include "Platform.ClassRegistry.h"
#include "XAppW.LgFiler.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit,
                    XCoreLocaleUnit, XNimbraLgUnit, XNimbraLgYDataUnit});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TSelectedInput input = SelectReader(data, size, 2);
    if (input.Choice == 0) {
        TBytesStream words(input.Bytes);
        Lg()->ReplaceWords(words, true);
        (void)Lg()->GetText(0x80000102);
    } else {
        std::unique_ptr<TXLgProject> project(XCreate<TXLgProject>());
        TXLgFiler filer;
        filer.SetInflateLimits(int64_t{1} << 20, int64_t{4} << 20);
        filer.Prepare(project.get(), XFilerModeWhole, {});
        (void)filer.LoadFromBytesAuto(input.Bytes);
    }
    return 0;
}
