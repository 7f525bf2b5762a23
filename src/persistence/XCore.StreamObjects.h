#pragma once
// Data containers: a named block of bytes with its kind, version, size and
// time stamp, stored raw or zlib-compressed wherever the object is streamed.
//
// TXStreamObject owns its data (a memory stream, never replaced, only
// refilled). Its stored state is its published properties, in this order:
// Name, Compressed, DataClass, DataStream (stored only while the store-data
// flag is set), FileName, Version, Size, TimeStamp. When component streaming
// writes it, it also streams the data itself as one binary property
// (DefineProperties): "Data" (the bytes) when Compressed is false, "CData"
// (the bytes zlib-compressed at the default level) when it is true; neither
// when the data is empty or the store-data flag is off.
//
// Reset (Clear) empties DataClass, the data, FileName, Version, Size and
// TimeStamp; Name, Compressed, the language and the store-data flag stay.
// The object is empty when its data is. Assigning from another stream object
// copies DataClass, the data, FileName, Version, TimeStamp and Compressed,
// sets Size to the copied data's size, then copies the name.
//
// TXCustomSizeStreamObject adds Width and Height (reset to 0, copied by
// assignment). TXCustomStreamItem is a collection item that owns a stream
// object given to it by the concrete class; TXStreamItem publishes it as
// Data. TXStreamBox is a component that owns one stream object, published
// as Data; forms carry data blocks in such boxes.

#include "Platform.DateTime.h"
#include "Platform.Filer.h"
#include "Platform.MemoryStreams.h"
#include "Platform.TypInfo.h"
#include "XCore.Classes.h"
#include "XCore.Interfaces.h"
#include "XCore.Locale.h"

#include <cstdint>
#include <memory>
#include <string>

class TXStreamObject : public TXLocalizedPersistent, public IXDataStorable {
    X_CLASS(TXStreamObject, TXLocalizedPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, Name, SetName)
    X_PROPERTY_FIELD(bool, Compressed, FCompressed, X_DEFAULT(false))
    X_PROPERTY_FIELD(std::string, DataClass, FDataClass)
    X_PROPERTY(TMemoryStream*, DataStream, DataStream, SetDataStream, X_STORED_BY(StoreData))
    X_PROPERTY_FIELD(std::string, FileName, FFileName)
    X_PROPERTY_FIELD(std::string, Version, FVersion)
    X_PROPERTY_FIELD(int64_t, Size, FSize)
    X_PROPERTY_FIELD(TDateTime, TimeStamp, FTimeStamp)
    X_PUBLISHED_END
public:
    using TXLocalizedPersistent::TXLocalizedPersistent;

    // The store-data flag (true after construction): whether the data is
    // streamed with the object.
    void SetStoreData(bool storeData) override { FStoreData = storeData; }
    [[nodiscard]] bool StoreData() const noexcept { return FStoreData; }

    // Reset, then assign from source when it is a stream object (true);
    // false for any other source, or when the assignment fails.
    virtual bool AssignFromObject(TPersistent* source);
    // Reset; DataClass := dataClass; the data := the whole of source, read
    // from its beginning; Size := its size. On failure: reset and false.
    virtual bool LoadFromStreamAs(const std::string& dataClass, TStream& source);
    // Reset; the data := the file's bytes; DataClass := the file's extension
    // in lower case (".png"); Size. With loadDetails, LoadFileDetails runs
    // afterwards. On failure: reset and false.
    virtual bool LoadFromFileAs(const std::string& fileName, bool loadDetails);

