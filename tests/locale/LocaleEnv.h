#pragma once
// Environment helper of the locale tests: sets the locale variables for one
// test and puts them back afterwards.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TLocaleEnv {
public:
    TLocaleEnv() {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"}) {
            const char* value = std::getenv(name);
            FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    TLocaleEnv(const TLocaleEnv&) = delete;
    TLocaleEnv& operator=(const TLocaleEnv&) = delete;
    ~TLocaleEnv() {
        for (const auto& [name, value] : FSaved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};
