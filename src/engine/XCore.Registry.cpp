#include "XCore.Registry.h"

int32_t TXRegistry::ReadIntegerDef(const std::string& name, int32_t defaultValue) const {
    try {
        if (ValueExists(name))
            return ReadInteger(name);
    } catch (...) {
        // A value of another type or a store that cannot be read: the default.
    }
    return defaultValue;
}

std::string TXRegistry::ReadStringDef(const std::string& name,
                                      const std::string& defaultValue) const {
    try {
        if (ValueExists(name))
            return ReadString(name);
    } catch (...) {
        // As above: registry errors never reach the caller of these reads.
    }
    return defaultValue;
}
