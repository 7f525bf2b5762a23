#pragma once
// The update catalogue: its entries, their actions and groups, the filer
// that reads one entry from the record-stream bytes of an answer, the reader
// of the catalogue data, and the version rule that drops update notices
// which do not apply to the running program.
//
// Ownership: a catalogue owns its entries, an entry its actions and its
// localized texts, an action its localized texts. Everything here belongs to
// the thread that made it; a catalogue read on the transfer thread is handed
// to the main thread whole.
//
// Safety: the catalogue data comes from the network. The reader never
// creates objects of classes named by the data other than the entry class
// and its registered descendants (the stream filer's rule), bounds every
// search to the text it was given, and keeps an entry with its name only
// when its record cannot be read.

#include "Platform.DateTime.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"
#include "Platform.Units.h"
#include "XCore.Collections.h"
#include "XCore.Locale.h"
#include "XCore.StreamFiler.h"
#include "XCore.StreamObjects.h"
#include "XEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// --- Versions ---------------------------------------------------------------------

// A program version: four unsigned numbers. Ordered by build first, then
// major, minor and release (see CompareVersions).
struct TXVersion {
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Release = 0;
    uint32_t Build = 0;
};

// Splits text at "."; the first four parts become the numbers. A missing
// part, or one that is not a plain decimal number fitting 32 bits, gives 0.
[[nodiscard]] TXVersion ParseVersion(std::string_view text);
// "major.minor.release.build".
[[nodiscard]] std::string VersionText(const TXVersion& version);
// Negative, zero or positive; the first difference of build, major, minor,
// release decides.
[[nodiscard]] int CompareVersions(const TXVersion& a, const TXVersion& b) noexcept;
// All four numbers are 0.
[[nodiscard]] bool IsEmptyVersion(const TXVersion& version) noexcept;
// version lies in (from, to): an empty bound does not limit; both empty
// means every version.
[[nodiscard]] bool VersionInRange(const TXVersion& version, const TXVersion& from,
                                  const TXVersion& to) noexcept;

// --- Cursors of actions -------------------------------------------------------------

// The pointer shape an action shows; the user interface maps it to its own
// cursors, so this layer stays free of any toolkit.
enum TXTocCursor : uint8_t {
    xcrDefault,
    xcrSizeWE,
    xcrSizeNS,
    xcrSizeNWSE,
    xcrSizeNESW,
    xcrMove,
    xcrHandPoint
};
X_ENUM(TXTocCursor, "xcrDefault", "xcrSizeWE", "xcrSizeNS", "xcrSizeNWSE", "xcrSizeNESW", "xcrMove",
       "xcrHandPoint");
X_ENUM(XEngine::TXHitType, "xhtNone", "xhtClient", "xhtCaption", "xhtSysMenu", "xhtSize", "xhtMenu",
       "xhtHScroll", "xhtVScroll", "xhtMin", "xhtMax", "xhtLeft", "xhtRight", "xhtTop",
       "xhtTopLeft", "xhtTopRight", "xhtBottom", "xhtBottomLeft", "xhtBottomRight", "xhtBorder",
       "xhtObject", "xhtClose", "xhtHelp", "xhtRoll", "xhtTray", "xhtExe", "xhtMail", "xhtWeb",
       "xhtDownload", "xhtCgiDownload", "xhtKeyDownload", "xhtCustom");

// The cursor that belongs to a hit kind.
[[nodiscard]] TXTocCursor CursorForHit(XEngine::TXHitType hit) noexcept;

// --- Actions ------------------------------------------------------------------------

// One action of an entry. Setting Hit sets Cursor (CursorForHit); a stored
// Cursor, read after Hit, wins. The localized texts are owned and never
// null. Enabled, Visible and Checked are runtime state (true at creation),
// not stored.
class TXTocActionItem : public TXManagedCollectionItem {
    X_CLASS(TXTocActionItem, TXManagedCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, GetDisplayName, SetDisplayName)
    X_PROPERTY(XEngine::TXHitType, Hit, Hit, SetHit, X_DEFAULT(XEngine::xhtNone))
    X_PROPERTY_FIELD(TXTocCursor, Cursor, FCursor, X_DEFAULT(xcrDefault))
    X_PROPERTY(TXStringCollection*, Caption, Caption, SetCaption)
    X_PROPERTY_FIELD(std::string, Command, FCommand)
    X_PROPERTY_FIELD(std::string, Args, FArgs)
    X_PROPERTY(TXStringCollection*, Hint, Hint, SetHint)
    X_PROPERTY_FIELD(int32_t, ControlType, FControlType, X_DEFAULT(0))
    X_PROPERTY_FIELD(bool, Log, FLog, X_DEFAULT(false))
    X_PROPERTY_FIELD(bool, Default, FDefault, X_DEFAULT(false))
    X_PROPERTY(TXStringCollection*, Argument, Argument, SetArgument)
    X_PROPERTY(TXStringCollection*, ActionData, ActionData, SetActionData)
    X_PUBLISHED_END
public:
    explicit TXTocActionItem(TCollection* collection);
    ~TXTocActionItem() override;

