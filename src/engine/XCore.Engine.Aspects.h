#pragma once
// The shared aspect classes, the action codes and the observer interfaces.
//
// An aspect's class says what happened; its public fields say the details.
// Senders build the aspect with its data and hand it to a notification
// (XNotification), which owns it. Observers subscribe by class: a
// subscription to a base class (TXChangedAspect, TXProgressAspect, ...)
// receives every descendant. Assign copies the fields of an aspect of the
// same class (or a descendant).
//
// Vetoable requests: a TXRequestActionAspect is delivered with Notify; an
// observer refuses the action by setting Denied. If nobody refused, the
// sender acts and then sends a TXActionAspect with the same code and
// argument.

#include "Platform.DateTime.h"
#include "XCore.Engine.Interfaces.h"
#include "XCore.Engine.Notifications.h"
#include "XCore.Engine.Worker.h"

#include <cstdint>
#include <string>
#include <utility>

// Action codes of TXActionAspect and TXRequestActionAspect.
inline constexpr int32_t XActionClose = -3;
inline constexpr int32_t XActionMove = -4;
inline constexpr int32_t XActionSize = -5;
inline constexpr int32_t XActionMaximize = -6;
inline constexpr int32_t XActionMinimize = -7;
inline constexpr int32_t XActionHelp = -100;
inline constexpr int32_t XActionAbout = -200;
inline constexpr int32_t XActionCheckUpdates = -210;
inline constexpr int32_t XActionSupport = -220;
inline constexpr int32_t XActionLicence = -230;

// Declares an aspect class without data (for units that add aspects too).
#define X_ASPECT(Self, Parent)                                                                     \
    class Self : public Parent {                                                                   \
        X_CLASS(Self, Parent)                                                                      \
    }

// --- Application ---------------------------------------------------------

X_ASPECT(TXAppTerminateAspect, TXCustomAspect);
X_ASPECT(TXAppTerminatedAspect, TXCustomAspect);

class TXAppCustomActivateAspect : public TXCustomAspect {
    X_CLASS(TXAppCustomActivateAspect, TXCustomAspect)
public:
    explicit TXAppCustomActivateAspect(int32_t value = 0) : Value(value) {}
    bool Assign(TXObject* source) override;
    int32_t Value;
};

class TXAppOpenAspect : public TXCustomAspect {
    X_CLASS(TXAppOpenAspect, TXCustomAspect)
public:
    explicit TXAppOpenAspect(int32_t value = 0) : Value(value) {}
    bool Assign(TXObject* source) override;
    int32_t Value;
};

// --- Object state and system ---------------------------------------------

X_ASPECT(TXObjectStateAspect, TXCustomAspect);
X_ASPECT(TXDestroyingAspect, TXObjectStateAspect);
X_ASPECT(TXSystemAspect, TXCustomAspect);
X_ASPECT(TXSystemTimeChangedAspect, TXSystemAspect);

// --- Time (the clock) ----------------------------------------------------

X_ASPECT(TXTimeAspect, TXCustomAspect);
X_ASPECT(TXTimeChangedAspect, TXTimeAspect);

class TXTimeExactMinuteAspect : public TXTimeAspect {
    X_CLASS(TXTimeExactMinuteAspect, TXTimeAspect)
public:
    TXTimeExactMinuteAspect(uint16_t minuteOfDay = 0, TDateTime time = 0)
        : MinuteOfDay(minuteOfDay), Time(time) {}
    bool Assign(TXObject* source) override;
    uint16_t MinuteOfDay; // 0..1439
    TDateTime Time;       // the date and time of that minute
};

X_ASPECT(TXTimeDayAspect, TXTimeAspect);
X_ASPECT(TXTimeHourAspect, TXTimeAspect);
X_ASPECT(TXTimeMinuteAspect, TXTimeAspect);

class TXTimeTickAspect : public TXTimeAspect {
    X_CLASS(TXTimeTickAspect, TXTimeAspect)
public:
    explicit TXTimeTickAspect(uint8_t phase = 0) : Phase(phase) {}
    bool Assign(TXObject* source) override;
    uint8_t Phase; // alternates between 0 and 1
};

// --- Actions -------------------------------------------------------------

// Asked before an action that observers may refuse (Denied := true).
class TXRequestActionAspect : public TXCustomAspect {
    X_CLASS(TXRequestActionAspect, TXCustomAspect)
public:
    explicit TXRequestActionAspect(int32_t action = 0, int32_t argument = 0)
        : Action(action), Argument(argument) {}
    bool Assign(TXObject* source) override;
    int32_t Action;
    int32_t Argument;
    bool Denied = false;
};

// Announced after an action, or posted as an application command.
class TXActionAspect : public TXCustomAspect {
    X_CLASS(TXActionAspect, TXCustomAspect)
public:
    explicit TXActionAspect(int32_t action = 0, int32_t argument = 0)
        : Action(action), Argument(argument) {}
    bool Assign(TXObject* source) override;
    int32_t Action;
    int32_t Argument;
};

// --- Changes ---------------------------------------------------------------

X_ASPECT(TXChangedAspect, TXCustomAspect);
X_ASPECT(TXSizeChangedAspect, TXChangedAspect);
X_ASPECT(TXMovingAspect, TXChangedAspect);
X_ASPECT(TXMovedAspect, TXChangedAspect);
X_ASPECT(TXShownAspect, TXChangedAspect);
X_ASPECT(TXHiddenAspect, TXChangedAspect);
X_ASPECT(TXFocusChangedAspect, TXChangedAspect);
X_ASPECT(TXSkinAspect, TXChangedAspect);
X_ASPECT(TXSkinChangedAspect, TXChangedAspect);

