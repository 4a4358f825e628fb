// Small drawing services the MMS screens share.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes a text into the rectangle in a font with the window option.
void mms1_WriteText(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, uint16_t option,
                    const char* text);
// A UI text by id ("" when it has none).
const char* mms1_Text(uint16_t id);
// A UCS-2 text as UTF-8 in `size` bytes with its terminator ("" for none).
void mms1_Ucs2ToUtf8(const uint16_t* text, char* out, size_t size);
// The centre x of the softkey page counter "page/pages" (text in `text`,
// 6 bytes; empty and the middle of the screen with no pages).
int mms1_PageCounterX(uint16_t page, uint16_t pages, char* text);
// Starts the GIF frame timer for the record's delay.
void mms1_StartGifTimer();
// Copies at most size - 1 bytes of a text with its terminator.
inline void mms1_Copy(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  while (text != nullptr && n + 1 < size && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}
