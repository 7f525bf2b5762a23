/*
 * Gives each distinct message name a number counting up from FirstRegisteredMessage, in the order
 * names are first registered. The names live in one process-wide map guarded by a mutex. Both
 * functions look names up after ASCII case folding, so "Foo" and "FOO" share one number;
 * FindWindowMessage never adds a name.
 */
#include "Platform.Messages.h"

#include <map>
#include <mutex>

namespace {

// Lowercases only A to Z; every other byte, non-ASCII included, is kept as it is.
std::string Fold(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The table is reached through a function so that it exists on first use,
// whichever unit registers first.
struct TMessageTable {
    std::mutex Lock;
    std::map<std::string, uint32_t> Numbers;
};

TMessageTable& Table() {
    static TMessageTable table;
    return table;
}

} // namespace

uint32_t RegisterWindowMessage(const std::string& name) {
    if (name.empty())
        return 0;
    TMessageTable& table = Table();
    std::lock_guard guard(table.Lock);
    const std::string key = Fold(name);
    if (const auto found = table.Numbers.find(key); found != table.Numbers.end())
        return found->second;
    // Numbers are handed out by count: with two names stored, the next is FirstRegisteredMessage +
    // 2. Nothing here removes entries, so numbers stay unique.
    const uint32_t next = FirstRegisteredMessage + static_cast<uint32_t>(table.Numbers.size());
    if (next > LastRegisteredMessage)
        return 0;
    table.Numbers.emplace(key, next);
    return next;
}

uint32_t FindWindowMessage(const std::string& name) {
    TMessageTable& table = Table();
    std::lock_guard guard(table.Lock);
    const auto found = table.Numbers.find(Fold(name));
    return found == table.Numbers.end() ? 0 : found->second;
}
