#pragma once
// The language filer: language projects stored in record streams.
//
// A language project file (or a built-in stream) is a record stream whose
// identity is 100, the project's AppID, its AppVer, 0, 0 and the name
// "Language", so that a program only accepts languages written for it. It
// holds one group "Language": the project as its root object (the header's
// published properties) with the project's word stream as the root's data
// item "Words", and the project's binary items as the group's items (each
// item's data as its data item "Data").
//
// TXLgFiler in the whole mode files a TXLgProject (header, words, items);
// in the header mode (XFilerModeHeader) it files a TXLgHeader alone: the
// root's data items are not read, there are no items. The identity is
// taken from the object being filed when the filer is prepared.
//
// Reading never creates classes by name: the root is filled in place and
// items are made by the project's item collection. Errors follow the filer
// framework (42 for another application's or version's language).

#include "XCore.StreamFiler.h"

#include <cstdint>

class TXLgProject;

// Identity numbers of language files.
inline constexpr uint32_t XLgFileKind = 100;
inline constexpr const char* XLgFileName = "Language";
inline constexpr const char* XLgWordsDataName = "Words";

class TXLgFilerGroup : public TXRStreamItemsFilerGroup {
    X_CLASS(TXLgFilerGroup, TXRStreamItemsFilerGroup)
public:
    explicit TXLgFilerGroup(TXFiler* owner);

    // After the project's data index was read: the word stream is emptied
    // and "Words" is read into it.
    void BindRootData() override;
    // Before the project is written: "Words" takes the word stream.
    void AddRootData() override;

private:
    [[nodiscard]] TXLgProject* Project() const;
};

class TXLgFiler : public TXRStreamFiler {
    X_CLASS(TXLgFiler, TXRStreamFiler)
public:
    TXLgFiler() = default;

    void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override;
};
