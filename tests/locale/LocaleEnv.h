#pragma once
// Environment helper of the locale tests: clears the locale variables for
// one test and puts them back afterwards.

#include "EnvGuard.h"

#include <cstdlib>

class TLocaleEnv {
public:
    TLocaleEnv() {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"})
            ::unsetenv(name);
    }
    void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    TEnvGuard FSaved{"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"};
};
