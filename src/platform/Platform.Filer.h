#pragma once
// TFiler: what the component streaming (writers and readers of component
// text and forms) offers an object for the data it streams itself, besides
// its published properties.
//
// A persistent object overrides TPersistent::DefineProperties and declares
// each such property there with DefineBinaryProperty: a name, the method
// that reads the property's content back from a stream, the method that
// writes it into a stream, and whether there is anything to write now. A
// writer calls writeData only for properties declared with hasData; a reader
// calls readData of the property whose name it meets, with a stream that
// holds exactly that property's content, positioned at its beginning.
//
// A filer does not own the object; the methods are called while
// DefineProperties runs or afterwards, while the object lives.

#include "Platform.Methods.h"

#include <string>

class TStream;

using TStreamProc = TMethod<void(TStream&)>;

class TFiler {
public:
    TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    virtual ~TFiler() = default;

    virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData,
                                      TStreamProc writeData, bool hasData) = 0;
};
