/*
 * Implements loading, resetting, copying and binary streaming for the stream object, plus the
 * sized variant, the collection item and the component box, which hand their work on to it.
 * LoadFromStreamAs and LoadFromFileAs reset first and reset again when anything throws, so a
 * failed load leaves an empty object rather than a half-filled one. Assignment runs from the most
 * derived class down: each level copies its own fields, then calls its base's AssignFrom. On the
 * streaming side, DefineProperties marks at most one of the two binary properties for writing. The
 * matching Read or Write pair then fills or drains the owned memory stream in blocks of
 * XZBlockSize bytes.
 */
#include "XCore.StreamObjects.h"

#include "Platform.Files.h"
#include "XCore.ZLib.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ASCII lower case: file extensions are compared and stored this way.
std::string LowerAscii(std::string text) {
    // The lambda takes unsigned char and changes only 'A' to 'Z', so bytes outside ASCII pass
    // through unchanged and the result does not depend on the locale; ".PNG" becomes ".png".
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Replaces dest's content with source's bytes; source is left untouched,
// its position included.
void CopyBytes(TMemoryStream& dest, const TMemoryStream& source) {
    // Copying a stream onto itself would memcpy a block over itself; returning keeps its bytes and
    // position as they are.
    if (&dest == &source)
        return;
    // The destination is sized before the copy so that its memory block is large enough for the
    // memcpy; an empty source skips the memcpy and leaves the destination empty.
    dest.SetSize(source.Size());
    if (source.Size() > 0)
        std::memcpy(dest.Memory(), source.Memory(), static_cast<size_t>(source.Size()));
    dest.SetPosition(0);
}

} // namespace

// --- TXStreamObject ------------------------------------------------------------

void TXStreamObject::SetDataStream(TMemoryStream* source) {
    // A null source empties the data instead of copying anything.
    if (source)
        CopyBytes(*FData, *source);
    else
        FData->Clear();
}

// The reset comes before the type check, so a source that is not a stream object still leaves this
// object emptied, with false as the result.
bool TXStreamObject::AssignFromObject(TPersistent* source) {
    try {
        Reset();
        if (!dynamic_cast<TXStreamObject*>(source))
            return false;
        Assign(source);
        return true;
    } catch (...) {
        return false;
    }
}

// FDataClass is set after Reset because Reset would clear it; Size is taken from the loaded data,
// not from the source stream.
bool TXStreamObject::LoadFromStreamAs(const std::string& dataClass, TStream& source) {
    try {
        Reset();
        FDataClass = dataClass;
        FData->LoadFromStream(source);
        FData->SetPosition(0);
        FSize = FData->Size();
        return true;
    } catch (...) {
        Reset();
        return false;
    }
}

// The extension is stored with its dot and lower-cased: "Photo.JPG" gives ".jpg". LoadFileDetails
// runs last, so a subclass sees the loaded data and DataClass, and an exception it throws still
// ends in the reset and false.
bool TXStreamObject::LoadFromFileAs(const std::string& fileName, bool loadDetails) {
    try {
        Reset();
        FData->LoadFromFile(fileName);
        FData->SetPosition(0);
        FDataClass = LowerAscii(ExtractFileExt(fileName));
        FSize = FData->Size();
        if (loadDetails)
            LoadFileDetails(fileName);
        return true;
    } catch (...) {
        Reset();
        return false;
    }
}

void TXStreamObject::Clear() {
    TXLocalizedPersistent::Clear();
    FDataClass.clear();
    FData->Clear();
    FFileName.clear();
    FVersion.clear();
    FSize = 0;
    FTimeStamp = 0;
}

bool TXStreamObject::AssignFrom(TPersistent* source) {
    // The other != this test skips the field copies on self-assignment, but the base AssignFrom
    // still runs. Size is recomputed from the copied bytes, not copied: if other has 4 bytes but
    // SetSize(10) was called on it, this object ends with Size 4.
    if (auto* other = dynamic_cast<TXStreamObject*>(source); other && other != this) {
        FDataClass = other->FDataClass;
        CopyBytes(*FData, *other->FData);
        FFileName = other->FFileName;
        FVersion = other->FVersion;
        FTimeStamp = other->FTimeStamp;
        FCompressed = other->FCompressed;
        FSize = FData->Size();
    }
    // This runs for every source, also a non-stream one, so the base's result is what the caller
    // gets.
    return TXLocalizedPersistent::AssignFrom(source);
}

