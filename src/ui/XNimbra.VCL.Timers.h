#pragma once
// Timer-driven components: the process's timer box and the automatic
// update-check gear.
//
// TXElapsedDaysGear keeps the day counts of a rule that acts when enough days
// have passed since something last happened (DayCount1 with a working copy
// DayCount1Left, DayCount2, DayCount3), and declares what such a rule needs:
// read and write the date it last happened, ask the user, and act. It never
// runs the rule by itself: a driver that watches the clock would, and this
// program attaches none (the update check runs only when the user asks). On
// destruction it takes itself off the clock's observable, where a driver
// would have put it.
//
// TXTimedCheckUpdatesGear fills those in for the update check: the date is
// a date-time variable elsewhere (LastCheckDateRef, the settings' last
// update date; unset: reads 0, writes nothing), writing it saves the
// settings through the application wizard, asking is Check Now / No Thanks,
// and acting posts the check-for-updates action (-210) to the application
// engine, exactly as the menu command does.
//
// TXTVTimers is the process's box of timer components; it owns what is put
// in it. Main thread only.

#include "Platform.Components.h"
#include "Platform.DateTime.h"
#include "Platform.TypInfo.h"
#include "Platform.Units.h"
#include "XEngine.h"

#include <cstdint>

class TXElapsedDaysGear : public XEngine::TXGear {
    X_CLASS(TXElapsedDaysGear, XEngine::TXGear)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, DayCount1, FDayCount1, X_DEFAULT(5))
    X_PROPERTY_FIELD(int32_t, DayCount1Left, FDayCount1Left, X_DEFAULT(5))
    X_PROPERTY_FIELD(int32_t, DayCount2, FDayCount2, X_DEFAULT(30))
    X_PROPERTY_FIELD(int32_t, DayCount3, FDayCount3, X_DEFAULT(10))
    X_PUBLISHED_END
public:
    explicit TXElapsedDaysGear(TComponent* owner = nullptr);
    ~TXElapsedDaysGear() override;

    // DayCount1 and its working copy DayCount1Left := days; DayCount1Set.
    void SetDayCount1(int32_t days);

    [[nodiscard]] int32_t DayCount1() const noexcept { return FDayCount1; }
    [[nodiscard]] int32_t DayCount1Left() const noexcept { return FDayCount1Left; }
    [[nodiscard]] int32_t DayCount2() const noexcept { return FDayCount2; }
    void SetDayCount2(int32_t days) noexcept { FDayCount2 = days; }
    [[nodiscard]] int32_t DayCount3() const noexcept { return FDayCount3; }
    void SetDayCount3(int32_t days) noexcept { FDayCount3 = days; }
    [[nodiscard]] bool DayCount1Set() const noexcept { return FDayCount1Set; }

    [[nodiscard]] virtual TDateTime GetLastCheckDate() = 0;
    virtual void SetLastCheckDate(TDateTime value) = 0;
    // Asks the user whether to act now.
    [[nodiscard]] virtual bool ConfirmCheck() = 0;
    virtual void ExecuteCheck() = 0;

private:
    int32_t FDayCount1 = 5;
    int32_t FDayCount1Left = 5;
    int32_t FDayCount2 = 30;
    int32_t FDayCount3 = 10;
    bool FChecking = false; // a driver's "asking now" flag; nothing sets it here
    bool FDayCount1Set = false;
};

class TXTimedCheckUpdatesGear : public TXElapsedDaysGear {
    X_CLASS(TXTimedCheckUpdatesGear, TXElapsedDaysGear)
public:
    using TXElapsedDaysGear::TXElapsedDaysGear;

    // The date-time variable the last check date lives in; not owned, must
    // outlive the gear or be reset to null first.
    TDateTime* LastCheckDateRef = nullptr;

    // The value behind the reference; 0 without one.
    [[nodiscard]] TDateTime GetLastCheckDate() override;
    // Stores the value and saves the settings; nothing without a reference.
    void SetLastCheckDate(TDateTime value) override;
    // Check Now (1) / No Thanks (2, also the close box); true for Check Now.
    [[nodiscard]] bool ConfirmCheck() override;
    // Posts the check-for-updates action to the application engine.
    void ExecuteCheck() override;
};

// The process's timer components; owns them.
class TXTVTimers : public TComponent {
    X_CLASS(TXTVTimers, TComponent)
public:
    using TComponent::TComponent;
};

// The process's timer box; nullptr outside XNimbraVCLTimersUnit's lifetime.
[[nodiscard]] TXTVTimers* Timers() noexcept;
extern const TUnit XNimbraVCLTimersUnit;
