#pragma once
// A small per-user key/value store that stands in for the current user's
// branch of the original platform's registry (HKEY_CURRENT_USER).
//
// Keys are paths of names separated by backslashes, as on the original
// platform ("Software\Tavrin\Shredder\"); leading, trailing and doubled
// backslashes do not matter, and key and value names compare without regard
// to ASCII case while keeping the case they were created with. A value is a
// string or a DWORD (32-bit unsigned, read and written as a signed Integer).
//
// Storage: one text file (docs/platform.md gives its format), by default
// <config>/tavrin/registry.ini where <config> is the roaming application-data
// folder. Every read loads the file; every change loads, changes and
// replaces it atomically (temporary file, fsync, rename) under an exclusive
// lock on a companion ".lock" file, so concurrent writers in this or other
// processes never lose each other's values. Lines that cannot be read are
// skipped, so a damaged file costs only the damaged entries.
//
// TRegistry works like the original platform's registry class: open a key
// (absolute with a leading backslash or with no key open, else relative to
// the open key), then read and write values of that key. Failed writes and
// typed reads of a missing or mismatched value raise ERegistryException;
// the Boolean operations report failure by their result.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

X_EXCEPTION(ERegistryException, Exception);

enum class TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry : public TObject {
    X_CLASS(TRegistry, TObject)
public:
    TRegistry() = default;
    ~TRegistry() override = default;

    // Opens key for reading and writing; with canCreate a missing key is
    // created with its parents. False when the key is missing (and may not
    // be created) or the store cannot be written.
    [[nodiscard]] bool OpenKey(const std::string& key, bool canCreate);
    // Opens an existing key for reading only: later writes fail.
    [[nodiscard]] bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    [[nodiscard]] bool HasOpenKey() const { return FOpen; }
    // The open key's path without leading or trailing backslash.
    [[nodiscard]] const std::string& CurrentPath() const { return FCurrentPath; }

    [[nodiscard]] bool KeyExists(const std::string& key) const;
    [[nodiscard]] bool ValueExists(const std::string& name) const;
    [[nodiscard]] TRegDataType GetDataType(const std::string& name) const;

    // A missing value reads as the empty text; a DWORD value raises.
    [[nodiscard]] std::string ReadString(const std::string& name) const;
    // A missing value or a string value raises.
    [[nodiscard]] int32_t ReadInteger(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);

    [[nodiscard]] bool DeleteValue(const std::string& name);
    // Deletes the key with all its subkeys and values; the root cannot go.
    [[nodiscard]] bool DeleteKey(const std::string& key);
    // The open key's value names, in the order they were created.
    [[nodiscard]] std::vector<std::string> GetValueNames() const;
    // The open key's direct subkeys, sorted without regard to case.
    [[nodiscard]] std::vector<std::string> GetKeyNames() const;

private:
    [[nodiscard]] std::string AbsoluteKey(const std::string& key) const;
    void WriteValue(const std::string& name, TRegDataType type, const std::string& text,
                    uint32_t number);

    bool FOpen = false;
    bool FReadOnly = false;
    std::string FCurrentPath;
};

// The store file in use. SetRegistryFileName points the store elsewhere
// (tests use a temporary file); the empty text restores the default.
[[nodiscard]] std::string RegistryFileName();
void SetRegistryFileName(const std::string& fileName);
