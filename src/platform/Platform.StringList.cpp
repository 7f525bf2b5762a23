/*
 * Implements the generic line-list operations of TStrings on top of a few abstract accessors (Get,
 * GetCount, Insert, Delete, Clear) and optional object slots; TStringList stores the lines as a
 * vector of text-and-object items. The name=value helpers split at the first '=' and compare
 * through SameString, which honours CaseSensitive and otherwise folds case across Unicode via
 * QString. Bulk operations wrap their work in BeginUpdate/EndUpdate, which nest through a counter.
 * TStringList suppresses OnChanging/OnChange while that counter is nonzero and raises them once,
 * through SetUpdateState, at the outermost boundaries.
 */
#include "Platform.StringList.h"

#include "Platform.Exceptions.h"

#include <QString>

#include <algorithm>

namespace {

// True when every byte is below 0x80, that is, when the UTF-8 text is plain ASCII.
[[nodiscard]] bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

[[nodiscard]] char LowerAscii(char c) {
    // Shifts only 'A'..'Z' by 32; every other byte, including UTF-8 lead and continuation bytes,
    // is left unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Case folding of all of Unicode, as the original's text comparison does;
// plain ASCII, by far the common case, does without the conversion.
[[nodiscard]] bool SameTextUnicode(std::string_view a, std::string_view b) {
    // The four-iterator std::equal also compares lengths, so "abc" and "ABCD" differ, while "Name"
    // and "NAME" match without building QStrings.
    if (IsAscii(a) && IsAscii(b))
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
    // A non-ASCII byte on either side sends both strings through QString's case-insensitive
    // comparison of the decoded UTF-8 text.
    const QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    const QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    return qa.compare(qb, Qt::CaseInsensitive) == 0;
}

// The name part of a name=value line, or nothing for a line without '='.
[[nodiscard]] bool SplitName(std::string_view line, std::string_view& name) {
    // Only the first '=' splits the line: "a=b=c" has the name "a" and "=x" has the empty name.
    // The view points into line, so line must outlive it.
    const size_t separator = line.find('=');
    if (separator == std::string_view::npos)
        return false;
    name = line.substr(0, separator);
    return true;
}

} // namespace

// --- TStrings ------------------------------------------------------------------

int TStrings::Add(const std::string& value) {
    // Appending is an Insert at Count, so descendants only implement Insert and the notifications
    // stay in one place.
    const int index = Count();
    Insert(index, value);
    return index;
}

int TStrings::AddObject(const std::string& value, TObject* object) {
    const int index = Add(value);
    // The object is attached after Add; the base class's PutObject ignores it.
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings& strings) {
    // A single BeginUpdate surrounds the whole copy, so TStringList reports one change pair; the
    // catch rebalances the counter before rethrowing.
    BeginUpdate();
    try {
        for (int i = 0; i < strings.Count(); ++i)
            AddObject(strings.Strings(i), strings.Objects(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::InsertObject(int index, const std::string& value, TObject* object) {
    Insert(index, value);
    PutObject(index, object);
}

int TStrings::IndexOf(std::string_view value) const {
    // A linear scan using SameString; among duplicates, the lowest index is returned.
    for (int i = 0; i < Count(); ++i)
        if (SameString(Get(i), value))
            return i;
    return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        // Get returns by value, and holding the result in line keeps the view lineName valid for
        // the comparison.
        const std::string line = Get(i);
        std::string_view lineName;
        if (SplitName(line, lineName) && SameString(lineName, name))
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

std::string TStrings::Names(int index) const {
    const std::string line = Get(index);
    std::string_view name;
    return SplitName(line, name) ? std::string(name) : std::string();
}

std::string TStrings::ValueFromIndex(int index) const {
    const std::string line = Get(index);
    const size_t separator = line.find('=');
    // "a=b=c" gives "b=c"; "a=" and "a" both give "".
    return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

std::string TStrings::Values(std::string_view name) const {
    // A missing name and an empty value both give "".
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValues(std::string_view name, std::string_view value) {
    const int index = IndexOfName(name);
    // Setting "" removes the first line named name, if there is one, instead of storing "name=".
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    // The name is written as given, so a case-insensitive match replaces "Port=1" with "port=2".
    std::string line = std::string(name) + '=' + std::string(value);
    if (index < 0)
        Add(line);
    else
        Put(index, line);
}

std::string TStrings::Text() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        // Every line, the last included, ends with CR LF, so the lines "a" and "" become
        // "a\r\n\r\n", which splits back into the same two lines.
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    try {
        // Clear and every Add happen inside one update, so listeners see a single change for the
        // whole text.
        Clear();
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                Add(std::string(text.substr(start)));
                break;
            }
            Add(std::string(text.substr(start, end - start)));
            // CR LF is one line break; a lone CR or LF is one too.
            start = end + 1;
            // Tracing "a\r\nb\n\rc" gives "a", "b", "" and "c", because LF followed by CR counts
            // as two breaks. A final break leaves start at the end, so no empty line is added.
            if (text[end] == '\r' && start < text.size() && text[start] == '\n')
                ++start;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::BeginUpdate() {
    // Told before the count rises, so that the list still reports its
    // change to OnChanging.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored. The count drops before SetUpdateState runs, so Changed
    // sees 0 and OnChange fires.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::Assign(TPersistent* source) {
    auto* strings = dynamic_cast<TStrings*>(source);
    if (strings == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (strings == this)
        return; // clearing first would lose the lines to copy
    // Clear and the copy run in one update; the objects are copied as pointers and remain the
    // caller's.
    BeginUpdate();
    try {
        Clear();
        AddStrings(*strings);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TObject* TStrings::GetObject(int /*index*/) const {
    // The base class stores no objects, so every line reads back a null object.
    return nullptr;
}

void TStrings::Put(int index, const std::string& value) {
    // A generic replace for descendants without an in-place Put. The object is saved first because
    // Delete drops it, and the line is reinserted with the new text inside one update.
    TObject* object = GetObject(index);
    BeginUpdate();
    try {
        Delete(index);
        InsertObject(index, value, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::PutObject(int /*index*/, TObject* /*object*/) {}

void TStrings::SetUpdateState(bool /*updating*/) {}

bool TStrings::SameString(std::string_view a, std::string_view b) const {
    // With CaseSensitive set, bytes are compared exactly; otherwise Unicode case folding applies.
    return FCaseSensitive ? a == b : SameTextUnicode(a, b);
}

void TStrings::IndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// --- TStringList ---------------------------------------------------------------

void TStringList::CheckIndex(int index) const {
    // Valid indexes are 0..Count-1; Insert checks its own, wider range.
    if (index < 0 || index >= Count())
        IndexError(index);
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].String;
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].Object;
}

void TStringList::Insert(int index, const std::string& value) {
    // index == Count is allowed and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    Changing();
    // New lines start with a null object; InsertObject and AddObject attach an object afterwards,
    // with a separate change notification outside an update.
    FItems.insert(FItems.begin() + index, TItem{value, nullptr});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list changes nothing and raises no events.
    if (FItems.empty())
        return;
    Changing();
    FItems.clear();
    Changed();
}

void TStringList::Put(int index, const std::string& value) {
    CheckIndex(index);
    Changing();
    // Replaces the text in place, keeping the object, with one Changing/Changed pair instead of
    // the base class's delete-and-insert.
    FItems[static_cast<size_t>(index)].String = value;
    Changed();
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    FItems[static_cast<size_t>(index)].Object = object;
    Changed();
}

void TStringList::SetUpdateState(bool updating) {
    // Called while UpdateCount is still 0 at the first BeginUpdate, and when it is 0 again after
    // the last EndUpdate, so these calls get past the guards in Changing and Changed.
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing() {
    // Suppressed while any update is open; a null handler is skipped.
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}
