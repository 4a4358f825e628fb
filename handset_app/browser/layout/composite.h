// Offscreen buffers, colour rectangles and the composition list that
// paints backgrounds, images, fills and focus frames into a buffer and
// copies the result to the device.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/image_ctx.h"

// Drawing-style flags CompositeAddImage looks at.
inline constexpr uint32_t kCompositeSelected = 0x8;
inline constexpr uint32_t kCompositeDisabled = 0x40;
inline constexpr uint32_t kCompositeFocusFrame = 0x100000;
inline constexpr uint32_t kCompositeHighlight = 0x400000;
inline constexpr int16_t kCompositeFrameWidth = 2;

// Buffer rows: width x 2 rounded up to a multiple of 4.
inline uint16_t OffscreenRowBytes(int16_t width) { return static_cast<uint16_t>((width * 2 + 3) & ~3); }

HZN32MID OffscreenNew(int16_t width, int16_t height, uint32_t colour);
HZN32MID OffscreenNewAt(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t pixel);
void OffscreenFree(HZN32MID buffer);
HZN32MID ColourCtxNew(uint16_t pixel, int16_t x, int16_t y, int16_t width, int16_t height);

HZN32MID CompositeListNew(const ImageArea& rect, uint32_t colour);
// 1 when added; a colour rectangle or clone that cannot be added is freed.
int CompositeAdd(HZN32MID list, HZN32MID context);
void CompositeAddRect(HZN32MID list, uint32_t colour, int16_t x, int16_t y, int16_t width, int16_t height);
void CompositeAddImage(HZN32MID list, HZN32MID image, HZN32MID context, uint32_t tileMode, int16_t x, int16_t y,
                       int16_t width, int16_t height, uint32_t style, int16_t originX, int16_t originY, int clone,
                       uint32_t frameColour);
// Renders and drops the list: into a new buffer (returned, the caller
// frees it) or the window's screen buffer (none returned).
HZN32MID CompositeRender(HZN32MID list, int newBuffer, int copyToScreen);
HZN32MID CompositeRenderNew(HZN32MID list);
void CompositeShow(HZN32MID list, int newBuffer);
void BlitScreenArea(int16_t x, int16_t y, int16_t width, int16_t height);
