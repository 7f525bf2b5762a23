#pragma once
// Settings components: an application's settings kept as the published
// properties of one component and persisted as a whole, as a settings file
// or under a registry key.
//
// TXCustomIni holds the machinery; TXIni adds DocType, DocVer, lgID and the
// settings file's name. An application derives its settings class from
// TXIni and declares one published property per setting; nothing here knows
// the individual settings:
//
//   class TXShredIni : public TXIni {
//       X_CLASS(TXShredIni, TXIni)
//       X_PUBLISHED_BEGIN
//       X_PROPERTY_FIELD(TDateTime, LastUpdatesDate, FLastUpdatesDate)
//       X_PROPERTY_FIELD(int32_t, ShredLevel, FShredLevel)
//       X_PROPERTY_FIELD(int32_t, MiniLeft, FMiniLeft)
//       X_PROPERTY_FIELD(int32_t, MiniTop, FMiniTop)
//       X_PUBLISHED_END
//       ...fields and the constructor that sets the defaults...
//   };
//
// The settings file is the object XML document (XCore.ObjectXml.h), stored
// zlib-compressed when saved with compress set. LoadFromStream accepts three
// forms: zlib-compressed data, the XML document (with or without a UTF-8
// byte-order mark) and component text (XCore.ComponentText.h). Loading
// applies what it finds and leaves every other property as it was; a
// corrupt file gives false, with the properties applied before the failure
// keeping their new values. Error record of the calling thread: the
// decompressing read records 44 when it fails and clears the record when it
// succeeds; SaveToStream records 45 when the document cannot be written
// (through the compressor or directly) and clears the record when it was.
// Nothing raises out of the Boolean operations.
//
// Size: settings text (as stored, or as it inflates) longer than
// XIniMaxSettingsSize is refused with 44 before it is parsed; a hostile
// file of a few megabytes cannot make every start inflate gigabytes.
//
// SaveToFile replaces the file through a temporary file in the same folder,
// flushed to the disk and renamed over the old file in one step, so the old
// settings stay intact until the new ones are complete on the disk. The
// temporary file is created new (O_CREAT | O_EXCL | O_NOFOLLOW, the next
// name when one is taken), so nothing planted at its name (a file, a
// dangling symbolic link) can redirect the save. The new file keeps the
// permission bits of the file it replaces (a 0600 file stays 0600), except
// that its read-only attribute is cleared. After a successful save, the
// temporary files of this file's naming pattern that a crashed save left
// behind (base.tmp, base1.tmp, base2.tmp, ... beside it) are removed.
//
// Change notification: BeginUpdate/EndUpdate nest; the last EndUpdate calls
// Changed, which delivers a TXChangedAspect notification to the component's
// observers at once (the application wizard saves the file on each). Setting
// a property raises nothing by itself.
//
// A settings component is not counted: its owner (or whoever created it)
// frees it. Used on the main thread; no locking.

#include "Platform.NewFiles.h"
#include "Platform.Streams.h"
#include "Platform.TypInfo.h"
#include "XCore.Engine.Interfaces.h"
#include "XNimbra.Classes.h"

#include <cstdint>
#include <memory>
#include <string>

// What the application sees of a settings component.
class IXIni : public virtual IInterface {
public:
    // The component's observable, for subscribing to its change notification.
    [[nodiscard]] virtual IXObservable* GetObservable() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Changed() = 0;
};

class TXCustomIni : public TXObservableComponent, public IXIni {
    X_CLASS(TXCustomIni, TXObservableComponent)
public:
    explicit TXCustomIni(TComponent* owner = nullptr) : TXObservableComponent(owner) {}

    [[nodiscard]] IXObservable* GetObservable() override { return this; }
    // Raises the update count; while it is above zero the component is
    // updating.
    void BeginUpdate() override;
    // Lowers the count; the call that releases the lock calls Changed. An
    // EndUpdate without a BeginUpdate does nothing.
    void EndUpdate() override;
    // Delivers a TXChangedAspect notification (sender: this component) to
    // the observers, now, on the calling thread.
    void Changed() override;
    [[nodiscard]] int32_t UpdateCount() const noexcept { return FUpdateCount; }
    [[nodiscard]] bool Updating() const noexcept { return FUpdateCount > 0; }

