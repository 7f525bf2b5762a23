/*
 * Wraps the generated word stream in a data module's stream box and, at unit start-up, loads it
 * into the running language engine. The module lives only for that load: it is created, its stream
 * is read from the start into the engine, and it is freed on leaving.
 */
#include "XNimbra.Lg.YData.h"

#include "Platform.MemoryStreams.h"
#include "XNimbra.Lg.h"

#include <memory>
#include <string>

// The generated word stream (LgYDataWordStream).
#include "XNimbra.Lg.YData.inc"

TLgYData::TLgYData(TComponent* owner) : TXComponent(owner), FLgStream(new TXStreamBox(this)) {
    FLgStream->SetName("lgStream");
    TBytesStream words(
        std::string(reinterpret_cast<const char*>(LgYDataWordStream), sizeof LgYDataWordStream));
    TXStreamObject* data = FLgStream->Data();
    if (!data->LoadFromStreamAs(".txt", words))
        throw EStreamError("The built-in language data cannot be loaded");
    data->SetCompressed(false);
}

namespace {

void InitializeLgYData() {
    TXLg* engine = Lg();
    if (!engine)
        throw EInvalidOperation("The language engine has not been started");
    // unique_ptr frees the module even when ReplaceWords throws.
    const std::unique_ptr<TLgYData> module = std::make_unique<TLgYData>();
    engine->ReplaceWords(*module->lgStream()->Data()->DataStream(), true);
}

} // namespace

const TUnit XNimbraLgYDataUnit{"XNimbra.Lg.YData", &InitializeLgYData, nullptr};
