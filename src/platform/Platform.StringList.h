#pragma once
// TStrings and TStringList: the platform's list of text lines.
//
// TStrings is the abstract list: descendants hold the lines (and an object
// pointer beside each), TStrings builds everything else on those few
// operations: the whole text, name=value lines, lookups, copying from
// another list. TStringList keeps the lines in memory and tells about
// changes through OnChanging and OnChange.
//
// Text is the lines, each followed by CR LF (so a last empty line survives a
// round trip); setting it splits at CR LF, LF or CR, and a final line break
// starts no further line. A name=value line is split at its first '='.
// Lookups of lines and names ignore case (Unicode case folding) unless
// CaseSensitive is set.
//
// Ownership: the list owns its texts, never the objects beside them; the
// objects are the caller's. Indexes out of range raise EStringListError
// "List index out of bounds (<index>)".

#include "Platform.Methods.h"
#include "Platform.Persistent.h"

#include <string>
#include <string_view>
#include <vector>

class TStrings : public TPersistent {
    X_CLASS(TStrings, TPersistent)
public:
    [[nodiscard]] int Count() const { return GetCount(); }
    [[nodiscard]] std::string Strings(int index) const { return Get(index); }
    void SetStrings(int index, const std::string& value) { Put(index, value); }
    [[nodiscard]] TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    // Appends a line; answers its index.
    virtual int Add(const std::string& value);
    virtual int AddObject(const std::string& value, TObject* object);
    // Appends every line (with its object) of strings.
    void AddStrings(const TStrings& strings);
    // Inserts a line before index (0..Count).
    virtual void Insert(int index, const std::string& value) = 0;
    void InsertObject(int index, const std::string& value, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // The first line equal to value, or -1.
    [[nodiscard]] virtual int IndexOf(std::string_view value) const;
    // The first line whose name is name, or -1; lines without '=' have no name.
    [[nodiscard]] virtual int IndexOfName(std::string_view name) const;
    [[nodiscard]] int IndexOfObject(const TObject* object) const;

    // The part of the line before its first '=' ("" without one).
    [[nodiscard]] std::string Names(int index) const;
    // The part of the line after its first '=' ("" without one).
    [[nodiscard]] std::string ValueFromIndex(int index) const;
    // The value of the first line named name, or "".
    [[nodiscard]] std::string Values(std::string_view name) const;
    // Sets the value of the first line named name, appending a line when
    // there is none; an empty value deletes the line.
    void SetValues(std::string_view name, std::string_view value);

    [[nodiscard]] std::string Text() const;
    void SetText(std::string_view text);

    // Nested; changes made inside are told once, when the last EndUpdate
    // runs (through SetUpdateState).
    void BeginUpdate();
    void EndUpdate();
    [[nodiscard]] int UpdateCount() const noexcept { return FUpdateCount; }

    [[nodiscard]] bool CaseSensitive() const noexcept { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }

    // From another string list: the lines and their objects replace this
    // list's. Any other source goes to TPersistent.
    void Assign(TPersistent* source) override;

protected:
    [[nodiscard]] virtual std::string Get(int index) const = 0;
    [[nodiscard]] virtual int GetCount() const = 0;
    [[nodiscard]] virtual TObject* GetObject(int index) const;
    // The base replaces the line, keeping its object.
    virtual void Put(int index, const std::string& value);
    // The base keeps no objects and ignores the call.
    virtual void PutObject(int index, TObject* object);
    // Runs when the first BeginUpdate starts (true) and the last EndUpdate
    // ends (false).
    virtual void SetUpdateState(bool updating);
    // Whether two lines (or names) count as equal under CaseSensitive.
    [[nodiscard]] bool SameString(std::string_view a, std::string_view b) const;
    [[noreturn]] static void IndexError(int index);

private:
    int FUpdateCount = 0;
    bool FCaseSensitive = false;
};

class TStringList : public TStrings {
    X_CLASS(TStringList, TStrings)
public:
    void Insert(int index, const std::string& value) override;
    void Delete(int index) override;
    void Clear() override;

    // Runs before each change and after it; inside BeginUpdate/EndUpdate
    // once at the first BeginUpdate and once at the last EndUpdate.
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    [[nodiscard]] std::string Get(int index) const override;
    [[nodiscard]] int GetCount() const override { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TObject* GetObject(int index) const override;
    void Put(int index, const std::string& value) override;
    void PutObject(int index, TObject* object) override;
    void SetUpdateState(bool updating) override;
    virtual void Changing();
    virtual void Changed();

private:
    struct TItem {
        std::string String;
        TObject* Object = nullptr;
    };
    void CheckIndex(int index) const;
    std::vector<TItem> FItems;
};