    // Puts the settings back to their defaults; empty here.
    virtual void SetDefaults() {}
    // Runs after every load attempt, successful or not; its exceptions are
    // swallowed. Empty here.
    virtual void AfterLoad() {}
    // Runs before every save. Empty here.
    virtual void BeforeSave() {}
    // Applies the stream's content (from its position to its end) in any of
    // the three forms. True when it was applied without an error.
    [[nodiscard]] virtual bool LoadFromStream(TStream& stream);
    // BeforeSave, then the indented object XML document, built whole in
    // memory, then written at the stream's position, compressed (zlib,
    // default level) when compress is set.
    [[nodiscard]] virtual bool SaveToStream(TStream& stream, bool compress);
    // Reads the per-user registry key (names separated by backslashes,
    // "Software\\Tavrin\\Shredder\\"): each value sets the published property
    // of its name as text (DWORD values as decimal numbers; a name
    // "Component:Property" sets a property of the owned component of that
    // name); each subkey loads the object property of its name; a collection
    // is emptied and gets one item per subkey, in the order of the subkeys'
    // numbers (Item0, Item1, ..., Item10). A bad value costs that value only.
    // AfterLoad runs in every case. False when the key is missing.
    [[nodiscard]] virtual bool LoadFromRegistry(const std::string& key);
    // BeforeSave, then under the key (created when missing) every stored
    // published property as a string value named after it: scalars as the
    // settings document writes them (defaults included), a string list as
    // its text, other objects under key + name + "\\" (a collection's key is
    // emptied first, then its items go under Item0, Item1, ...). A failure
    // of one value is skipped; false when the key cannot be opened.
    [[nodiscard]] virtual bool SaveToRegistry(const std::string& key);

    // LoadFromStream of the file, opened for reading with other writers
    // denied. A missing or unopenable file gives false after AfterLoad.
    [[nodiscard]] bool LoadFromFile(const std::string& fileName);
    // Writes the settings to fileName through a temporary file; false, with
    // the old file untouched and the temporary file removed, on any failure.
    [[nodiscard]] bool SaveToFile(const std::string& fileName, bool compress);

private:
    void CallAfterLoad() noexcept;

    int32_t FUpdateCount = 0;
};

// The most bytes settings text may have, stored or inflated: far above any
// real settings (a few hundred bytes).
inline constexpr int64_t XIniMaxSettingsSize = int64_t{64} << 20;

// The language of the user interface that a fresh settings component has:
// English.
inline constexpr uint32_t XIniDefaultLgID = 9;

// The settings every application has. DocType is stored only when it is not
// empty; DocVer and lgID always (they declare no default). FileName is the
// settings file's name as the application gives it (it may hold path
// macros, which the application wizard expands); it is not a setting.
class TXIni : public TXCustomIni {
    X_CLASS(TXIni, TXCustomIni)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(std::string, DocType, FDocType, X_STORED_BY(IsDocTypeStored))
    X_PROPERTY_FIELD(int32_t, DocVer, FDocVer)
    X_PROPERTY_FIELD(uint32_t, lgID, FLgID)
    X_PUBLISHED_END
public:
    using TXCustomIni::TXCustomIni;

    // lgID := 9 (English); nothing else.
    void SetDefaults() override;

    [[nodiscard]] const std::string& DocType() const noexcept { return FDocType; }
    void SetDocType(const std::string& value) { FDocType = value; }
    [[nodiscard]] int32_t DocVer() const noexcept { return FDocVer; }
    void SetDocVer(int32_t value) { FDocVer = value; }
    [[nodiscard]] uint32_t LgID() const noexcept { return FLgID; }
    void SetLgID(uint32_t value) { FLgID = value; }
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }

private:
    [[nodiscard]] bool IsDocTypeStored() const { return !FDocType.empty(); }

    std::string FDocType;
    int32_t FDocVer = 0;
    uint32_t FLgID = XIniDefaultLgID;
    std::string FFileName;
};

// --- Helpers of SaveToFile ----------------------------------------------------

// The temporary name for saving fileName: its extension changed to ".tmp";
// when something (file or folder) of that name exists, the base name
// followed by 1, 2, ... up to 2147483646 before ".tmp". Creates the folder
// when it is missing. Empty when every candidate exists.
[[nodiscard]] std::string UniqueTempFileName(const std::string& fileName);
// Creates the temporary file for saving fileName under the first of the
// same names that nothing holds (no file, folder or link of any kind),
// exclusively and without following links, with the permission bits
// permissions (umask applied); path is its name. Creates the folder when it
// is missing. Null (path empty) when no name was free or the file could not
// be created for another reason.
[[nodiscard]] std::unique_ptr<TNewFileStream>
CreateUniqueTempFile(const std::string& fileName, std::string& path, uint32_t permissions = 0666);
// Whether name (a file name without folder) is one of the temporary names
// of settingsName's saves: its base name, optionally followed by a number
// from 1 to 2147483646 without leading zeros, then ".tmp".
[[nodiscard]] bool IsTempNameOf(const std::string& settingsName, const std::string& name);
