#pragma once
// The built-in language: English, the language the framework starts with.
//
// TLgYData is the data module that carries the built-in word stream: one
// stream box, lgStream, whose data (class ".txt", not compressed) is the
// word stream made at build time from src/locale/lang/en.txt. The
// identifiers of its texts are named in XNimbra.Lg.Texts.h.
//
// XNimbraLgYDataUnit, started right after XNimbraLgUnit, creates the module,
// replaces the engine's words with the stream (from its beginning) and frees
// the module again; no component has registered a localizer at that moment.

#include "Platform.Components.h"
#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.StreamObjects.h"

class TLgYData : public TXComponent {
    X_CLASS(TLgYData, TXComponent)
public:
    // Creates lgStream (owned as a component of the module) and fills it
    // with the built-in word stream; raises EStreamError if it cannot.
    explicit TLgYData(TComponent* owner = nullptr);

    [[nodiscard]] TXStreamBox* lgStream() const noexcept { return FLgStream; }

private:
    TXStreamBox* FLgStream; // owned through the component list
};

// Start-up: loads the built-in language into the engine (Lg()). Raises
// EInvalidOperation when XNimbraLgUnit has not started first.
extern const TUnit XNimbraLgYDataUnit;
