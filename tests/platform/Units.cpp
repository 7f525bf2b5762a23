#include "TestSupport.h"

std::vector<TUnit> TestUnits() { return {}; }
