#pragma once
// Reading rich text (RTF) documents into a QTextDocument.
//
// Qt reads HTML and Markdown but not RTF, and the help and licence texts
// come as RTF, so this unit reads the part of RTF that such documents use
// and builds the document straight through QTextCursor (no HTML in
// between, so nothing in the text needs escaping).
//
// What is read:
// - groups with their property stack; text, \par \sect \page \row (a new
//   paragraph), \line (a line break inside the paragraph), \tab and \cell
//   (a tab);
// - character formatting: \b \i \ul (and its variants) \ulnone \strike \v
//   (hidden text is left out) \super \sub \nosupersub, each switched off by
//   a parameter of 0; \fs in half points; \f through the font table (the
//   family name); \cf and \highlight through the colour table; \plain;
// - paragraph formatting: \pard \ql \qc \qr \qj, and \li \ri \fi \sb \sa in
//   twips (converted at 96 pixels per inch);
// - characters: \uN (a negative N counts from 65536; UTF-16 pairs are
//   joined) followed by the \ucN alternative characters, which are skipped;
//   \'hh and 8-bit text through the code page of the current font
//   (\fcharset, \cpg) or else the document's (\ansicpg, \ansi \mac \pc
//   \pca; Windows-1252 by default); the escapes \~ \- \_ \{ \} \\ and the
//   named characters \emdash \endash \bullet \lquote \rquote \ldblquote
//   \rdblquote \emspace \enspace;
// - fields: the result of {\field{\*\fldinst HYPERLINK "target"}{\fldrslt
//   text}} becomes an anchor (QTextCharFormat::isAnchor) whose href is the
//   target (a \l location is appended as "#location"); other fields show
//   their result as plain text;
// - destinations that hold no body text (\stylesheet \info \pict \object
//   \header \footer \footnote and the like, and every {\* ...} group that
//   is not read) are skipped whole. Unknown control words are ignored.
//
// Text without \fs keeps the document's default font size (the viewer's);
// text without \f takes the \deff font.
//
// Damaged input never makes the reader fail: it reads what it can. A
// truncated document gives the text up to the cut, a \bin count past the
// end skips the rest, bytes that are no text are dropped or decoded through
// the code page, and groups nested deeper than RtfMaxGroupDepth are skipped
// with everything in them (the reader keeps no stack beyond that depth and
// never recurses, so its memory stays bounded by the input's size). Reading
// stops at the brace that closes the document's outer group.

#include <string_view>

class QTextDocument;

// Groups nested deeper than this are skipped.
inline constexpr int RtfMaxGroupDepth = 256;

// Whether bytes begin an RTF document ("{\rtf").
[[nodiscard]] bool IsRtf(std::string_view bytes);

// Replaces document's content with the RTF document in rtf. The document's
// undo history is not extended by the load.
void ReadRtf(std::string_view rtf, QTextDocument& document);
