#pragma once
// TXShredIni: the shredder's settings, persisted by the application wizard
// as "<data>vuravuz.ini".
//
// The published properties are the settings, in file order after those of
// TXIni: LastUpdatesDate (0 until the first update check, and not written
// while 0), ShredLevel (0 Basic, 1 Improved, 2 Thorough; other values read
// from a file are kept as they are and shred like Basic), MiniLeft and
// MiniTop (the drop window's top-left corner, at first the centre of the
// primary screen), Verify (read every shredded file back from the device
// before deleting it; false, and then not written). ShredLevel, MiniLeft and
// MiniTop declare no default, so they are always written; a file written
// before Verify existed loads with Verify off.
//
// Setting a property announces nothing: whoever changes a setting calls the
// wizard's SaveIni right after, so every change reaches the disk at once.
//
// One instance per process, without owner or name, created by ShredIniUnit
// before any window exists and freed when the unit finalizes; ShredIni()
// reaches it. Main thread only.

#include "Platform.DateTime.h"
#include "Platform.Units.h"
#include "XCore.Ini.h"

#include <cstdint>

// The shredding methods, as ShredLevel stores them.
enum class TShredMethod : int32_t { Basic = 0, Improved = 1, Thorough = 2 };

class TXShredIni : public TXIni {
    X_CLASS(TXShredIni, TXIni)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(TDateTime, LastUpdatesDate, FLastUpdatesDate)
    X_PROPERTY_FIELD(int32_t, ShredLevel, FShredLevel)
    X_PROPERTY_FIELD(int32_t, MiniLeft, FMiniLeft)
    X_PROPERTY_FIELD(int32_t, MiniTop, FMiniTop)
    X_PROPERTY_FIELD(bool, Verify, FVerify, X_DEFAULT(false))
    X_PUBLISHED_END
public:
    // Defaults: no update check yet, Basic, the drop window's corner at the
    // centre of the primary screen (0, 0 when there is no screen).
    explicit TXShredIni(TComponent* owner = nullptr);
    // Puts every setting back to those defaults (the wizard does before it
    // loads the file, so a file that cannot be read leaves no part of it).
    void SetDefaults() override;

    [[nodiscard]] TDateTime LastUpdatesDate() const noexcept { return FLastUpdatesDate; }
    void SetLastUpdatesDate(TDateTime value) noexcept { FLastUpdatesDate = value; }
    // The variable itself, for the update gear that reads and writes it.
    [[nodiscard]] TDateTime& LastUpdatesDateRef() noexcept { return FLastUpdatesDate; }
    [[nodiscard]] int32_t ShredLevel() const noexcept { return FShredLevel; }
    void SetShredLevel(int32_t value) noexcept { FShredLevel = value; }
    [[nodiscard]] int32_t MiniLeft() const noexcept { return FMiniLeft; }
    void SetMiniLeft(int32_t value) noexcept { FMiniLeft = value; }
    [[nodiscard]] int32_t MiniTop() const noexcept { return FMiniTop; }
    void SetMiniTop(int32_t value) noexcept { FMiniTop = value; }
    [[nodiscard]] bool Verify() const noexcept { return FVerify; }
    void SetVerify(bool value) noexcept { FVerify = value; }

    // The method ShredLevel names; a value outside 0..2 means Basic.
    [[nodiscard]] TShredMethod Method() const noexcept;

private:
    TDateTime FLastUpdatesDate = 0;
    int32_t FShredLevel = 0;
    int32_t FMiniLeft = 0;
    int32_t FMiniTop = 0;
    bool FVerify = false;
};

// The process's settings; nullptr outside ShredIniUnit's lifetime.
[[nodiscard]] TXShredIni* ShredIni() noexcept;

// Creates the settings object at start-up (needs the application object of
// the windowing system for the screen size, when there is one) and frees it
// at the end.
extern const TUnit ShredIniUnit;
