/*
 * Checks a service manager that keeps one service per registered class, owns what is registered,
 * and frees it when it is replaced, unregistered, or when the manager is deleted. Registering an
 * instance of a derived class under a base class also makes it reachable under its actual class,
 * through an alias that goes away with that registration. A service registered under two classes
 * is counted and freed only once. Each service writes its name into the fixture's Freed vector
 * from its destructor, so the tests read which services were freed, and in what order, from that
 * vector.
 */
#include "XCore.Services.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Services that write their name into a shared log when they are freed.
class TBaseService : public TXObject {
    X_CLASS(TBaseService, TXObject)
public:
    TBaseService(std::vector<std::string>* log, std::string name)
        : FLog(log), FName(std::move(name)) {}
    // The log pointer must still be valid when the service is freed; every service here logs into
    // the fixture's Freed vector.
    ~TBaseService() override { FLog->push_back(FName); }

private:
    std::vector<std::string>* FLog;
    std::string FName;
};

class TDerivedService : public TBaseService {
    X_CLASS(TDerivedService, TBaseService)
public:
    using TBaseService::TBaseService;
};

class TOtherService : public TXObject {
    X_CLASS(TOtherService, TXObject)
};

class Services : public ::testing::Test {
protected:
    // TearDown runs while Freed still exists, so services freed by the manager can still log. A
    // test that deletes the manager itself sets it to null, making this delete do nothing.
    void TearDown() override { delete Manager; }
    TBaseService* Base(const char* name) { return XCreate<TBaseService>(&Freed, name); }
    TDerivedService* Derived(const char* name) { return XCreate<TDerivedService>(&Freed, name); }
    std::vector<std::string> Freed;
    TXServiceManager* Manager = XCreate<TXServiceManager>();
};

TEST_F(Services, AServiceIsFoundUnderItsClassOnly) {
    TBaseService* base = Base("base");
    Manager->RegisterService<TBaseService>(base);
    EXPECT_EQ(Manager->GetService<TBaseService>(), base);
    EXPECT_EQ(Manager->GetService<TDerivedService>(), nullptr);
    EXPECT_EQ(Manager->GetService<TOtherService>(), nullptr);
    // A service registered under its own class needs no alias.
    EXPECT_EQ(Manager->AliasOf(ClassOf<TBaseService>()), nullptr); // exact class: no alias
}

TEST_F(Services, ADerivedServiceTakesBothPlacesAndGoesWithTheNextRegistration) {
    TBaseService* first = Base("first");
    Manager->RegisterService<TBaseService>(first);
    TDerivedService* client = Derived("client");
    // Replacing first frees it. Because client's actual class is TDerivedService, it is also
    // reachable under that class through an alias of the base entry.
    Manager->RegisterService<TBaseService>(client);
    EXPECT_EQ(Freed, std::vector<std::string>{"first"});
    EXPECT_EQ(Manager->GetService<TBaseService>(), client);
    EXPECT_EQ(Manager->GetService<TDerivedService>(), client);
    EXPECT_EQ(Manager->AliasOf(ClassOf<TBaseService>()), ClassOf<TDerivedService>());

    // Replacing client under the base class frees it and drops the alias with it, leaving one
    // owned service.
    Manager->RegisterService<TBaseService>(Base("second"));
    EXPECT_EQ(Freed, (std::vector<std::string>{"first", "client"}));
    EXPECT_EQ(Manager->GetService<TDerivedService>(), nullptr);
    EXPECT_EQ(Manager->AliasOf(ClassOf<TBaseService>()), nullptr);
    EXPECT_EQ(Manager->OwnedCount(), 1u);
}

TEST_F(Services, UnregisteringFreesTheServiceAndItsAlias) {
    Manager->RegisterService<TBaseService>(Derived("client"));
    Manager->UnregisterService<TBaseService>();
    EXPECT_EQ(Freed, std::vector<std::string>{"client"});
    EXPECT_EQ(Manager->GetService<TBaseService>(), nullptr);
    EXPECT_EQ(Manager->GetService<TDerivedService>(), nullptr);
    // Unregistering an empty class frees nothing.
    Manager->UnregisterService<TBaseService>(); // nothing there: nothing happens
    EXPECT_EQ(Freed.size(), 1u);
}

TEST_F(Services, NoAliasWhenTheActualClassHasItsOwnService) {
    TDerivedService* own = Derived("own");
    Manager->RegisterService<TDerivedService>(own);
    TDerivedService* shared = Derived("shared");
    // TDerivedService already has its own entry, so shared gets no alias and each class keeps its
    // own service.
    Manager->RegisterService<TBaseService>(shared);
    EXPECT_EQ(Manager->GetService<TDerivedService>(), own);
    EXPECT_EQ(Manager->GetService<TBaseService>(), shared);
    EXPECT_EQ(Manager->AliasOf(ClassOf<TBaseService>()), nullptr);
}

TEST_F(Services, RegisteringTheSameServiceAgainKeepsItAlive) {
    TBaseService* base = Base("base");
    Manager->RegisterService<TBaseService>(base);
    // Registering the same pointer again does not free it.
    Manager->RegisterService<TBaseService>(base);
    EXPECT_TRUE(Freed.empty());
    EXPECT_EQ(Manager->GetService<TBaseService>(), base);
}

TEST_F(Services, AServiceUnderTwoClassesIsFreedOnceAndNeverLeftBehind) {
    TDerivedService* service = Derived("twice");
    Manager->RegisterService<TDerivedService>(service);
    Manager->RegisterService<TBaseService>(service);
    EXPECT_EQ(Manager->OwnedCount(), 1u);
    // The service is freed once, and its entry under the base class goes with it.
    Manager->UnregisterService<TDerivedService>();
    EXPECT_EQ(Freed, std::vector<std::string>{"twice"});
    EXPECT_EQ(Manager->GetService<TBaseService>(), nullptr); // not a dangling pointer
}

TEST_F(Services, ReplacingTheAliasTargetDropsTheRequestedEntryToo) {
    Manager->RegisterService<TBaseService>(Derived("client"));
    TDerivedService* replacement = Derived("replacement");
    // Registering under TDerivedService replaces client, which was reachable there through the
    // alias, so its base-class entry is removed too.
    Manager->RegisterService<TDerivedService>(replacement);
    EXPECT_EQ(Freed, std::vector<std::string>{"client"});
    EXPECT_EQ(Manager->GetService<TBaseService>(), nullptr);
    EXPECT_EQ(Manager->GetService<TDerivedService>(), replacement);
}

TEST_F(Services, TheManagerFreesWhatItOwnsInReverseOrder) {
    Manager->RegisterService<TBaseService>(Base("a"));
    Manager->RegisterService<TDerivedService>(Derived("b"));
    delete Manager;
    Manager = nullptr;
    // b was registered last, so it is freed first.
    EXPECT_EQ(Freed, (std::vector<std::string>{"b", "a"}));
}

TEST_F(Services, RegisteringNothingJustUnregisters) {
    Manager->RegisterService<TBaseService>(Base("a"));
    // A null service frees the current one and leaves the class empty.
    Manager->RegisterService<TBaseService>(nullptr);
    EXPECT_EQ(Freed, std::vector<std::string>{"a"});
    EXPECT_EQ(Manager->GetService<TBaseService>(), nullptr);
}

} // namespace
