#include "XCore.Services.h"

#include <algorithm>

TXServiceManager::~TXServiceManager() {
    FObjectServices.clear();
    FAliases.clear();
    // Services go in the reverse order of their registration.
    while (!FOwned.empty())
        FOwned.pop_back();
}

TObject* TXServiceManager::GetServiceAs(TClass cls) const {
    for (const TEntry& entry : FObjectServices)
        if (entry.Class == cls)
            return entry.Service;
    return nullptr;
}

TClass TXServiceManager::AliasOf(TClass cls) const {
    for (const TAlias& alias : FAliases)
        if (alias.Requested == cls)
            return alias.Actual;
    return nullptr;
}

void TXServiceManager::RegisterServiceAs(TClass cls, TObject* service) {
    // Registering what is already there must not free it first.
    if (service != nullptr && GetServiceAs(cls) == service)
        return;
    UnregisterServiceAs(cls);
    if (service == nullptr)
        return;
    FObjectServices.push_back({cls, service});
    const TClass actual = service->ClassType();
    if (actual != cls && GetServiceAs(actual) == nullptr) {
        FObjectServices.push_back({actual, service});
        FAliases.push_back({cls, actual});
    }
    Own(service);
}

void TXServiceManager::UnregisterServiceAs(TClass cls) {
    TObject* service = GetServiceAs(cls);
    if (service == nullptr)
        return;
    // The entry under cls, the entry of its alias and the alias itself all
    // name this object, so freeing it removes them together.
    FreeService(service);
}

void TXServiceManager::FreeService(TObject* service) {
    // Every other way to reach the object goes with it.
    std::vector<TClass> gone;
    for (const TEntry& entry : FObjectServices)
        if (entry.Service == service)
            gone.push_back(entry.Class);
    std::erase_if(FObjectServices, [&](const TEntry& e) { return e.Service == service; });
    std::erase_if(FAliases, [&](const TAlias& a) {
        return std::find(gone.begin(), gone.end(), a.Requested) != gone.end() ||
               std::find(gone.begin(), gone.end(), a.Actual) != gone.end();
    });
    const auto owned = std::find_if(FOwned.begin(), FOwned.end(),
                                    [&](const auto& p) { return p.get() == service; });
    if (owned != FOwned.end()) {
        std::unique_ptr<TObject> doomed = std::move(*owned);
        FOwned.erase(owned);
    } // the object is freed here, after the lists no longer name it
}

void TXServiceManager::Own(TObject* service) {
    const bool owned = std::any_of(FOwned.begin(), FOwned.end(),
                                   [&](const auto& p) { return p.get() == service; });
    if (!owned)
        FOwned.emplace_back(service);
}