    [[nodiscard]] XEngine::TXHitType Hit() const noexcept { return FHit; }
    void SetHit(XEngine::TXHitType value) noexcept;
    [[nodiscard]] TXTocCursor Cursor() const noexcept { return FCursor; }
    void SetCursor(TXTocCursor value) noexcept { FCursor = value; }
    [[nodiscard]] TXStringCollection* Caption() const noexcept { return FCaption.get(); }
    void SetCaption(TXStringCollection* value) { FCaption->Assign(value); }
    [[nodiscard]] TXStringCollection* Hint() const noexcept { return FHint.get(); }
    void SetHint(TXStringCollection* value) { FHint->Assign(value); }
    [[nodiscard]] TXStringCollection* Argument() const noexcept { return FArgument.get(); }
    void SetArgument(TXStringCollection* value) { FArgument->Assign(value); }
    [[nodiscard]] TXStringCollection* ActionData() const noexcept { return FActionData.get(); }
    void SetActionData(TXStringCollection* value) { FActionData->Assign(value); }

    [[nodiscard]] const std::string& Command() const noexcept { return FCommand; }
    void SetCommand(const std::string& value) { FCommand = value; }
    [[nodiscard]] const std::string& Args() const noexcept { return FArgs; }
    void SetArgs(const std::string& value) { FArgs = value; }
    [[nodiscard]] int32_t ControlType() const noexcept { return FControlType; }
    void SetControlType(int32_t value) noexcept { FControlType = value; }
    [[nodiscard]] bool Log() const noexcept { return FLog; }
    void SetLog(bool value) noexcept { FLog = value; }
    [[nodiscard]] bool Default() const noexcept { return FDefault; }
    void SetDefault(bool value) noexcept { FDefault = value; }

    bool AssignFrom(TPersistent* source) override;

    bool Enabled = true;
    bool Visible = true;
    // For a check-box action: ticked.
    bool Checked = true;

private:
    XEngine::TXHitType FHit = XEngine::xhtNone;
    TXTocCursor FCursor = xcrDefault;
    std::unique_ptr<TXStringCollection> FCaption;
    std::string FCommand;
    std::string FArgs;
    std::unique_ptr<TXStringCollection> FHint;
    int32_t FControlType = 0;
    bool FLog = false;
    bool FDefault = false;
    std::unique_ptr<TXStringCollection> FArgument;
    std::unique_ptr<TXStringCollection> FActionData;
};

class TXTocActionCollection : public TXCollection<TXTocActionItem> {
    X_CLASS(TXTocActionCollection, TXCollection<TXTocActionItem>)
public:
    explicit TXTocActionCollection(TPersistent* owner = nullptr)
        : TXCollection<TXTocActionItem>(owner) {}
};

// --- Entries and groups ---------------------------------------------------------------

// Entry name of an update notice, and the group name of a group definition.
inline constexpr const char* XTocUpdateName = "update";
inline constexpr const char* XTocGroupName = "group";

