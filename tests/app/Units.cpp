#include "TestSupport.h"

// The system and application units are not started here: the system object
// resolves (and creates) the user's folders, so each test starts them itself
// after pointing the environment at a temporary home.
std::vector<TUnit> TestUnits() {
    return {};
}
