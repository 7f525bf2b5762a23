#pragma once
// The classes the XML filer and stream filer tests store: a point and a
// descendant of it (registered), a persistent class nobody registers, a
// registered class that is not persistent, and a collection of servers.
// TXmlPoint::Alive counts the points alive, so tests see what was freed.

#include "Platform.ClassRegistry.h"
#include "Platform.TypInfo.h"
#include "XClasses.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"
#include "XCore.Filer.h"

#include <cstdint>
#include <string>

namespace xmlfilertest {

class TXmlPoint : public TXFilerableObject {
    X_CLASS(TXmlPoint, TXFilerableObject)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, X, FX)
    X_PROPERTY_FIELD(int32_t, Y, FY)
    X_PROPERTY_FIELD(std::string, Caption, FCaption)
    X_PUBLISHED_END
public:
    TXmlPoint() { ++Alive; }
    ~TXmlPoint() override { --Alive; }

    bool AssignFrom(TPersistent* source) override {
        if (auto* point = dynamic_cast<TXmlPoint*>(source)) {
            FX = point->FX;
            FY = point->FY;
            FCaption = point->FCaption;
        }
        return TXFilerableObject::AssignFrom(source);
    }

    int32_t FX = 0;
    int32_t FY = 0;
    std::string FCaption;
    static inline int Alive = 0;
};

class TXmlPoint3 : public TXmlPoint {
    X_CLASS(TXmlPoint3, TXmlPoint)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Z, FZ)
    X_PUBLISHED_END
public:
    int32_t FZ = 0;
};

// Persistent, but never registered: no text may create it.
class TXmlUnregistered : public TXPersistent {
    X_CLASS(TXmlUnregistered, TXPersistent)
};

// Registered, but not persistent: no text may create it either.
class TXmlPlain : public TObject {
    X_CLASS(TXmlPlain, TObject)
public:
    TXmlPlain() { ++Alive; }
    ~TXmlPlain() override { --Alive; }
    static inline int Alive = 0;
};

class TXmlServer : public TXFilerableItem {
    X_CLASS(TXmlServer, TXFilerableItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(std::string, Host, FHost)
    X_PROPERTY_FIELD(int32_t, Port, FPort)
    X_PUBLISHED_END
public:
    using TXFilerableItem::TXFilerableItem;
    std::string FHost;
    int32_t FPort = 0;
};

using TXmlServers = TXCollection<TXmlServer>;

// Registers the test classes for a test's lifetime.
class TXmlClasses {
public:
    TXmlClasses() {
        RegisterClass(ClassOf<TXmlPoint>(), []() -> TObject* { return XCreate<TXmlPoint>(); });
        RegisterClass(ClassOf<TXmlPoint3>(), []() -> TObject* { return XCreate<TXmlPoint3>(); });
        RegisterClass<TXmlPlain>();
    }
    TXmlClasses(const TXmlClasses&) = delete;
    TXmlClasses& operator=(const TXmlClasses&) = delete;
    ~TXmlClasses() {
        UnRegisterClass(ClassOf<TXmlPoint>());
        UnRegisterClass(ClassOf<TXmlPoint3>());
        UnRegisterClass(ClassOf<TXmlPlain>());
    }
};

} // namespace xmlfilertest
