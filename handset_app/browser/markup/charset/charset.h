// Character sets by IANA MIBenum: the browser's table of names, the
// declared-charset sniffer, strict UTF-8/UTF-16 conversion, and the
// conversion of received bodies to the native set and of form values
// from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint16_t kCharsetUsAscii = 3;
inline constexpr uint16_t kCharsetLatin1 = 4;
inline constexpr uint16_t kCharsetUtf8 = 106;
inline constexpr uint16_t kCharsetUcs2 = 1000;
inline constexpr uint16_t kCharsetUtf16BE = 1013;
inline constexpr uint16_t kCharsetUtf16LE = 1014;
inline constexpr uint16_t kCharsetUtf16 = 1015;

// The content-type id of plain text, which is never sniffed.
inline constexpr int kContentIdPlainText = 26;

// The MIBenum of a name (ASCII letters lower-cased, exact otherwise); 0
// when unknown. Takes the name's length.
uint16_t CharsetFromName(const char* name, size_t length);
uint16_t CharsetFromName(const char* name);
// The name of a MIBenum, the last matching row winning; null when unknown.
const char* CharsetNameFromMIB(uint16_t mib);
// 1000, 1013, 1014 and 1015: always converted through UTF-8.
bool CharsetIsUtf16(uint16_t mib);

// Results of the UTF conversions.
enum UtfResult : int {
  kUtfDone = 0,
  kUtfSourceExhausted = 1,  // the source ends inside a sequence
  kUtfTargetFull = 2,
  kUtfIllegal = 3,
};
// The length (1 to 4) of a legal UTF-8 sequence at s with `available`
// bytes; 0 when illegal, -1 when it runs past the end.
int Utf8SequenceLegal(const uint8_t* s, size_t available);
// The cursors are left where conversion stopped.
int Utf16ToUtf8(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** target, uint8_t* targetEnd,
                bool strict, bool littleEndian);
// Writes big-endian units.
int Utf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** target, uint8_t* targetEnd,
                bool strict);

// The MIBenum a document declares in its XML declaration or a meta
// element, or 0. The handle is left two bytes longer (two NULs).
uint16_t MarkupSniffCharset(HZN32MID document);
// The same over bytes (no NUL needed).
uint16_t MarkupSniffCharsetBytes(const char* text, size_t length);

// The charset of a received body's headers: x-up-transcoding-charset,
// else the content type's charset parameter; `fallback` when neither.
uint16_t ContentCharset(HZN32MID headers, uint16_t fallback);
// The body converted to the native set (the same handle when nothing was
// converted); may rewrite the content type's charset parameter.
HZN32MID ContentConvertToNative(HZN32MID headers, HZN32MID body, int contentId);
// A form value from the native set in `target`, URL-escaped unless `raw`;
// the text handle itself when any step fails.
HZN32MID ValueEncode(HZN32MID text, uint16_t target, bool unescapeFirst, bool raw);
