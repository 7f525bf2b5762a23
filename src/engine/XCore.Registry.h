#pragma once
// TXRegistry: the platform's per-user registry with two reads that never
// fail. Callers that treat a missing or unreadable value like a default (the
// application wizard's language and data-folder values) use these instead of
// catching the platform's errors themselves.

#include "Platform.Registry.h"

#include <cstdint>
#include <string>

class TXRegistry : public TRegistry {
    X_CLASS(TXRegistry, TRegistry)
public:
    // The value as an Integer when it exists and reads as one; otherwise
    // defaultValue. Never raises.
    [[nodiscard]] int32_t ReadIntegerDef(const std::string& name, int32_t defaultValue) const;
    // The value as a string when it exists and reads as one; otherwise
    // defaultValue. Never raises.
    [[nodiscard]] std::string ReadStringDef(const std::string& name,
                                            const std::string& defaultValue) const;
};
