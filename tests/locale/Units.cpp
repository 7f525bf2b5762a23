/*
 * Lists the three units, via TestUnits, that the locale tests bring in.
 */
#include "TestSupport.h"
#include "XCore.Locale.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

std::vector<TUnit> TestUnits() {
    return {XCoreLocaleUnit, XNimbraLgUnit, XNimbraLgYDataUnit};
}
