/*
 * Implements the catalogue model: version parsing and ordering, the action, entry and group items
 * with their deep copies, the hidden names and action logs, the binary entry record filer, the
 * cutting of the server's catalogue text into entries, and the update-notice version filter.
 * ReadCatalogueData cuts each toc_item out of the toc element and decodes its bin element through
 * ReadTocItemRecord, with one inflate budget shared by the whole catalogue. FilterUpdates then
 * deletes update notices whose version rule does not match the running program.
 */
#include "XNimbra.Toc.h"

#include "Platform.ClassRegistry.h"
#include "Platform.MemoryStreams.h"
#include "XCore.Errors.h"
#include "XCore.Filer.Text.h"
#include "XNimbra.App.h"

#include <algorithm>
#include <charconv>
#include <tuple>

// --- Versions ---------------------------------------------------------------------

namespace {

// from_chars skips neither spaces nor a plus sign, so " 1" or "+1" also give 0.
uint32_t VersionPart(std::string_view part) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // "1x" or an overflow is not a number: 0, never a partial value.
    if (part.empty() || error != std::errc{} || end != part.data() + part.size())
        return 0;
    return value;
}

} // namespace

TXVersion ParseVersion(std::string_view text) {
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string_view::npos ? text.size() : dot;
        parts[i] = VersionPart(text.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::string VersionText(const TXVersion& version) {
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
           std::to_string(version.Release) + "." + std::to_string(version.Build);
}

int CompareVersions(const TXVersion& a, const TXVersion& b) noexcept {
    const auto key = [](const TXVersion& v) {
        return std::make_tuple(v.Build, v.Major, v.Minor, v.Release);
    };
    if (key(a) < key(b))
        return -1;
    return key(b) < key(a) ? 1 : 0;
}

bool IsEmptyVersion(const TXVersion& version) noexcept {
    return version.Major == 0 && version.Minor == 0 && version.Release == 0 && version.Build == 0;
}

bool VersionInRange(const TXVersion& version, const TXVersion& from, const TXVersion& to) noexcept {
    // An empty bound leaves that side open, and both bounds are inclusive under CompareVersions'
    // order.
    const bool fromOk = IsEmptyVersion(from) || CompareVersions(from, version) <= 0;
    const bool toOk = IsEmptyVersion(to) || CompareVersions(version, to) <= 0;
    return fromOk && toOk;
}

// --- Actions ------------------------------------------------------------------------

TXTocCursor CursorForHit(XEngine::TXHitType hit) noexcept {
    using namespace XEngine;
    // Sizing and caption hits get the matching resize or move cursor; every other kind, the action
    // kinds included, gets the hand pointer.
    switch (hit) {
    case xhtNone:
    case xhtClient:
    case xhtMenu:
    case xhtHScroll:
    case xhtVScroll:
    case xhtBorder:
        return xcrDefault;
    case xhtLeft:
    case xhtRight:
        return xcrSizeWE;
    case xhtTop:
    case xhtBottom:
        return xcrSizeNS;
    case xhtSize:
    case xhtTopLeft:
    case xhtBottomRight:
        return xcrSizeNWSE;
    case xhtTopRight:
    case xhtBottomLeft:
        return xcrSizeNESW;
    case xhtCaption:
        return xcrMove;
    default:
        return xcrHandPoint;
    }
}

// Each text collection is held by its unique_ptr and created with this item as its owner.
TXTocActionItem::TXTocActionItem(TCollection* collection)
    : TXManagedCollectionItem(collection), FCaption(std::make_unique<TXStringCollection>(this)),
      FHint(std::make_unique<TXStringCollection>(this)),
      FArgument(std::make_unique<TXStringCollection>(this)),
      FActionData(std::make_unique<TXStringCollection>(this)) {}

TXTocActionItem::~TXTocActionItem() = default;

// The cursor always follows the kind here, so any earlier cursor is replaced.
void TXTocActionItem::SetHit(XEngine::TXHitType value) noexcept {
    FHit = value;
    FCursor = CursorForHit(value);
}

// Copies every field and deep-copies the four text collections; a source of another class goes to
// the base copy instead.
bool TXTocActionItem::AssignFrom(TPersistent* source) {
    auto* other = dynamic_cast<TXTocActionItem*>(source);
    if (other == nullptr)
        return TXManagedCollectionItem::AssignFrom(source);
    SetDisplayName(other->GetDisplayName());
    FHit = other->FHit;
    FCursor = other->FCursor;
    FCaption->Assign(other->FCaption.get());
    FCommand = other->FCommand;
    FArgs = other->FArgs;
    FHint->Assign(other->FHint.get());
    FControlType = other->FControlType;
    FLog = other->FLog;
    FDefault = other->FDefault;
    FArgument->Assign(other->FArgument.get());
    FActionData->Assign(other->FActionData.get());
    Enabled = other->Enabled;
    Visible = other->Visible;
    Checked = other->Checked;
    return true;
}

// --- Entries and groups ---------------------------------------------------------------

TXTocItem::TXTocItem(TCollection* collection)
    : TXStreamItem(collection), FCaption(std::make_unique<TXStringCollection>(this)),
      FRtf(std::make_unique<TXStringCollection>(this)),
      FActions(std::make_unique<TXTocActionCollection>(this)) {}

TXTocItem::~TXTocItem() = default;

void TXTocItem::Clear() {
    TXStreamItem::Clear();
    // The base constructor resets before our members exist.
    if (!FCaption)
        return;
    // Clearing runs on every field so that a reused entry keeps nothing of an earlier record.
    FTocDate = 0;
    FGroupName.clear();
    FAction.clear();
    FImageAction.clear();
    FTocData.clear();
    FCaption->Clear();
    FRtf->Clear();
    FActions->Clear();
}

bool TXTocItem::AssignFrom(TPersistent* source) {
    // The base copy runs first for any source; its answer is returned only when the source is not
    // an entry.
    const bool done = TXStreamItem::AssignFrom(source);
    auto* other = dynamic_cast<TXTocItem*>(source);
    if (other == nullptr)
        return done;
    SetDisplayName(other->GetDisplayName());
    FTocDate = other->FTocDate;
    FGroupName = other->FGroupName;
    FAction = other->FAction;
    FImageAction = other->FImageAction;
    FTocData = other->FTocData;
    FCaption->Assign(other->FCaption.get());
    FRtf->Assign(other->FRtf.get());
    FActions->Assign(other->FActions.get());
    return true;
}

TXTocGroupItem::TXTocGroupItem(TCollection* collection)
    : TXManagedCollectionItem(collection), FCaption(std::make_unique<TXStringCollection>(this)) {}

TXTocGroupItem::~TXTocGroupItem() = default;

bool TXTocGroupItem::AssignFrom(TPersistent* source) {
    auto* other = dynamic_cast<TXTocGroupItem*>(source);
    if (other == nullptr)
        return TXManagedCollectionItem::AssignFrom(source);
    SetDisplayName(other->GetDisplayName());
    FGroupDate = other->FGroupDate;
    FCaption->Assign(other->FCaption.get());
    return true;
}

void TXTocCollection::HideEntry(const std::string& name) {
    const auto less = [](const std::string& a, const std::string& b) {
        return CompareDisplayNames(a, b) < 0;
    };
    // Keeps FHiddenNames sorted under CompareDisplayNames and free of names it calls equal; hiding
    // the same name twice adds it once.
    const auto place = std::lower_bound(FHiddenNames.begin(), FHiddenNames.end(), name, less);
    if (place != FHiddenNames.end() && CompareDisplayNames(*place, name) == 0)
        return;
    FHiddenNames.insert(place, name);
}

bool TXTocCollection::IsHidden(std::string_view name) const {
    // A linear search using the same comparison, so it does not rely on the order HideEntry keeps.
    return std::any_of(FHiddenNames.begin(), FHiddenNames.end(), [&](const std::string& hidden) {
        return CompareDisplayNames(hidden, name) == 0;
    });
}

void TXTocCollection::LogAction(const TXTocItem& entry, const TXTocActionItem& action) {
    if (!LogActions || !action.Log())
        return;
    // Lines read name=action; for example, entry News with action Open gives News=Open, filed in
    // the default log when the action is the default and in the other log otherwise.
    const std::string line = entry.Name() + "=" + action.GetDisplayName();
    (action.Default() ? FDefaultLog : FOtherLog).Add(line);
}

// --- The entry filer ---------------------------------------------------------------------

TXTocItemFilerGroup::TXTocItemFilerGroup(TXFiler* owner) : TXRStreamFilerGroup(owner) {
    // The group's name and kind identify the entry record in the filer.
    SetName(XTocItemRecordName);
    SetItemKind(XTocItemKind);
    // The entry is the root with its data index; the picture travels as a
    // data item, never inside the document.
    SetWriteOptions({1, 2});
    SetReadOptions({1, 2});
}

void TXTocItemFilerGroup::AddRootData() {
    // Used when writing: adds a Data item aimed at the entry's data stream; nothing happens when
    // the root is not an entry.
    if (auto* entry = dynamic_cast<TXTocItem*>(Root()))
        DataIndex()->DataIndex()->AddItem("Data", {}, 0)->SetTarget(entry->Data()->DataStream());
}

void TXTocItemFilerGroup::BindRootData() {
    // Used when reading: aims the stored Data item at the entry's stream and marks it; when either
    // is missing, the entry's data is left untouched.
    auto* entry = dynamic_cast<TXTocItem*>(Root());
    TXDataIndexItem* data = DataIndex()->DataIndex()->FindByName("Data");
    if (entry == nullptr || data == nullptr)
        return;
    data->SetTarget(entry->Data()->DataStream());
    data->SetMarked(true);
}

TXTocItemFiler::TXTocItemFiler() {
    TXRIdentity identity;
    // Both identity numbers are XTocItemIdentity, and inflation is capped at XTocMaxInflatedSize
    // on both limits.
    identity.Numbers = {XTocItemIdentity, XTocItemIdentity, 0, 0, 0};
    identity.Name = XTocItemRecordName;
    SetIdentity(identity);
    SetInflateLimits(XTocMaxInflatedSize, XTocMaxInflatedSize);
}

void TXTocItemFiler::Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) {
    TXRStreamFiler::Prepare(object, mode, info);
    // Added after the base preparation so that the group is bound to object.
    Groups().Add<TXTocItemFilerGroup>(XTocItemRecordName, nullptr, object);
}

bool WriteTocItemRecord(const TXTocItem& entry, std::string& bytes) {
    // A copy: writing tells the entry its store-data flag.
    TXTocCollection single;
    // The copy is made inside a local collection, which owns it and frees it on return.
    TXTocItem* copy = single.Add();
    copy->Assign(const_cast<TXTocItem*>(&entry));
    TXTocItemFiler filer;
    filer.Prepare(copy, XFilerModeWhole, {});
    return filer.SaveToBytes(bytes);
}

bool ReadTocItemRecord(const std::string& bytes, TXTocItem& entry) {
    // A standalone read gets a fresh budget equal to the per-record limit.
    int64_t budget = XTocMaxInflatedSize;
    return ReadTocItemRecord(bytes, entry, budget);
}

bool ReadTocItemRecord(const std::string& bytes, TXTocItem& entry, int64_t& budget) {
    const std::string name = entry.Name();
    TXTocCollection read;
    TXTocItem* fresh = read.Add();
    TXTocItemFiler filer;
    // The second limit is the remaining budget clamped into 0..XTocMaxInflatedSize; for example, a
    // budget of -5 allows 0 and a budget above the limit allows the limit.
    filer.SetInflateLimits(XTocMaxInflatedSize,
                           std::clamp<int64_t>(budget, 0, XTocMaxInflatedSize));
    filer.Prepare(fresh, XFilerModeWhole, {});
    const bool loaded = filer.LoadFromBytesAuto(bytes);
    // Charged even when loading fails, so a bad record still spends the shared budget; it may go
    // below zero, which the next clamp turns into 0.
    budget -= filer.InflatedSize();
    // Cleared in every case, so a failed read leaves the entry with only its name.
    entry.Clear();
    if (loaded)
        entry.Assign(fresh);
    // The attribute names the entry, whatever the record says.
    entry.SetDisplayName(name);
    return loaded;
}

// --- The catalogue data ------------------------------------------------------------------

namespace {

constexpr std::string_view ItemOpen = "<toc_item";
constexpr std::string_view ItemClose = "</toc_item>";

// The value of name="..." in an opening tag; "" when absent.
std::string AttributeValue(std::string_view tag, std::string_view attribute) {
    // Finds the first name=" in the tag; the value ends at the next quote, so it can never contain
    // one. For example, <toc_item name="a"> gives a.
    const std::string key = std::string(attribute) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = tag.find('"', start);
    if (end == std::string_view::npos)
        return {};
    return std::string(tag.substr(start, end - start));
}

// The next entry start at or after from: "<toc_item" followed by a space
// or ">"; a longer tag name (toc_items) is passed over.
size_t FindItemStart(std::string_view text, size_t from) {
    // A match at the very end of text is passed over, since no character follows it.
    for (size_t at = text.find(ItemOpen, from); at != std::string_view::npos;
         at = text.find(ItemOpen, at + 1)) {
        const size_t next = at + ItemOpen.size();
        if (next < text.size() && (text[next] == ' ' || text[next] == '>'))
            return at;
    }
    return std::string_view::npos;
}

} // namespace

int ReadCatalogueData(std::string_view data, TXTocCollection& catalogue) {
    const std::string toc = TagElementText(data, "toc");
    const std::string_view text(toc);
    int added = 0;
    int64_t budget = XTocMaxCatalogueInflatedSize;
    for (size_t start = FindItemStart(text, 0);
         start != std::string_view::npos && catalogue.Count() < XTocMaxEntries;) {
        const size_t tagEnd = text.find('>', start);
        // A missing > or </toc_item> ends the parse; entries added before it stay.
        if (tagEnd == std::string_view::npos)
            break;
        const size_t end = text.find(ItemClose, tagEnd);
        if (end == std::string_view::npos)
            break;
        // For example, <toc_item name="n"><bin>x</bin></toc_item> gives the body <bin>x</bin>.
        const std::string_view body = text.substr(tagEnd + 1, end - tagEnd - 1);
        TXTocItem* entry = catalogue.Add();
        // The name is set before the read, and ReadTocItemRecord puts it back after clearing.
        entry->SetDisplayName(AttributeValue(text.substr(start, tagEnd - start), "name"));
        // An unreadable record leaves the entry with its name.
        (void)ReadTocItemRecord(TagElementText(body, "bin"), *entry, budget);
        ++added;
        // Resumes after the close, so text between entries is skipped.
        start = FindItemStart(text, end + ItemClose.size());
    }
    // Counts every entry added, including those whose record did not read.
    return added;
}

// --- The version rule ----------------------------------------------------------------------

bool UpdateNoticeApplies(std::string_view tocData, const TXVersion& program) {
    const std::string versionText = TagElementText(tocData, "version");
    const std::string fromText = TagElementText(tocData, "fversion");
    const std::string toText = TagElementText(tocData, "tversion");
    TXVersion version = ParseVersion(versionText);
    TXVersion from = ParseVersion(fromText);
    TXVersion to = ParseVersion(toText);
    // The release number never decides: it is always the program's own.
    version.Release = program.Release;
    // A missing bound stays all zero and so remains open in VersionInRange.
    if (!fromText.empty())
        from.Release = program.Release;
    if (!toText.empty())
        to.Release = program.Release;
    if (!fromText.empty() || !toText.empty())
        return VersionInRange(program, from, to);
    if (!versionText.empty())
        return CompareVersions(program, version) < 0;
    // With none of the three elements, the notice applies.
    return true;
}

void FilterUpdates(TXTocCollection& catalogue, const TXVersion& program) {
    // Walks backwards so that Delete does not shift the entries still to visit.
    for (int i = catalogue.Count() - 1; i >= 0; --i) {
        const TXTocItem* entry = catalogue.Items(i);
        if (entry->IsUpdateNotice() && !UpdateNoticeApplies(entry->TocData(), program))
            catalogue.Delete(i);
    }
}

void FilterUpdates(TXTocCollection& catalogue) {
    // Uses the running program's version text; unparsable parts compare as 0.
    FilterUpdates(catalogue, ParseVersion(ProgramVersionText()));
}

// --- Registration ----------------------------------------------------------------------------

namespace {

template <class T> TObject* NewCollection() {
    // The factory the class registry calls to create a collection of type T by its class.
    return XCreate<T>();
}

// Items made outside a collection; a collection adopts them when it reads.
template <class T> TObject* NewItem() {
    return XNewCollectionItem<T>(nullptr);
}

void RegisterTocClasses() {
    // Registers collections and items, so that reading can create any of the six classes by name.
    RegisterClass(ClassOf<TXTocCollection>(), &NewCollection<TXTocCollection>);
    RegisterClass(ClassOf<TXTocActionCollection>(), &NewCollection<TXTocActionCollection>);
    RegisterClass(ClassOf<TXTocGroupCollection>(), &NewCollection<TXTocGroupCollection>);
    RegisterClass(ClassOf<TXTocItem>(), &NewItem<TXTocItem>);
    RegisterClass(ClassOf<TXTocActionItem>(), &NewItem<TXTocActionItem>);
    RegisterClass(ClassOf<TXTocGroupItem>(), &NewItem<TXTocGroupItem>);
}

void UnregisterTocClasses() {
    // Unregisters in the reverse of the registration order, items before their collections.
    UnRegisterClass(ClassOf<TXTocGroupItem>());
    UnRegisterClass(ClassOf<TXTocActionItem>());
    UnRegisterClass(ClassOf<TXTocItem>());
    UnRegisterClass(ClassOf<TXTocGroupCollection>());
    UnRegisterClass(ClassOf<TXTocActionCollection>());
    UnRegisterClass(ClassOf<TXTocCollection>());
}

} // namespace

// Registers the classes at unit start and removes them at unit end.
const TUnit XNimbraTocUnit{"XNimbra.Toc", &RegisterTocClasses, &UnregisterTocClasses};
