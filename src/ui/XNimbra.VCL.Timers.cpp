/*
 * Keeps the process's one timer box behind a unit-owned pointer, made when the unit starts and
 * freed when it ends. Also gives the update-check gear its steps: the date through a borrowed
 * pointer, a settings save after each write, a two-button question, and a posted check-for-updates
 * notification.
 */
#include "XNimbra.VCL.Timers.h"

#include "XAppW.h"
#include "XCommandFr.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XForms.h"
#include "XNimbra.Clock.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

#include <memory>

namespace {

std::unique_ptr<TXTVTimers> GTimers;

} // namespace

TXElapsedDaysGear::TXElapsedDaysGear(TComponent* owner) : XEngine::TXGear(owner) {
    // Goes through the setter, so DayCount1Set is already true once construction ends.
    SetDayCount1(5);
}

TXElapsedDaysGear::~TXElapsedDaysGear() {
    // Without a clock there is no observable to leave.
    if (TXTVClock* clock = Clock())
        clock->Observable()->DetachComponent(this);
}

void TXElapsedDaysGear::SetDayCount1(int32_t days) {
    FDayCount1 = days;
    FDayCount1Left = days;
    FDayCount1Set = true;
}

TDateTime TXTimedCheckUpdatesGear::GetLastCheckDate() {
    return LastCheckDateRef != nullptr ? *LastCheckDateRef : 0;
}

void TXTimedCheckUpdatesGear::SetLastCheckDate(TDateTime value) {
    if (LastCheckDateRef == nullptr)
        return;
    *LastCheckDateRef = value;
    // Without a wizard the variable still changes but nothing is saved.
    if (TXAppWizard* wizard = AppWizard())
        wizard->SaveIni();
}

bool TXTimedCheckUpdatesGear::ConfirmCheck() {
    constexpr int32_t CheckNow = 1;
    // Any result other than CheckNow, closing the dialog included, means no.
    return ShowMessageDialog(GetText(SUpdCheckPrompt), {}, TXDialogIcon(IDI_APPLICATION),
                             ClassOf<TXCmdCheckNowNoThanks>(), CheckNow) == CheckNow;
}

void TXTimedCheckUpdatesGear::ExecuteCheck() {
    if (TXAppEngine* engine = GetAppEngine())
        engine->Post(XNotification(new TXActionAspect(XActionCheckUpdates), this).Get());
}

TXTVTimers* Timers() noexcept {
    return GTimers.get();
}

// Timers() is null before the first lambda runs and after the second resets it.
const TUnit XNimbraVCLTimersUnit{"XNimbra.VCL.Timers",
                                 [] { GTimers = std::make_unique<TXTVTimers>(); },
                                 [] { GTimers.reset(); }};
