// The engine's status codes that more than one layer answers, and the
// object types of pictures.
#pragma once

#include <cstdint>

inline constexpr uint32_t ENoError = 0;
inline constexpr uint32_t EOutOfMemory = 1;
inline constexpr uint32_t EBadCommand = 5;
inline constexpr uint32_t EBadArgument = 16;
inline constexpr uint32_t EFileNotFound = 17;
inline constexpr uint32_t EUnknownError = 20;
inline constexpr uint32_t ENotSupported = 22;
inline constexpr uint32_t EInvalidMediaType = 37;
// A picture frame decoded and not drawn.
inline constexpr uint32_t ECodecInComplete = 1031;

namespace mms_object {
inline constexpr uint32_t kJpeg = 8;
inline constexpr uint32_t kGif = 9;
inline constexpr uint32_t kWbmp = 23;
inline constexpr uint32_t kPng = 24;
inline constexpr uint32_t kBmp = 32;
}  // namespace mms_object
