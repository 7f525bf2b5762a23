#pragma once
// The language engine: every user-visible text of the framework, looked up by
// a 32-bit identifier in the current language; and the re-localization list,
// through which components fetch their texts again when the language changes.
//
// A language is a word stream: text lines "<hex identifier>=<value>", where
// the value is the text's UTF-8 bytes encoded with EncodeRadix at radix 36
// (XCore.Utils.Strings.h). The byte order mark decides the encoding of the
// stream (UTF-8, UTF-16 LE or BE); without one it is read in the ANSI code
// page (Windows-1252, Platform.CodePage.h). Lines end with CR LF, CR or LF.
// Identifier 1 holds the language identifier in decimal (9 English, 1031
// German), 2 the language's ISO code, 3 its name; every framework text has
// bit 31 set. The identifiers of the built-in texts are named in the
// generated header XNimbra.Lg.Texts.h.
//
// There is one engine per process (Lg()), created by XNimbraLgUnit and filled
// from the built-in English data by XNimbraLgYDataUnit (XNimbra.Lg.YData.h).
//
// Threads: the engine and the re-localization list belong to the main
// thread. Other threads may call GetText while no language is being loaded
// (the table is written only at start-up and while a language project is
// read).

#include "Platform.Methods.h"
#include "Platform.Streams.h"
#include "Platform.TypInfo.h"
#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.Collections.Lite.h"
#include "XCore.Collections.h"
#include "XCore.Locale.h"
#include "XCore.StreamObjects.h"

#include <cstdint>
#include <memory>
#include <string>

// The language that the framework starts with: English.
inline constexpr uint32_t XLgDefaultLanguageID = 9;

// The word table: (identifier, encoded value) pairs in the order in which
// they were read. Nothing is sorted; an identifier may appear twice, and the
// first pair wins every lookup.
class TXW : public TXLitePairs<uint32_t, std::string> {
public:
    using TXLitePairs<uint32_t, std::string>::TXLitePairs;
};

// A binary item of a language: a stream item with a display name and a
// stream object holding a data class (".png", "TPngImage") and the data.
// Nothing in the framework reads them; language projects carry them along.
class TXBI : public TXStreamItem {
    X_CLASS(TXBI, TXStreamItem)
public:
    explicit TXBI(TCollection* collection) : TXStreamItem(collection) {}
};

// The binary items of a language.
class TXBCollection : public TXLocalizedCollection<TXBI> {
    X_CLASS(TXBCollection, TXLocalizedCollection<TXBI>)
public:
    explicit TXBCollection(TPersistent* owner = nullptr) : TXLocalizedCollection<TXBI>(owner) {}
};

// A language: its words and its binary items.
//
// Build it with XCreate: Initialize creates both containers (owned for the
// object's whole life) and sets BroadcastOnLoad. Clear empties both and tells
// nobody. Words change only through LoadWords, ReplaceWords, Clear and
// AssignFrom.
//
// When this object is the process's engine (Lg()), a load with
// BroadcastOnLoad set and every AssignFrom run the re-localization list
// afterwards (BroadcastLanguageChange); other TXLg objects never do.
class TXLg : public TXPersistent {
    X_CLASS(TXLg, TXPersistent)
public:
    void Initialize() override;
    // Empties Words and Items (no broadcast).
    void Clear() override;
    // From another TXLg: Words become a copy of its pairs, Items are assigned,
    // BroadcastOnLoad is copied; then, when this is the engine, a broadcast.
    // Any other source goes to the inherited protocol.
    bool AssignFrom(TPersistent* source) override;

    // The text of identifier id in this language: the first pair with that
    // identifier, decoded and read as UTF-8 (invalid bytes become U+FFFD).
    // For identifiers with bit 31 clear, each "#13#10" becomes CR LF; texts
    // with bit 31 set come back unchanged. "" when there is no such pair.
    [[nodiscard]] std::string GetText(uint32_t id) const;
    // GetText(1) as a decimal integer; 0 when it is missing or not a number.
    [[nodiscard]] int32_t GetLanguageID() const;
    // GetLanguageID as at least four lower-case hexadecimal digits (English
    // "0009", German "0407").
    [[nodiscard]] std::string GetLanguageCode() const;

