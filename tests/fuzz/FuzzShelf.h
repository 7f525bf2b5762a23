#pragma once
// The object the filer harness reads record streams into, and the seed
// writer writes them from: a root object with side data and a collection of
// stream items, kept in one place so that the seeds match what is read.
#include "XCore.StreamFiler.h"
#include "XCore.StreamObjects.h"
#include "XmlFilerTestClasses.h"

struct TShelf : TObject {
    xmlfilertest::TXmlPoint Root;
    TXCollection<TXStreamItem> Items;
};

class TShelfFiler : public TXRStreamFiler {
public:
    void Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) override {
        TXRStreamFiler::Prepare(object, mode, info);
        auto* shelf = static_cast<TShelf*>(object);
        Groups().Add<TXRStreamItemsFilerGroup>(XRStreamItemsGroupName, &shelf->Items, &shelf->Root);
    }
};
