#pragma once
// The class registry: classes that readers create by name.
//
// A reader that meets a class name in a file (an object list's entries)
// looks the class up here and asks the registry for a new instance. Each
// class is registered with a factory that builds a complete object of it;
// framework classes whose construction has further steps (XCreate) pass a
// factory that runs them.
//
// The registry is process-wide state: PlatformClassRegistryUnit creates it
// at start-up and drops it at the end. Units register their classes from
// their own Initialize (after this unit in the start-up sequence) and may
// unregister them in Finalize; nothing registers itself by static
// initialisation. Registering or creating outside that span raises
// EInvalidOperation. All operations are safe from any thread.

#include "Platform.Classes.h"
#include "Platform.Units.h"

#include <string_view>

// Builds a new object of one class; the caller owns it.
using TObjectFactory = TObject* (*)();

// Registers cls with its factory. Registering a class again replaces its
// factory; registering another class under a name already taken (ASCII
// case ignored) raises EFilerError "A class named <name> already exists".
void RegisterClass(TClass cls, TObjectFactory factory);
// Registers T, built with new T().
template <class T> void RegisterClass() {
    RegisterClass(ClassOf<T>(), []() -> TObject* { return new T(); });
}
// Forgets cls; a class that is not registered is ignored.
void UnRegisterClass(TClass cls);
// The registered class of that name (ASCII case ignored), or null.
[[nodiscard]] TClass FindClass(std::string_view name);
[[nodiscard]] bool IsClassRegistered(TClass cls);
// A new object of a registered class, owned by the caller; an unregistered
// class raises EClassNotFound "Class <name> not found".
[[nodiscard]] TObject* CreateInstance(TClass cls);

extern const TUnit PlatformClassRegistryUnit;
