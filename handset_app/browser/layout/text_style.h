// The layout's text style record (24 bytes). Its first words are the
// porting layer's text style, so a pointer to it goes to the font calls
// as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/dev_ops.h"

inline constexpr uint32_t kTextBold = 0x00000001;
inline constexpr uint32_t kTextItalic = 0x00000002;
inline constexpr uint32_t kTextLink = 0x00000004;
inline constexpr uint32_t kTextBlockCursor = 0x00000008;
inline constexpr uint32_t kTextImage = 0x00000040;
inline constexpr uint32_t kTextInput = 0x00000080;
inline constexpr uint32_t kTextComposing = 0x00000100;
inline constexpr uint32_t kTextPreformatted = 0x00000400;
inline constexpr uint32_t kTextUnderline = 0x00000800;
inline constexpr uint32_t kTextLineThrough = 0x00002000;
inline constexpr uint32_t kTextOverline = 0x00004000;
inline constexpr uint32_t kTextOblique = 0x00040000;
inline constexpr uint32_t kTextSelected = 0x00080000;
inline constexpr uint32_t kTextDisabled = 0x01000000;
inline constexpr uint32_t kTextFocusColour = 0x02000000;

struct TextStyle {
  uint32_t flags;
  uint32_t colour;      // 0xRRGGBB
  uint16_t size;        // points
  uint16_t reserved;
  uint32_t font;        // index into the device's font list
  uint32_t background;  // 0xRRGGBB
  uint32_t extra;
};
static_assert(sizeof(TextStyle) == 24);
static_assert(offsetof(TextStyle, flags) == offsetof(DevTextStyle, flags));
static_assert(offsetof(TextStyle, colour) == offsetof(DevTextStyle, colour));
static_assert(offsetof(TextStyle, size) == offsetof(DevTextStyle, size));