void TXStreamObject::DefineProperties(TFiler* filer) {
    TXLocalizedPersistent::DefineProperties(filer);
    // With the flag set, 3 bytes of data and Compressed false, only "Data" is written; with no
    // bytes or the flag off, neither is written.
    const bool hasData = FStoreData && !IsEmpty();
    // Both properties are always defined, so a reader finds whichever one the stored text holds;
    // the last argument only decides which one is written.
    filer->DefineBinaryProperty("Data", MethodOf<&TXStreamObject::ReadData>(this),
                                MethodOf<&TXStreamObject::WriteData>(this),
                                hasData && !FCompressed);
    filer->DefineBinaryProperty("CData", MethodOf<&TXStreamObject::ReadCData>(this),
                                MethodOf<&TXStreamObject::WriteCData>(this),
                                hasData && FCompressed);
}

void TXStreamObject::ReadData(TStream& stream) {
    FData->Clear();
    // The loop stops when Read gives 0 or less. For example, 10 bytes with a block size of 4
    // arrive as 4, 4, 2, and then 0.
    std::vector<char> block(XZBlockSize);
    for (;;) {
        const int32_t n = stream.Read(block.data(), XZBlockSize);
        if (n <= 0)
            break;
        FData->WriteBuffer(block.data(), n);
    }
    FData->SetPosition(0);
}

void TXStreamObject::WriteData(TStream& stream) {
    FData->SaveToStream(stream);
}

void TXStreamObject::ReadCData(TStream& stream) {
    FData->Clear();
    std::vector<char> block(XZBlockSize);
    try {
        // The decompressor lives inside the try block, so a zlib error raised while reading leaves
        // the bytes already written to FData in place.
        TXZDecompressionStream decompressor(stream);
        for (;;) {
            const int32_t n = decompressor.Read(block.data(), XZBlockSize);
            if (n <= 0)
                break;
            FData->WriteBuffer(block.data(), n);
        }
    } catch (const EZLibError&) {
        // Damaged content: keep what came out before the damage.
    }
    // The position is rewound after both a clean end and a damaged one, so readers always start at
    // the first byte.
    FData->SetPosition(0);
}

void TXStreamObject::WriteCData(TStream& stream) {
    // Finish is called only after SaveToStream has passed every byte to the compressor, and while
    // the compressor is still alive.
    TXZCompressionStream compressor(stream, XZLevelDefault);
    FData->SaveToStream(compressor);
    compressor.Finish();
}

// --- TXCustomSizeStreamObject ------------------------------------------------------

void TXCustomSizeStreamObject::Clear() {
    TXStreamObject::Clear();
    FWidth = 0;
    FHeight = 0;
}

bool TXCustomSizeStreamObject::AssignFrom(TPersistent* source) {
    // Width and Height come only from a sized source; a plain stream object as source leaves them
    // as they are, while the base still copies everything else.
    if (auto* other = dynamic_cast<TXCustomSizeStreamObject*>(source)) {
        FWidth = other->FWidth;
        FHeight = other->FHeight;
    }
    return TXStreamObject::AssignFrom(source);
}

// --- TXCustomStreamItem ----------------------------------------------------------

TXCustomStreamItem::TXCustomStreamItem(TCollection* collection,
                                       std::unique_ptr<TXStreamObject> streamObject)
    : TXLocalizedCollectionItem(collection), FStreamObject(std::move(streamObject)) {
    // Rejecting null here lets every later FStreamObject-> call dereference without a check.
    if (!FStreamObject)
        throw EInvalidOperation("A stream item needs a stream object");
}

TXCustomStreamItem::~TXCustomStreamItem() = default;

void TXCustomStreamItem::Clear() {
    TXLocalizedCollectionItem::Clear();
    FStreamObject->Reset();
}

bool TXCustomStreamItem::AssignFrom(TPersistent* source) {
    // Both branches copy into the owned object and never replace the pointer; any other source
    // reaches only the base class.
    if (auto* item = dynamic_cast<TXCustomStreamItem*>(source))
        FStreamObject->Assign(item->FStreamObject.get());
    else if (auto* object = dynamic_cast<TXStreamObject*>(source))
        FStreamObject->Assign(object);
    return TXLocalizedCollectionItem::AssignFrom(source);
}

// --- TXStreamItem ----------------------------------------------------------------

TXStreamItem::TXStreamItem(TCollection* collection)
    : TXCustomStreamItem(collection, std::unique_ptr<TXStreamObject>(XCreate<TXStreamObject>())) {}

// --- TXStreamBox -----------------------------------------------------------------

TXStreamBox::TXStreamBox(TComponent* owner)
    : TXComponent(owner), FData(XCreate<TXStreamObject>()) {}

TXStreamBox::~TXStreamBox() = default;

// A box source returns true without calling the base, so only the data is copied; the component's
// own properties are left unchanged.
bool TXStreamBox::AssignFrom(TXComponent* source) {
    if (auto* box = dynamic_cast<TXStreamBox*>(source)) {
        FData->Assign(box->FData.get());
        return true;
    }
    return TXComponent::AssignFrom(source);
}
