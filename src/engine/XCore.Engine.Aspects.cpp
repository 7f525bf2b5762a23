/*
 * Implements Assign for the aspect classes that carry data. Each override copies its own fields
 * only when the source is its class or a descendant, then calls its parent's Assign. Each level of
 * a class chain therefore copies its own share of the fields. The result is always the one the
 * parent's Assign returns.
 */
#include "XCore.Engine.Aspects.h"

namespace {

// The source as an aspect of class A, or null.
template <class A> [[nodiscard]] A* SourceAs(TXObject* source) {
    // Gives null for a null source or one of an unrelated class; callers then leave their fields
    // unchanged.
    return dynamic_cast<A*>(source);
}

} // namespace

bool TXAppCustomActivateAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXAppCustomActivateAspect>(source))
        Value = other->Value;
    // Runs whether or not the source matched, so the base class still sees every source.
    return TXCustomAspect::Assign(source);
}

bool TXAppOpenAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXAppOpenAspect>(source))
        Value = other->Value;
    return TXCustomAspect::Assign(source);
}

bool TXTimeExactMinuteAspect::Assign(TXObject* source) {
    // MinuteOfDay and Time are copied together, so the copy's minute and its date and time stay
    // matched.
    if (auto* other = SourceAs<TXTimeExactMinuteAspect>(source)) {
        MinuteOfDay = other->MinuteOfDay;
        Time = other->Time;
    }
    return TXTimeAspect::Assign(source);
}

bool TXTimeTickAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXTimeTickAspect>(source))
        Phase = other->Phase;
    return TXTimeAspect::Assign(source);
}

bool TXRequestActionAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXRequestActionAspect>(source)) {
        Action = other->Action;
        Argument = other->Argument;
        // A copied request keeps any refusal an observer has already made.
        Denied = other->Denied;
    }
    return TXCustomAspect::Assign(source);
}

bool TXActionAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXActionAspect>(source)) {
        Action = other->Action;
        Argument = other->Argument;
    }
    return TXCustomAspect::Assign(source);
}

bool TXCustomOperationTerminatedAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXCustomOperationTerminatedAspect>(source)) {
        Caption = other->Caption;
        Error = other->Error;
    }
    return TXOperationAspect::Assign(source);
}

bool TXProgressChangedAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXProgressChangedAspect>(source))
        Position = other->Position;
    return TXProgressAspect::Assign(source);
}

bool TXProgressSectionChangedAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXProgressSectionChangedAspect>(source))
        SectionText = other->SectionText;
    return TXProgressAspect::Assign(source);
}

bool TXProgressStyleChangedAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXProgressStyleChangedAspect>(source))
        Style = other->Style;
    return TXProgressAspect::Assign(source);
}

bool TXRichEditAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXRichEditAspect>(source))
        Control = other->Control;
    return TXCustomAspect::Assign(source);
}

bool TXRichEditContextPopupAspect::Assign(TXObject* source) {
    if (auto* other = SourceAs<TXRichEditContextPopupAspect>(source)) {
        X = other->X;
        Y = other->Y;
    }
    // TXRichEditAspect::Assign copies Control and then reaches TXCustomAspect::Assign, so a
    // matching source fills X, Y and Control.
    return TXRichEditAspect::Assign(source);
}