// One catalogue entry: a stream item whose Data carries its picture. The
// localized texts and the actions are owned and never null.
class TXTocItem : public TXStreamItem {
    X_CLASS(TXTocItem, TXStreamItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(TDateTime, TocDate, FTocDate)
    X_PROPERTY_FIELD(std::string, GroupName, FGroupName)
    X_PROPERTY_FIELD(std::string, Action, FAction)
    X_PROPERTY_FIELD(std::string, ImageAction, FImageAction)
    X_PROPERTY_FIELD(std::string, TocData, FTocData)
    X_PROPERTY(TXStringCollection*, Caption, Caption, SetCaption)
    X_PROPERTY(TXStringCollection*, Rtf, Rtf, SetRtf)
    X_PROPERTY(TXTocActionCollection*, Actions, Actions, SetActions)
    X_PUBLISHED_END
public:
    explicit TXTocItem(TCollection* collection);
    ~TXTocItem() override;

    [[nodiscard]] TDateTime TocDate() const noexcept { return FTocDate; }
    void SetTocDate(TDateTime value) noexcept { FTocDate = value; }
    [[nodiscard]] const std::string& GroupName() const noexcept { return FGroupName; }
    void SetGroupName(const std::string& value) { FGroupName = value; }
    [[nodiscard]] const std::string& Action() const noexcept { return FAction; }
    void SetAction(const std::string& value) { FAction = value; }
    [[nodiscard]] const std::string& ImageAction() const noexcept { return FImageAction; }
    void SetImageAction(const std::string& value) { FImageAction = value; }
    [[nodiscard]] const std::string& TocData() const noexcept { return FTocData; }
    void SetTocData(const std::string& value) { FTocData = value; }
    [[nodiscard]] TXStringCollection* Caption() const noexcept { return FCaption.get(); }
    void SetCaption(TXStringCollection* value) { FCaption->Assign(value); }
    [[nodiscard]] TXStringCollection* Rtf() const noexcept { return FRtf.get(); }
    void SetRtf(TXStringCollection* value) { FRtf->Assign(value); }
    [[nodiscard]] TXTocActionCollection* Actions() const noexcept { return FActions.get(); }
    void SetActions(TXTocActionCollection* value) { FActions->Assign(value); }

    // The entry's Name.
    [[nodiscard]] std::string Name() const { return GetDisplayName(); }
    [[nodiscard]] bool IsUpdateNotice() const { return Name() == XTocUpdateName; }

    void Clear() override;
    bool AssignFrom(TPersistent* source) override;

private:
    TDateTime FTocDate = 0;
    std::string FGroupName;
    std::string FAction;
    std::string FImageAction;
    std::string FTocData;
    std::unique_ptr<TXStringCollection> FCaption;
    std::unique_ptr<TXStringCollection> FRtf;
    std::unique_ptr<TXTocActionCollection> FActions;
};

// A group of entries, ordered newest first (undated ones first).
class TXTocGroupItem : public TXManagedCollectionItem {
    X_CLASS(TXTocGroupItem, TXManagedCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, GetDisplayName, SetDisplayName)
    X_PROPERTY_FIELD(TDateTime, GroupDate, FGroupDate)
    X_PROPERTY(TXStringCollection*, Caption, Caption, SetCaption)
    X_PUBLISHED_END
public:
    explicit TXTocGroupItem(TCollection* collection);
    ~TXTocGroupItem() override;

    [[nodiscard]] TDateTime GroupDate() const noexcept { return FGroupDate; }
    void SetGroupDate(TDateTime value) noexcept { FGroupDate = value; }
    [[nodiscard]] TXStringCollection* Caption() const noexcept { return FCaption.get(); }
    void SetCaption(TXStringCollection* value) { FCaption->Assign(value); }

    bool AssignFrom(TPersistent* source) override;

private:
    TDateTime FGroupDate = 0;
    std::unique_ptr<TXStringCollection> FCaption;
};

class TXTocGroupCollection : public TXCollection<TXTocGroupItem> {
    X_CLASS(TXTocGroupCollection, TXCollection<TXTocGroupItem>)
public:
    explicit TXTocGroupCollection(TPersistent* owner = nullptr)
        : TXCollection<TXTocGroupItem>(owner) {}
};

// The catalogue: its entries, two action logs ("entry=action" lines; one
// for actions whose Default is set, one for the others), the sorted list of
// hidden entry names (ASCII case ignored, no duplicates) and whether run
// actions are logged.
class TXTocCollection : public TXCollection<TXTocItem> {
    X_CLASS(TXTocCollection, TXCollection<TXTocItem>)
public:
    explicit TXTocCollection(TPersistent* owner = nullptr) : TXCollection<TXTocItem>(owner) {}

    [[nodiscard]] TStringList& DefaultLog() noexcept { return FDefaultLog; }
    [[nodiscard]] TStringList& OtherLog() noexcept { return FOtherLog; }
    [[nodiscard]] const std::vector<std::string>& HiddenNames() const noexcept {
        return FHiddenNames;
    }
    // Adds name in its sorted place; a name already listed is ignored.
    void HideEntry(const std::string& name);
    [[nodiscard]] bool IsHidden(std::string_view name) const;
    void ClearHidden() noexcept { FHiddenNames.clear(); }