    void Clear() override;
    [[nodiscard]] bool IsEmpty() const override { return FData->Size() == 0; }
    bool AssignFrom(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;

    [[nodiscard]] bool Compressed() const noexcept { return FCompressed; }
    void SetCompressed(bool value) noexcept { FCompressed = value; }
    [[nodiscard]] const std::string& DataClass() const noexcept { return FDataClass; }
    void SetDataClass(const std::string& value) { FDataClass = value; }
    // The data; owned by the object, valid as long as it lives.
    [[nodiscard]] TMemoryStream* DataStream() const noexcept { return FData.get(); }
    // Replaces the data with a copy of source's bytes (source unchanged).
    void SetDataStream(TMemoryStream* source);
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    [[nodiscard]] const std::string& Version() const noexcept { return FVersion; }
    void SetVersion(const std::string& value) { FVersion = value; }
    [[nodiscard]] int64_t Size() const noexcept { return FSize; }
    void SetSize(int64_t value) noexcept { FSize = value; }
    [[nodiscard]] TDateTime TimeStamp() const noexcept { return FTimeStamp; }
    void SetTimeStamp(TDateTime value) noexcept { FTimeStamp = value; }

protected:
    // Runs after LoadFromFileAs when asked to; does nothing here.
    virtual void LoadFileDetails(const std::string& fileName) { (void)fileName; }

private:
    // The binary properties: the reading side gets a stream holding exactly
    // the property's content, the writing side one to append it to.
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);
    void ReadCData(TStream& stream);
    void WriteCData(TStream& stream);

    bool FCompressed = false;
    std::string FDataClass;
    std::unique_ptr<TMemoryStream> FData = std::make_unique<TMemoryStream>();
    std::string FFileName;
    std::string FVersion;
    int64_t FSize = 0;
    TDateTime FTimeStamp = 0;
    bool FStoreData = true;
};

class TXCustomSizeStreamObject : public TXStreamObject {
    X_CLASS(TXCustomSizeStreamObject, TXStreamObject)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Width, FWidth)
    X_PROPERTY_FIELD(int32_t, Height, FHeight)
    X_PUBLISHED_END
public:
    using TXStreamObject::TXStreamObject;

    void Clear() override;
    bool AssignFrom(TPersistent* source) override;

    [[nodiscard]] int32_t Width() const noexcept { return FWidth; }
    void SetWidth(int32_t value) noexcept { FWidth = value; }
    [[nodiscard]] int32_t Height() const noexcept { return FHeight; }
    void SetHeight(int32_t value) noexcept { FHeight = value; }

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// A collection item holding one stream object, which it owns. The concrete
// class creates the object and hands it to the constructor; it is never
// null and never replaced. Reset resets it, the store-data flag is passed on
// to it, and the item is empty when it is. Assigning from another stream
// item or from a stream object assigns the stream object (then the item's
// own protocol: display name, language).
class TXCustomStreamItem : public TXLocalizedCollectionItem, public IXDataStorable {
    X_CLASS(TXCustomStreamItem, TXLocalizedCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(std::string, Name, GetDisplayName, SetDisplayName)
    X_PUBLISHED_END
public:
    // Takes ownership of streamObject (made with XCreate; not null).
    TXCustomStreamItem(TCollection* collection, std::unique_ptr<TXStreamObject> streamObject);
    ~TXCustomStreamItem() override;

    [[nodiscard]] TXStreamObject* StreamObject() const noexcept { return FStreamObject.get(); }

    void SetStoreData(bool storeData) override { FStreamObject->SetStoreData(storeData); }
    void Clear() override;
    [[nodiscard]] bool IsEmpty() const override { return FStreamObject->IsEmpty(); }
    bool AssignFrom(TPersistent* source) override;

private:
    std::unique_ptr<TXStreamObject> FStreamObject;
};

class TXStreamItem : public TXCustomStreamItem {
    X_CLASS(TXStreamItem, TXCustomStreamItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY(TXStreamObject*, Data, Data, SetData)
    X_PUBLISHED_END
public:
    explicit TXStreamItem(TCollection* collection);

    [[nodiscard]] TXStreamObject* Data() const noexcept { return StreamObject(); }
    // Copies source into the item's own object.
    void SetData(TXStreamObject* source) { StreamObject()->Assign(source); }
};

class TXStreamBox : public TXComponent {
    X_CLASS(TXStreamBox, TXComponent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(TXStreamObject*, Data, Data, SetData)
    X_PUBLISHED_END
public:
    explicit TXStreamBox(TComponent* owner = nullptr);
    ~TXStreamBox() override;

    [[nodiscard]] TXStreamObject* Data() const noexcept { return FData.get(); }
    // Copies source into the box's own object.
    void SetData(TXStreamObject* source) { FData->Assign(source); }

    // From another box: its data; any other source as a framework component.
    bool AssignFrom(TXComponent* source) override;

private:
    std::unique_ptr<TXStreamObject> FData;
};
