#pragma once
// TXServiceManager: service objects registered under a class and fetched by
// that class, so a program can put a more specific service in the place of
// the framework's default one.
//
// Contract:
// - RegisterService<T>(s) replaces whatever was registered under T (the old
//   service is freed). When s's actual class D is not T and nothing is
//   registered under D yet, s is registered under D as well and the alias
//   T -> D is recorded, so GetService<T> and GetService<D> both find it.
// - UnregisterService<T> frees the service registered under T and removes
//   its entry, and its alias entry when T has one.
// - GetService<T> is the object registered under exactly T, or nullptr; base
//   and derived classes are not searched.
//
// Ownership: the manager owns every registered service and frees it when it
// is replaced, unregistered, or when the manager goes. Invariant: no entry
// ever refers to a freed object; a service freed through one of its entries
// loses all of them (and the aliases that name them), and a service that is
// registered under several classes is owned, and freed, once.
//
// The manager itself is a named persistent object that is not counted.
// Services are TObjects whose classes declare X_CLASS. Main thread only.

#include "Platform.Classes.h"
#include "XCore.Classes.h"

#include <memory>
#include <vector>

class TXServiceManager : public TXNamedPersistent {
    X_CLASS(TXServiceManager, TXNamedPersistent)
public:
    TXServiceManager() : TXNamedPersistent(TXManagedObject::RefNone) {}
    ~TXServiceManager() override;

    template <class T> void RegisterService(T* service) {
        RegisterServiceAs(ClassOf<T>(), static_cast<TObject*>(service));
    }
    template <class T> void UnregisterService() { UnregisterServiceAs(ClassOf<T>()); }
    template <class T> [[nodiscard]] T* GetService() const {
        return dynamic_cast<T*>(GetServiceAs(ClassOf<T>()));
    }

    // The class that requests for cls are also registered under, or nullptr.
    [[nodiscard]] TClass AliasOf(TClass cls) const;
    // How many distinct services the manager owns.
    [[nodiscard]] size_t OwnedCount() const { return FOwned.size(); }

private:
    struct TEntry {
        TClass Class;
        TObject* Service;
    };
    struct TAlias {
        TClass Requested;
        TClass Actual;
    };

    void RegisterServiceAs(TClass cls, TObject* service);
    void UnregisterServiceAs(TClass cls);
    [[nodiscard]] TObject* GetServiceAs(TClass cls) const;
    void FreeService(TObject* service);
    void Own(TObject* service);

    std::vector<TEntry> FObjectServices;
    std::vector<TAlias> FAliases;
    std::vector<std::unique_ptr<TObject>> FOwned;
};
