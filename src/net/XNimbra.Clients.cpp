/*
 * Implements the client list behind the application's version service: items start with the name
 * "xx", non-empty names are joined into one id text, and the client service is registered with the
 * service manager.
 */
#include "XNimbra.Clients.h"

#include "XCore.Services.h"

void TXClientItem::AfterConstruction() {
    TXManagedCollectionItem::AfterConstruction();
    SetDisplayName("xx");
}

// Empty names are skipped, so no doubled separators appear; for example, names a, "", b give
// "a;b".
std::string TXClientCollection::ClientIds() const {
    std::string ids;
    for (int i = 0; i < Count(); ++i) {
        const std::string name = Items(i)->GetDisplayName();
        if (name.empty())
            continue;
        if (!ids.empty())
            ids += ";";
        ids += name;
    }
    return ids.empty() ? "xx" : ids;
}

TXAppClientService::TXAppClientService() : FClients(XCreate<TXClientCollection>()) {}

TXAppClientService::~TXAppClientService() = default;

TXAppClientService* RegisterAppClientService() {
    TXServiceManager* services = AppServices();
    if (services == nullptr)
        return nullptr;
    auto* service = XCreate<TXAppClientService>();
    services->RegisterService<TXAppVersionService>(service);
    return service;
}

TXAppClientService* AppClientService() {
    TXServiceManager* services = AppServices();
    return services ? services->GetService<TXAppClientService>() : nullptr;
}