    // Appends the lines of a word stream to Words: from the beginning when
    // rewind is set, else from the stream's position. A line whose part
    // before the first '=' is not a hexadecimal number of one to eight digits,
    // or is 0, is skipped; an empty value is an empty text. Existing pairs
    // stay. A read or parse error ends the load silently, keeping what was
    // read. Then, with BroadcastOnLoad set and this being the engine, a
    // broadcast.
    void LoadWords(TStream& stream, bool rewind);
    // Clear, then LoadWords.
    void ReplaceWords(TStream& stream, bool rewind);

    // Appends a binary item named displayName whose stream object takes the
    // whole of stream as data of class dataClass. When that load fails, the
    // item is deleted again and the answer is null.
    TXBI* AddItem(const std::string& dataClass, TStream& stream, const std::string& displayName);

    [[nodiscard]] TXW* Words() const noexcept { return FWords.get(); }
    [[nodiscard]] TXBCollection* Items() const noexcept { return FItems.get(); }
    [[nodiscard]] bool BroadcastOnLoad() const noexcept { return FBroadcastOnLoad; }
    void SetBroadcastOnLoad(bool value) noexcept { FBroadcastOnLoad = value; }

private:
    // True when this object is the process's engine.
    [[nodiscard]] bool IsEngine() const noexcept;

    std::unique_ptr<TXW> FWords;
    std::unique_ptr<TXBCollection> FItems;
    bool FBroadcastOnLoad = false;
};

// --- The process's engine ------------------------------------------------------

// The engine; null outside XNimbraLgUnit's lifetime.
[[nodiscard]] TXLg* Lg() noexcept;
// The engine's GetText; "" while there is no engine.
[[nodiscard]] std::string GetText(uint32_t id);
// The engine's GetLanguageID; 0 while there is no engine.
[[nodiscard]] int32_t GetLanguageID();
// The engine's GetLanguageCode; "0000" while there is no engine.
[[nodiscard]] std::string GetLanguageCode();
// The default language identifier (XLgDefaultLanguageID from start-up on).
[[nodiscard]] uint32_t GetDefaultLgID() noexcept;
void SetDefaultLgID(uint32_t value) noexcept;

// --- Re-localization -------------------------------------------------------------
//
// A localizer is a procedure, or a method together with its object
// (TXAnyProcedure: MethodOf<&TMyFrame::Localize>(frame), or a plain function
// taking a TObject* that it ignores, registered with a null object). Each
// entry is listed once: two entries are the same when code and object are.
// Components register in their after-construction step and unregister in
// their destructor. Outside XNimbraLgUnit's lifetime all of these do nothing.

// Lists the localizer unless it is listed already; then, unless
// re-localization is suspended, runs it at once, so a component gets its
// texts as soon as it registers. An exception from that run reaches the
// caller (the entry stays listed).
void RegisterLocalizer(const TXAnyProcedure& localizer);
void RegisterLocalizer(TXAnyProcedure::TCode procedure, TObject* object);
// Takes the localizer off the list (nothing when it is not listed).
void UnregisterLocalizer(const TXAnyProcedure& localizer);
void UnregisterLocalizer(TXAnyProcedure::TCode procedure, TObject* object);

// Suspends re-localization (not counted: one End resumes).
void BeginLanguageChange();
// Resumes; with broadcast set, runs BroadcastLanguageChange.
void EndLanguageChange(bool broadcast);
// Unless suspended: takes the number of listed localizers and runs the
// entries by index from the first, that many times. The first exception ends
// the broadcast and is swallowed: later localizers keep their old texts until
// the next broadcast. (A localizer that takes entries off the list while the
// broadcast runs thereby ends it early.)
void BroadcastLanguageChange();

[[nodiscard]] bool IsLanguageChangeSuspended() noexcept;
// The number of listed localizers (0 outside the unit's lifetime).
[[nodiscard]] int32_t LocalizerCount() noexcept;

// Start-up: creates the re-localization list and the engine, default
// language 9. Shut-down: clears and frees the list, then frees the engine.
extern const TUnit XNimbraLgUnit;

// --- Language projects and their headers ------------------------------------------

