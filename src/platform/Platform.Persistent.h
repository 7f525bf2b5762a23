#pragma once
// TPersistent: the root of objects that can copy themselves from others.
//
// Assign(source) is asked of the destination. The base cannot copy anything,
// so it hands the job to the source: source->AssignTo(this). A class that can
// copy from a kind of source overrides Assign; a class that can copy itself
// into a kind of destination overrides AssignTo. When neither side knows the
// other, AssignTo raises EConvertError "Cannot assign a <source class> to a
// <destination class>" ("nil" stands for a missing source).
//
// Objects are owned by whoever created them; TPersistent adds no state.

#include "Platform.Classes.h"

class TFiler;

class TPersistent : public TObject {
    X_CLASS(TPersistent, TObject)
public:
    // Copies source into this object; a nil source raises the assign error.
    virtual void Assign(TPersistent* source);
    // Copies this object into dest; the base raises the assign error. Public
    // because destinations of any class fall back to it.
    virtual void AssignTo(TPersistent* dest);
    // Declares the data the object streams itself, besides its published
    // properties (Platform.Filer.h); the base declares none.
    virtual void DefineProperties(TFiler* filer) { (void)filer; }

protected:
    // Raises EConvertError for a source this object cannot take.
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
