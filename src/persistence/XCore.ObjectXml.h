#pragma once
// The object XML document: the framework's general object text, written and
// read by published properties. Settings files, the XML filer and the
// stream filer's stored objects all use it.
//
// The document:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <objects>
//     <o name="">                        (name: a component's Name; no name
//       <p name="DocVer">0</p>             attribute for other objects)
//       <p name="Lines">one&#13;
//   two&#13;
//   </p>
//       <o name="Font"> ...nested object's properties... </o>
//       <o name="Items">
//         <i name="first"> ...item's properties... </i>   (collections)
//       </o>
//       <o name="Shapes">
//         <i type="TCircle"> ... </i>                     (object lists)
//       </o>
//     </o>
//   </objects>
//
// Writing: one element per published property in the class's property
// order (ancestors first), when the property is stored and, for every kind
// but objects and interfaces, its value is not the default (an ordinal
// equal to its declared default, a float or Int64 of 0, an empty string or
// variant). Integers are signed 32-bit decimals, enumerations their
// identifiers, floats the general format with at most 15 significant
// digits and '.' (InvariantFormat, never the user's or the process's
// locale), sets "[a,b]", variants their text, string lists their text
// (lines joined by CR LF), other non-nil objects and objects behind
// interfaces a nested `o`. Characters, events, arrays, records, dynamic
// arrays, class references, pointers and procedures are never written. A CR
// in a text is written as the character reference &#13;, so that texts come
// back unchanged although XML readers turn raw line ends into LF. An object
// that is already being written further up (a cycle through object or
// interface properties) is not written again.
//
// Reading: the document element must be `objects` and have an `o` child;
// otherwise EXObjectXmlError. The first `o` is applied to the object: its
// child elements in document order, each addressing the published property
// its `name` attribute names (ASCII case ignored; unknown names ignored).
// `i` elements are items, never properties. A text element sets the
// property by its kind (invalid numbers give 0; other kinds that cannot
// take the text keep their value; a string list takes the whole text;
// interfaces, characters and the never-written kinds take nothing); an `o`
// element is applied to the object the property holds (nothing when nil).
// The failure of one property is swallowed. Then a collection is cleared
// and gets one item per `i` (display name from `name`); an object list
// that owns its entries gets one new object per `i` whose `type` names a
// registered class (Platform.ClassRegistry.h; others are skipped). A list
// that does not own its entries gets none: nothing would free them.
// Elements nested deeper than XObjectXmlMaxDepth objects are ignored.
// A component keeps its name: the root's `name` attribute is not applied.
//
// The functions raise on failure (EXObjectXmlError for a document that is
// not an object document, the stream's errors for I/O); callers at the
// edge of a Boolean operation catch them. They keep no state between calls
// and may run on several threads for different objects.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"
#include "Platform.Streams.h"
#include "Platform.TypInfo.h"

#include <cstddef>
#include <string>
#include <string_view>

X_EXCEPTION(EXObjectXmlError, Exception);

// How deep a document may nest objects before the reader stops following.
inline constexpr int XObjectXmlMaxDepth = 256;

// The object XML document of object; indented (two blanks a level) when
// indent is set.
[[nodiscard]] std::string ObjectToXMLText(const TObject* object, bool indent = true);
// Writes the document of object at the stream's position, in blocks, once
// the whole document has been built in memory (every property read): an
// exception from a property leaves the stream untouched.
void WriteObjectXML(const TObject* object, TStream& stream, bool indent = true);

// Applies a document to object. Empty text changes nothing. The bytes are
// parsed in the encoding that the byte-order mark or the declaration names
// (UTF-8 without either).
void XMLTextToObject(TObject* object, std::string_view text);
// Applies the document from the stream's position to its end; an empty
// rest changes nothing.
void ReadObjectXML(TObject* object, TStream& stream);
// XMLTextToObject on a buffer the caller gives up: the document is parsed
// in place, so the buffer's content is changed, and no copy is made.
void XMLBufferToObject(TObject* object, char* buffer, size_t size);

// --- Property values as text (shared with the registry route) -------------

// The text of a property of a scalar kind: integers (signed 32-bit), Int64,
// characters (the character), enumerations, floats (InvariantFormat), the
// string kinds, sets, variants. False for objects, interfaces and kinds
// without a text.
[[nodiscard]] bool PropertyToText(const TObject* object, const TPropInfo* prop, std::string& text);
// Whether value lies in the range of the integer property's type (a byte,
// word or 32-bit type, signed or unsigned). A 32-bit unsigned property also
// takes the negative numbers that its upper half is written as: documents
// carry every integer property as signed 32-bit decimal.
[[nodiscard]] bool IntegerFits(const TPropInfo* prop, int64_t value) noexcept;
// Sets a property from text by its kind: integers and Int64 decimal (blanks
// around it allowed; anything else, and a number outside the property's
// range, gives 0), floats in InvariantFormat (invalid text, and "nan" or an
// infinity, gives 0), characters the first character, enumerations and sets
// by identifiers, the string kinds as they are, variants the text, a string
// list object its whole text. Raises (EPropertyError,
// EPropertyConvertError) when the property cannot take the value; kinds
// without a text are left alone.
void SetPropertyFromText(TObject* object, const TPropInfo* prop, std::string_view text);
