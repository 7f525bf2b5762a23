// Object texts: the object XML document and component text into an object
// with a property of every kind, and wrapper documents, which name the
// class of the object they hold.
#include "FuzzSupport.h"
#include "IniTestClasses.h"
#include "Platform.ClassRegistry.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.ObjectXml.h"
#include "XCore.XmlFiler.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartUnitsOnce({PlatformClassRegistryUnit, XCoreErrorsUnit, XCoreEngineWorkerUnit});
    RegisterTestShapes();
    RegisterClass<TTestFont>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TSelectedInput input = SelectReader(data, size, 3);
    try {
        switch (input.Choice) {
        case 0: {
            TAllKindsIni object;
            XMLTextToObject(&object, input.Bytes);
            break;
        }
        case 1: {
            TAllKindsIni object;
            TextToObject(input.Bytes, &object);
            break;
        }
        default: {
            TBytesStream stream(input.Bytes);
            std::unique_ptr<TPersistent> object(ReadObject(stream));
            break;
        }
        }
    } catch (const std::exception&) {
        // refusing the text is the reader's right
    }
    return 0;
}
