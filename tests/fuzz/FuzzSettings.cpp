// The settings file as the program reads it at every start: zlib data, the
// XML document (with or without a byte-order mark) or component text, into
// a settings object with a property of every kind; then written back.
#include "FuzzSupport.h"
#include "IniTestClasses.h"
#include "Platform.ClassRegistry.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit});
    RegisterTestShapes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAllKindsIni settings;
    TBytesStream input(InputText(data, size));
    if (settings.LoadFromStream(input)) {
        TBytesStream output;
        (void)settings.SaveToStream(output, size % 2 == 0);
    }
    return 0;
}
