#pragma once
// Small interfaces shared by the framework's base classes.

#include "Platform.Interfaces.h"

// Access to an object's own re-entrant monitor.
class IXThreadable : public virtual IInterface {
public:
    static constexpr TGUID IID{0x8C5471A3, 0x7CC6, 0x43D4, {0xAC, 0x58, 0x9D, 0x9E, 0xC7, 0x71, 0x16, 0x7A}};
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};