// A change of a data object of class T (not owned by the aspect).
template <class T> class TXDataChangedAspect : public TXChangedAspect {
    X_CLASS(TXDataChangedAspect, TXChangedAspect)
public:
    explicit TXDataChangedAspect(T* data = nullptr) : Data(data) {}
    bool Assign(TXObject* source) override {
        if (auto* other = dynamic_cast<TXDataChangedAspect*>(source))
            Data = other->Data;
        return TXChangedAspect::Assign(source);
    }
    T* Data;
};

// --- Operations and progress ---------------------------------------------

X_ASPECT(TXOperationAspect, TXCustomAspect);

class TXCustomOperationTerminatedAspect : public TXOperationAspect {
    X_CLASS(TXCustomOperationTerminatedAspect, TXOperationAspect)
public:
    TXCustomOperationTerminatedAspect() = default;
    TXCustomOperationTerminatedAspect(std::string caption, TXErrorData error)
        : Caption(std::move(caption)), Error(std::move(error)) {}
    bool Assign(TXObject* source) override;
    std::string Caption;
    TXErrorData Error;
};

class TXOperationTerminatedAspect : public TXCustomOperationTerminatedAspect {
    X_CLASS(TXOperationTerminatedAspect, TXCustomOperationTerminatedAspect)
public:
    using TXCustomOperationTerminatedAspect::TXCustomOperationTerminatedAspect;
};

X_ASPECT(TXProgressAspect, TXOperationAspect);

class TXProgressChangedAspect : public TXProgressAspect {
    X_CLASS(TXProgressChangedAspect, TXProgressAspect)
public:
    explicit TXProgressChangedAspect(int32_t position = 0) : Position(position) {}
    bool Assign(TXObject* source) override;
    int32_t Position; // 0..1000
};

class TXProgressSectionChangedAspect : public TXProgressAspect {
    X_CLASS(TXProgressSectionChangedAspect, TXProgressAspect)
public:
    explicit TXProgressSectionChangedAspect(std::string sectionText = {})
        : SectionText(std::move(sectionText)) {}
    bool Assign(TXObject* source) override;
    std::string SectionText;
};

class TXProgressStyleChangedAspect : public TXProgressAspect {
    X_CLASS(TXProgressStyleChangedAspect, TXProgressAspect)
public:
    explicit TXProgressStyleChangedAspect(uint8_t style = 0) : Style(style) {}
    bool Assign(TXObject* source) override;
    uint8_t Style;
};

// --- Rich edit control ---------------------------------------------------

// Raised by the rich-edit control; Control is the control (not owned).
class TXRichEditAspect : public TXCustomAspect {
    X_CLASS(TXRichEditAspect, TXCustomAspect)
public:
    explicit TXRichEditAspect(TObject* control = nullptr) : Control(control) {}
    bool Assign(TXObject* source) override;
    TObject* Control;
};

#define X_RICH_EDIT_ASPECT(Self)                                                                   \
    class Self : public TXRichEditAspect {                                                         \
        X_CLASS(Self, TXRichEditAspect)                                                            \
    public:                                                                                        \
        using TXRichEditAspect::TXRichEditAspect;                                                  \
    }

X_RICH_EDIT_ASPECT(TXRichEditChangedAspect);
X_RICH_EDIT_ASPECT(TXRichEditBeforeCopyAspect);
X_RICH_EDIT_ASPECT(TXRichEditAfterCopyAspect);
X_RICH_EDIT_ASPECT(TXRichEditBeforeCutAspect);
X_RICH_EDIT_ASPECT(TXRichEditAfterCutAspect);
X_RICH_EDIT_ASPECT(TXRichEditBeforePasteAspect);
X_RICH_EDIT_ASPECT(TXRichEditAfterPasteAspect);
X_RICH_EDIT_ASPECT(TXRichEditPaintAspect);

#undef X_RICH_EDIT_ASPECT

// The context pop-up of the rich-edit control, at a point in its client area.
class TXRichEditContextPopupAspect : public TXRichEditAspect {
    X_CLASS(TXRichEditContextPopupAspect, TXRichEditAspect)
public:
    TXRichEditContextPopupAspect(TObject* control = nullptr, int32_t x = 0, int32_t y = 0)
        : TXRichEditAspect(control), X(x), Y(y) {}
    bool Assign(TXObject* source) override;
    int32_t X;
    int32_t Y;
};

// --- Observer interfaces -------------------------------------------------

// Lets a third party wire an observable to an observer: the observer
// attaches its own receiving handler for that name filter and aspect class.
class IXObserver : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0xA203CEA8, 0x516D, 0x48E2, {0xBB, 0x7F, 0xFC, 0x63, 0xB1, 0x8A, 0xCC, 0xCC}};
    virtual void ObserveNamed(IXObservable* observable, const std::string& name,
                              TClass aspectClass) = 0;
    virtual void Observe(IXObservable* observable, TClass aspectClass) = 0;
};

// An object that takes notifications handed to it directly.
class IXNotifiable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0x116CC764, 0x855B, 0x44F2, {0xAC, 0x5E, 0x6A, 0xA5, 0xE0, 0xC1, 0x5A, 0x43}};
    virtual void Receive(IXNotification* notification) = 0;
};
