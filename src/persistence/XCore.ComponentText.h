#pragma once
// A tolerant reader of the platform's component text, the textual form of
// streamed components:
//
//   object Settings: TMySettings
//     DocVer = 2
//     Caption = 'It''s' + #13#10 + 'done'
//     Ratio = 1.5E-3
//     Mode = mdFast
//     Options = [opA, opB]
//     Font.Size = 8
//     Lines.Strings = (
//       'first'
//       'second')
//     Items = <
//       item
//         Name = 'one'
//       end>
//     object Child: TChildComponent
//       Tag = 1
//     end
//   end
//
// Understood: "object", "inherited" and "inline" headers (the root's name
// and class are ignored: the text is read into the given object, which
// keeps its name); properties "Name = value" with dotted paths through
// object properties; values: integers (decimal, '$' hexadecimal, signed),
// floats (with fraction or exponent), strings ('quoted', '' for a quote,
// #nnn character codes, pieces joined by '+' across lines; #nnn are UTF-16
// code units, surrogate pairs combined), identifiers (enumerations, True
// and False), sets [a, b], string lists "Strings = ( ... )", collections
// "< item ... end >" (the collection is cleared and filled), binary data
// {...} (skipped); nested "object Name: TClass ... end" blocks are read
// into the owned component of that name (skipped when there is none).
// Not understood, and skipped: event handlers (identifiers given to event
// properties), lists of numbers or identifiers in parentheses.
//
// Errors of single properties (unknown names, values a property cannot
// take, a malformed value) cost that property only; the reader goes on at
// the next line. Text that does not start with an object header raises
// EXComponentTextError. Integers give 0 when they do not fit; floats for
// integer properties are not taken.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"

#include <string_view>

X_EXCEPTION(EXComponentTextError, Exception);

// Reads component text (UTF-8 or ASCII bytes) into root.
void ReadComponentText(TObject* root, std::string_view text);