// What describes a language file or a built-in language. Published, in order:
// Name, LgID, AppID, AppVer, Revision, Author, Contact, Comments, Data.
// FileName (the file that holds the language) and BuiltInStream (a stream
// holding a built-in language; not owned, it must outlive its use) are not
// published.
//
// Clear sets the three numbers to 0, empties the texts and FileName and drops
// BuiltInStream; the name stays. AssignFrom another header copies all of
// them, then the name.
class TXLgHeader : public TXNamedPersistent {
    X_CLASS(TXLgHeader, TXNamedPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, Name, SetName)
    X_PROPERTY_FIELD(uint32_t, LgID, FLgID)
    X_PROPERTY_FIELD(uint32_t, AppID, FAppID)
    X_PROPERTY_FIELD(uint32_t, AppVer, FAppVer)
    X_PROPERTY_FIELD(std::string, Revision, FRevision)
    X_PROPERTY_FIELD(std::string, Author, FAuthor)
    X_PROPERTY_FIELD(std::string, Contact, FContact)
    X_PROPERTY_FIELD(std::string, Comments, FComments)
    X_PROPERTY_FIELD(std::string, Data, FData)
    X_PUBLISHED_END
public:
    using TXNamedPersistent::TXNamedPersistent;

    void Clear() override;
    bool AssignFrom(TPersistent* source) override;

    [[nodiscard]] uint32_t LgID() const noexcept { return FLgID; }
    void SetLgID(uint32_t value) noexcept { FLgID = value; }
    [[nodiscard]] uint32_t AppID() const noexcept { return FAppID; }
    void SetAppID(uint32_t value) noexcept { FAppID = value; }
    [[nodiscard]] uint32_t AppVer() const noexcept { return FAppVer; }
    void SetAppVer(uint32_t value) noexcept { FAppVer = value; }
    [[nodiscard]] const std::string& Revision() const noexcept { return FRevision; }
    void SetRevision(const std::string& value) { FRevision = value; }
    [[nodiscard]] const std::string& Author() const noexcept { return FAuthor; }
    void SetAuthor(const std::string& value) { FAuthor = value; }
    [[nodiscard]] const std::string& Contact() const noexcept { return FContact; }
    void SetContact(const std::string& value) { FContact = value; }
    [[nodiscard]] const std::string& Comments() const noexcept { return FComments; }
    void SetComments(const std::string& value) { FComments = value; }
    [[nodiscard]] const std::string& Data() const noexcept { return FData; }
    void SetData(const std::string& value) { FData = value; }
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    [[nodiscard]] TStream* BuiltInStream() const noexcept { return FBuiltInStream; }
    void SetBuiltInStream(TStream* value) noexcept { FBuiltInStream = value; }

private:
    uint32_t FLgID = 0;
    uint32_t FAppID = 0;
    uint32_t FAppVer = 0;
    std::string FRevision;
    std::string FAuthor;
    std::string FContact;
    std::string FComments;
    std::string FData;
    std::string FFileName;
    TStream* FBuiltInStream = nullptr; // not owned
};

// A whole language: its header, its word stream and its binary items (both
// owned, created by Initialize). AssignFrom another project copies the items
// and the word stream's bytes, then the header; from a plain header only the
// header part.
class TXLgProject : public TXLgHeader {
    X_CLASS(TXLgProject, TXLgHeader)
public:
    using TXLgHeader::TXLgHeader;

    void Initialize() override;
    bool AssignFrom(TPersistent* source) override;

    [[nodiscard]] TMemoryStream* Words() const noexcept { return FWords.get(); }
    [[nodiscard]] TXBCollection* Items() const noexcept { return FItems.get(); }

private:
    std::unique_ptr<TMemoryStream> FWords;
    std::unique_ptr<TXBCollection> FItems;
};

// An owning list of language headers.
class TXLgHeaderList : public TXObjectList<TXLgHeader> {
    X_CLASS(TXLgHeaderList, TXObjectList<TXLgHeader>)
public:
    TXLgHeaderList() : TXObjectList<TXLgHeader>(true) {}

    // Creates an empty header (not counted; the list frees it) and appends it.
    TXLgHeader* AddNew() override;
    // The index of the first header of that language, or -1.
    [[nodiscard]] int32_t IndexOfLgID(uint32_t id) const;
    // The index of the first header that has a BuiltInStream, or -1.
    [[nodiscard]] int32_t IndexOfBuiltIn() const;
};
