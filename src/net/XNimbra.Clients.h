#pragma once
// The application's identity towards the update servers: the version
// service with a list of clients.
//
// TXAppClientService replaces the framework's TXAppVersionService in the
// service manager (RegisterAppClientService registers it under the version
// service's type; the manager then finds it under both types). The service
// owns its client list.

#include "Platform.TypInfo.h"
#include "XCore.Collections.h"
#include "XNimbra.App.h"

#include <memory>
#include <string>

// One client: only a Name, "xx" when the item is created.
class TXClientItem : public TXManagedCollectionItem {
    X_CLASS(TXClientItem, TXManagedCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, GetDisplayName, SetDisplayName)
    X_PUBLISHED_END
public:
    using TXManagedCollectionItem::TXManagedCollectionItem;
    // The construction reset empties the name; "xx" is set after it.
    void AfterConstruction() override;
};

class TXClientCollection : public TXCollection<TXClientItem> {
    X_CLASS(TXClientCollection, TXCollection<TXClientItem>)
public:
    explicit TXClientCollection(TPersistent* owner = nullptr) : TXCollection<TXClientItem>(owner) {}

    // The names that are not empty, joined with ";"; "xx" when none is.
    [[nodiscard]] std::string ClientIds() const;
};

class TXAppClientService : public TXAppVersionService {
    X_CLASS(TXAppClientService, TXAppVersionService)
public:
    TXAppClientService();
    ~TXAppClientService() override;

    [[nodiscard]] TXClientCollection* Clients() const noexcept { return FClients.get(); }
    [[nodiscard]] std::string ClientIds() const { return FClients->ClientIds(); }

private:
    std::unique_ptr<TXClientCollection> FClients;
};

// Registers a new client service in the application's service manager in
// place of the version service and answers it; null without a manager.
TXAppClientService* RegisterAppClientService();
// The registered client service, or null.
[[nodiscard]] TXAppClientService* AppClientService();
