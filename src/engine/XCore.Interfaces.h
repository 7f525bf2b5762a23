#pragma once
// Small interfaces shared by the framework's base classes.

#include "Platform.Interfaces.h"

#include <string>

// Access to an object's own re-entrant monitor.
class IXThreadable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0x8C5471A3, 0x7CC6, 0x43D4, {0xAC, 0x58, 0x9D, 0x9E, 0xC7, 0x71, 0x16, 0x7A}};
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class TPersistent;
class TStream;

// Copying into an object through an interface. Assign takes a persistent
// source, AssignInterface an interface source (the object behind it is used
// when the interface itself offers nothing to copy).
class IXAssignable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0xE5DB37F6, 0xBC83, 0x405A, {0x82, 0xCB, 0x7B, 0xDE, 0xBF, 0x95, 0x3B, 0x04}};
    virtual void Assign(TPersistent* source) = 0;
    virtual void AssignInterface(IInterface* source) = 0;
};

// An object with a name. AssignData and AssignDataInterface copy everything
// but the name. Derives virtually from IXAssignable so a class that already
// implements IXAssignable shares those operations.
class IXNameable : public virtual IXAssignable {
public:
    static constexpr TGUID IID{
        0xFABE2ECB, 0xD8BC, 0x4916, {0x99, 0x28, 0xD8, 0x90, 0x56, 0xD8, 0x31, 0xC2}};
    [[nodiscard]] virtual std::string GetName() = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void AssignData(TPersistent* source) = 0;
    virtual void AssignDataInterface(IInterface* source) = 0;
};

// Serialisation hooks of persistent objects. No class of the framework gives
// them behaviour yet; they are the extension point for custom stream formats.
class IXSerializable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0xFF56EF0E, 0xA1A6, 0x431D, {0x99, 0x9E, 0xCA, 0x23, 0x82, 0x1A, 0x89, 0x9C}};
    virtual void Serialize(TStream* stream) = 0;
    virtual void Deserialize(TStream* stream) = 0;
};

// Objects that a filer tells, before writing them, whether to store their
// data blocks.
class IXDataStorable : public virtual IInterface {
public:
    virtual void SetStoreData(bool storeData) = 0;
};
