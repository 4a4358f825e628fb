/*
 * Holds the single table of calls into the upper layers and supplies the text helpers it uses by
 * default. The table begins with the defaults from its declaration and is replaced as a whole on
 * installation. The helpers step through text by the porting layer's character length, with guards
 * so that a bad length neither stalls a loop nor passes the terminator.
 */
#include "handset_app/browser/core/base/neighbours.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/dev_ops.h"

namespace {

BrowserNeighbours Defaults() {
  BrowserNeighbours neighbours;
  return neighbours;
}

BrowserNeighbours& Table() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static BrowserNeighbours table = Defaults();
  return table;
}

}  // namespace

namespace {

// Text in the device character set: a character's byte length from the
// porting layer, never 0 and never past the terminator.
size_t CharLength(const char* text) {
  // At the terminator the result is 0, so callers test for it before stepping.
  size_t length = browser_DevOps().DevITextCharLen(text);
  if (length == 0) length = 1;
  size_t k = 0;
  while (k < length && text[k] != '\0') ++k;
  return k;
}

}  // namespace

int32_t browser_TextCountChars(const char* text) {
  int32_t n = 0;
  if (text == nullptr) return 0;
  for (; *text != '\0'; text += CharLength(text)) ++n;
  return n;
}

const char* browser_TextSkipChars(const char* text, int32_t count) {
  if (text == nullptr) return nullptr;
  for (; count > 0 && *text != '\0'; --count) text += CharLength(text);
  return text;
}

int32_t browser_TextCharIndexOf(const char* text, const char* position) {
  int32_t n = 0;
  if (text == nullptr || position == nullptr) return 0;
  // A position inside a character counts that character: byte 1 of a two-byte first character
  // gives 1.
  while (text < position && *text != '\0') {
    text += CharLength(text);
    ++n;
  }
  return n;
}

int32_t browser_TextCharBytes(const char* text, int32_t count) {
  if (text == nullptr) return 0;
  return static_cast<int32_t>(browser_TextSkipChars(text, count) - text);
}

// Forward: the end of the next word; backward: the start of the previous.
const char* browser_TextWordBoundary(const char* text, const char* position, int forward) {
  const BrowserDevOps& ops = browser_DevOps();
  if (text == nullptr || position == nullptr) return position;
  // In "ab  cd", forward from offset 2 gives 6; backward from 6 gives 4, and from 4 gives 0.
  if (forward) {
    while (*position != '\0' && ops.DevITextIsSpace(position)) position += CharLength(position);
    while (*position != '\0' && !ops.DevITextIsSpace(position)) position += CharLength(position);
    return position;
  }
  auto previous = [&](const char* at) {
    const char* p = ops.DevITextPrevChar(at, text);
    // An answer outside the text or not before the current place becomes the start, so the
    // backward loops end.
    return p < text || p >= at ? text : p;
  };
  while (position > text && ops.DevITextIsSpace(previous(position))) position = previous(position);
  while (position > text && !ops.DevITextIsSpace(previous(position))) position = previous(position);
  return position;
}

uint16_t browser_TextLength16(const char* text) { return text == nullptr ? 0 : static_cast<uint16_t>(std::strlen(text)); }

// One character of at most 4 bytes packed first byte highest; 0 when longer.
uint32_t browser_TextCharToCode(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  size_t length = browser_DevOps().DevITextCharLen(text);
  if (length == 0) length = 1;
  if (length > sizeof(uint32_t)) return 0;
  uint32_t code = 0;
  // The bytes E3 81 82 give 0x00E38182.
  for (size_t k = 0; k < length && text[k] != '\0'; ++k) code = (code << 8) | static_cast<uint8_t>(text[k]);
  return code;
}

const char* browser_TextCodeToChar(uint32_t code) {
  // One buffer per thread: the next call on that thread overwrites the text, so copy it to keep
  // it.
  static thread_local char buffer[sizeof(uint32_t) + 1];
  char* out = buffer;
  for (int shift = 24; shift >= 0; shift -= 8) {
    auto byte = static_cast<uint8_t>(code >> shift);
    // Zero bytes are skipped, so 0x41 gives "A" and code 0 gives an empty text.
    if (byte != 0) *out++ = static_cast<char>(byte);
  }
  *out = '\0';
  return buffer;
}


const BrowserNeighbours& browser_Neighbours() { return Table(); }

void browser_InstallNeighbours(const BrowserNeighbours& neighbours) {
  // Every entry is overwritten, so a layer changing a few must start from a copy of the current
  // table or it undoes the others. References already handed out see the new entries.
  Table() = neighbours;
}
