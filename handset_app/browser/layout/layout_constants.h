// Layout constants shared by the drawables, the display list and drawing
// (pixels unless named otherwise).
#pragma once

#include <cstdint>

inline constexpr int16_t kBufferY = 2;
inline constexpr int16_t kBufferX = 2;
inline constexpr int16_t kInsetProper = 0;
inline constexpr int16_t kInsetInput = 3;
inline constexpr int16_t kInsetMenu = 2;
inline constexpr int16_t kInsetDialog = 2;
inline constexpr int16_t kInsetMultiWindow = 3;
inline constexpr int16_t kInsetHrule = 0;
inline constexpr int16_t kInsetButton = 3;
inline constexpr int16_t kScrollSpace = 30;
inline constexpr uint32_t kDefaultLinkColor = 0x0000FF;
inline constexpr uint32_t kDefaultVLinkColor = 0xFF0000;
inline constexpr int16_t kMinImageSelectWidth = 26;
inline constexpr int16_t kMinImageSelectHeight = 26;
inline constexpr int32_t kNumPointsPer128Pixels = 128;

// The space between stacked lines: never 0.
inline constexpr int16_t kLineSpacing = kBufferY != 0 ? kBufferY : 1;

// Assertion source numbers of the layout's files.
inline constexpr int32_t kModuleTextRuns = 30981;
inline constexpr int32_t kModuleDrawables = 30987;
inline constexpr int32_t kModuleStyleValues = 30993;
inline constexpr int32_t kModuleDisplayList = 30999;
inline constexpr int32_t kModuleFormValues = 31005;
inline constexpr int32_t kModuleLayoutWalk = 31035;
inline constexpr int32_t kModuleLayoutPage = 31041;
inline constexpr int32_t kModuleImageContexts = 31047;
inline constexpr int32_t kModuleTables = 31053;
inline constexpr int32_t kModuleRegions = 31071;
inline constexpr int32_t kModuleAccessKeys = 31077;
inline constexpr int32_t kModulePageStrings = 31083;
inline constexpr int32_t kModulePlugins = 31131;
inline constexpr int32_t kModuleObjects = 31137;

// Drawing and placement of list windows.
inline constexpr int16_t kInsetOption = 0;
inline constexpr int16_t kInsetScroll = 1;
inline constexpr int16_t kInsetPopControl = 3;

// Tables: the default cell spacing and the room a measured column keeps
// beyond the width of "W".
inline constexpr int16_t kTableSpace = 1;
inline constexpr int16_t kWidthSafetyMargin = 2;