    bool LogActions = false;
    // Records a run action when logging is on: "entry=action" goes to the
    // default log for a Default action, else to the other log.
    void LogAction(const TXTocItem& entry, const TXTocActionItem& action);

private:
    TStringList FDefaultLog;
    TStringList FOtherLog;
    std::vector<std::string> FHiddenNames;
};

// --- The entry filer ---------------------------------------------------------------------

inline constexpr const char* XTocItemRecordName = "TocItem";
inline constexpr uint32_t XTocItemIdentity = 250;
inline constexpr int32_t XTocItemKind = 250;

// The record-stream group of one catalogue entry. The entry is the group's
// root object, so a record holds exactly one header, of the root kind (3),
// with three resources in this order:
//   0  -3  the entry's wrapper document (object XML, its picture left out)
//   1  -6  the data index, one item "Data" whose Idx is 2
//   2  -2  the picture's raw bytes
// There are no item headers (ItemKind 250 is kept for the identity only).
class TXTocItemFilerGroup : public TXRStreamFilerGroup {
    X_CLASS(TXTocItemFilerGroup, TXRStreamFilerGroup)
public:
    explicit TXTocItemFilerGroup(TXFiler* owner);

    // The picture stream becomes the data item "Data".
    void AddRootData() override;
    // A stored "Data" item is read into the picture stream.
    void BindRootData() override;
};

// What catalogue data may inflate to: one entry's record, and all the
// entries of one answer together. Entries are a few kilobytes of text and
// a small picture; an answer of a few kilobytes of zlib data must not be
// able to ask for the record stream's general hundreds of megabytes.
inline constexpr int64_t XTocMaxInflatedSize = int64_t{4} << 20;
inline constexpr int64_t XTocMaxCatalogueInflatedSize = int64_t{16} << 20;

// The stream filer of one catalogue entry (identity 250, 250, 0, 0, 0,
// "TocItem"); Prepare takes the TXTocItem to write or to fill. Each load
// inflates at most XTocMaxInflatedSize bytes.
class TXTocItemFiler : public TXRStreamFiler {
    X_CLASS(TXTocItemFiler, TXRStreamFiler)
public:
    TXTocItemFiler();
    void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override;
};

// Writes entry as one record (the form an answer carries); false (error in
// the thread's record) when it could not.
[[nodiscard]] bool WriteTocItemRecord(const TXTocItem& entry, std::string& bytes);
// Reads one record into entry, which keeps its name; false when the bytes
// hold no readable entry (entry then keeps only its name).
[[nodiscard]] bool ReadTocItemRecord(const std::string& bytes, TXTocItem& entry);
// The same within budget: the record may inflate at most budget bytes
// (besides the per-record cap), and budget is lowered by what it did.
[[nodiscard]] bool ReadTocItemRecord(const std::string& bytes, TXTocItem& entry, int64_t& budget);

// The most entries one catalogue may bring; the rest of a longer one is
// ignored, so a hostile answer cannot make the window build panels for ever.
inline constexpr int XTocMaxEntries = 2000;

// Reads catalogue data (the data of an accepted answer) into catalogue,
// appending one entry per "toc_item" element inside the "toc" element: the
// entry is named by the tag's name="..." attribute and filled from the
// record in its "bin" element. A tag with a longer name (toc_items) is no
// entry. Stops once the catalogue holds XTocMaxEntries entries. All the
// records together inflate at most XTocMaxCatalogueInflatedSize bytes;
// entries past that keep their names only. Returns the number of entries
// added.
int ReadCatalogueData(std::string_view data, TXTocCollection& catalogue);

// --- The version rule ----------------------------------------------------------------------

// Removes the update notices that do not apply to a program of version
// program (entries not named "update" always stay).
void FilterUpdates(TXTocCollection& catalogue, const TXVersion& program);
// The same for the running program.
void FilterUpdates(TXTocCollection& catalogue);
// Whether one notice's tagged text applies to program.
[[nodiscard]] bool UpdateNoticeApplies(std::string_view tocData, const TXVersion& program);

// Registers the catalogue classes with the class registry.
extern const TUnit XNimbraTocUnit;
