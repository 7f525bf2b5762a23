/*
 * Keeps a list of registered classes, each paired with the factory that makes its instances, and
 * looks classes up by name or by descriptor. The list exists only between the start and the end of
 * PlatformClassRegistryUnit. Outside that window, every call except UnRegisterClass raises
 * EInvalidOperation. One mutex guards every access to the list. CreateInstance is the exception:
 * it copies the factory out under the mutex and calls it after releasing it.
 */
#include "Platform.ClassRegistry.h"

#include "Platform.Exceptions.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TRegisteredClass {
    TClass Class;
    TObjectFactory Factory;
};

std::mutex GLock;
std::optional<std::vector<TRegisteredClass>> GClasses; // holds a list while the unit runs

// Names match byte by byte ignoring letter case, and must be the same length: "TFoo" matches
// "tfoo" but not "TFoob".
[[nodiscard]] bool SameIdent(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Callers hold GLock; the optional is empty before the unit starts and after it ends.
std::vector<TRegisteredClass>& Classes() {
    if (!GClasses)
        throw EInvalidOperation("The class registry is not running");
    return *GClasses;
}

TRegisteredClass* FindByName(std::string_view name) {
    auto& classes = Classes();
    const auto it = std::find_if(classes.begin(), classes.end(), [name](const auto& entry) {
        return SameIdent(entry.Class->Name, name);
    });
    return it == classes.end() ? nullptr : &*it;
}

} // namespace

void RegisterClass(TClass cls, TObjectFactory factory) {
    if (cls == nullptr || factory == nullptr)
        throw EInvalidOperation("RegisterClass needs a class and a factory");
    std::lock_guard guard(GLock);
    // Registering the same class again only replaces its factory. A different class whose name
    // differs only in case counts as a clash.
    if (TRegisteredClass* entry = FindByName(cls->Name)) {
        if (entry->Class != cls)
            throw EFilerError(std::string("A class named ") + cls->Name + " already exists");
        entry->Factory = factory;
        return;
    }
    Classes().push_back({cls, factory});
}

void UnRegisterClass(TClass cls) {
    std::lock_guard guard(GLock);
    if (!GClasses)
        return; // after shut-down there is nothing left to forget
    std::erase_if(*GClasses, [cls](const auto& entry) { return entry.Class == cls; });
}

TClass FindClass(std::string_view name) {
    std::lock_guard guard(GLock);
    const TRegisteredClass* entry = FindByName(name);
    return entry ? entry->Class : nullptr;
}

bool IsClassRegistered(TClass cls) {
    std::lock_guard guard(GLock);
    const auto& classes = Classes();
    return std::any_of(classes.begin(), classes.end(),
                       [cls](const auto& entry) { return entry.Class == cls; });
}

TObject* CreateInstance(TClass cls) {
    TObjectFactory factory = nullptr;
    {
        std::lock_guard guard(GLock);
        for (const auto& entry : Classes())
            if (entry.Class == cls)
                factory = entry.Factory;
    }
    if (factory == nullptr)
        throw EClassNotFound(std::string("Class ") + (cls ? cls->Name : "nil") + " not found");
    // Outside the lock: a constructor may register or look up classes itself.
    return factory();
}

const TUnit PlatformClassRegistryUnit{
    "Platform.ClassRegistry",
    [] {
        std::lock_guard guard(GLock);
        // A second start keeps the registrations already made.
        if (!GClasses)
            GClasses.emplace();
    },
    [] {
        std::lock_guard guard(GLock);
        // Dropping the list forgets every registration; later lookups raise until the unit starts
        // again.
        GClasses.reset();
    },
};
