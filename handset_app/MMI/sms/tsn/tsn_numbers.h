// The recipient entry's softkeys, and the dialable numbers found in a
// message and its sender.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kTsnMaxNumbers = 20;
inline constexpr size_t kTsnNumberSize = 23;  // 22 characters and NUL

// The numbers of `text` (UCS-2, `length` units) after the sender's own
// (when it is dialable) into `out`: how many (0 to 20).
uint8_t tsn_ExtractNumbers(const uint16_t* text, size_t length, const char* sender,
                           char (*out)[kTsnNumberSize]);

// The recipient entry's softkeys by whether the edit buffer's first slot
// holds text and whether the recipient list (at `position`) has room.
void tsn_UpdateEditSoftkeys(int8_t position);
