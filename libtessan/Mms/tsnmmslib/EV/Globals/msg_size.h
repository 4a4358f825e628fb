// The estimated size of a message being edited, in bytes: what a new SMIL
// document, a text object, an image or sound, an attachment and a slide add.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMsgSizeDocument = 397;
inline constexpr uint32_t kMsgSizeTextObject = 189;
inline constexpr uint32_t kMsgSizePerCharacter = 2;
inline constexpr uint32_t kMsgSizeMediaObject = 96;
inline constexpr uint32_t kMsgSizeAttachment = 32;
inline constexpr uint32_t kMsgSizeSlide = 27;
