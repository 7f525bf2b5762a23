#pragma once
// Proxy settings of the net transfers.
//
// There is one process-wide settings object (ProxySettings(), created on
// first use); every transfer takes a copy when it is created. The password
// lives in memory only: the persisted text ProxyData carries the user name
// alone, since no per-user protection of secrets is available here, and a
// password is never written or logged.

#include "Platform.Persistent.h"

#include <cstdint>
#include <string>

class THttpClient;

class TXProxySettings : public TPersistent {
    X_CLASS(TXProxySettings, TPersistent)
public:
    bool ProxyEnabled = false;
    int32_t ProxyPort = 0;
    std::string ProxyServer;
    std::string ProxyUser;
    // Memory only; never part of ProxyData.
    std::string ProxyPassword;

    // The persisted form: the user name followed by "|" (the password part
    // is always left empty).
    [[nodiscard]] std::string ProxyData() const;
    // Reads the user name up to the first "|"; whatever follows is ignored,
    // so a password found in an old text is never taken over.
    void SetProxyData(const std::string& data);

    void AssignFrom(const TXProxySettings& source);
    // Sets the client's proxy when enabled, clears it otherwise.
    void ApplyTo(THttpClient& client) const;
};

// The process-wide settings, created on first use.
[[nodiscard]] TXProxySettings& ProxySettings();
