// The filers: a record stream read by the stream filer (a root object with
// side data and a collection of stream items), and object documents read by
// the XML filer into an object and into a collection.
#include "FuzzShelf.h"
#include "FuzzSupport.h"
#include "IniTestClasses.h"
#include "Platform.ClassRegistry.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.StreamFiler.h"
#include "XCore.StreamObjects.h"
#include "XCore.XmlFiler.h"
#include "XmlFilerTestClasses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit});
    RegisterTestShapes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TSelectedInput input = SelectReader(data, size, 3);
    switch (input.Choice) {
    case 0: {
        TShelf shelf;
        TShelfFiler filer;
        filer.SetInflateLimits(int64_t{1} << 20, int64_t{4} << 20);
        filer.Prepare(&shelf, XFilerModeWhole, {});
        (void)filer.LoadFromBytesAuto(input.Bytes);
        break;
    }
    case 1: {
        TAllKindsIni object;
        TXMLFiler filer;
        filer.Prepare(&object, XFilerModeWhole, {});
        (void)filer.LoadFromBytesAuto(input.Bytes);
        break;
    }
    default: {
        xmlfilertest::TXmlServers servers;
        TXMLFiler filer;
        filer.Prepare(&servers, XFilerModeWhole, {});
        (void)filer.LoadFromBytesAuto(input.Bytes);
        break;
    }
    }
    return 0;
}
