/*
 * Holds the proxy settings and hands them to an HTTP client. The persisted text carries only the
 * user name, while ApplyTo, when the proxy is enabled, copies every field, the password included.
 */
#include "DIroClasses.h"

#include "Platform.Http.h"

std::string TXProxySettings::ProxyData() const {
    return ProxyUser + "|";
}

void TXProxySettings::SetProxyData(const std::string& data) {
    // Without a '|', find gives npos and substr then takes the whole text as the user name.
    ProxyUser = data.substr(0, data.find('|'));
}

void TXProxySettings::AssignFrom(const TXProxySettings& source) {
    ProxyEnabled = source.ProxyEnabled;
    ProxyPort = source.ProxyPort;
    ProxyServer = source.ProxyServer;
    ProxyUser = source.ProxyUser;
    ProxyPassword = source.ProxyPassword;
}

void TXProxySettings::ApplyTo(THttpClient& client) const {
    if (ProxyEnabled) {
        client.ProxyServer = ProxyServer;
        client.ProxyPort = ProxyPort;
        client.ProxyUsername = ProxyUser;
        client.ProxyPassword = ProxyPassword;
    } else {
        client.ProxyServer.clear();
        client.ProxyPort = 0;
        client.ProxyUsername.clear();
        client.ProxyPassword.clear();
    }
}

TXProxySettings& ProxySettings() {
    static TXProxySettings settings;
    return settings;
}
