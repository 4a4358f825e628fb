// The small readers that turn cascaded style values and markup attributes
// into the numbers drawing uses. Each reader looks the value up once
// (StyleLookupValue) and releases the handle before it returns; the
// `...Text` forms read a value already in hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handset_app/browser/layout/text_style.h"
#include "handset_app/browser/markup/style/style_lookup.h"

// Property and attribute ids of the engine's name table the readers use.
inline constexpr int kPropFontStyle = 2;
inline constexpr int kPropFontWeight = 3;
inline constexpr int kPropMarqueeLoop = 24;
inline constexpr int kPropTextDecoration = 38;
inline constexpr int kPropVerticalAlign = 39;
inline constexpr int kPropTextAlign = 41;
inline constexpr int kPropFloat = 42;
inline constexpr int kPropBorderCollapse = 71;
inline constexpr int kAttrValue = 83;
inline constexpr int kAttrAccept = 84;
inline constexpr int kAttrLoop = 90;
inline constexpr int kAttrName = 104;
inline constexpr int kAttrId = 106;
inline constexpr int kAttrSize = 111;
inline constexpr int kAttrTitle = 115;
inline constexpr int kAttrType = 116;
inline constexpr int kAttrAlign = 129;

// Element codes the readers decide on.
inline constexpr int kElementImg = 24;
inline constexpr int kElementInput = 30;
inline constexpr int kElementCaption = 82;
inline constexpr int kElementObject = 89;

// Kinds of StyleParseLength.
inline constexpr int kLengthLineHeight = 1;
inline constexpr int kLengthInteger = 2;
inline constexpr int kLengthFontSize = 3;
inline constexpr int kLengthHtmlFontSize = 4;
inline constexpr int kLengthBorderWidth = 5;
inline constexpr int kLengthPixels = 0;

// Background position flags of the style record: the values are percentages.
inline constexpr uint32_t kBackgroundPercentX = 0x20;
inline constexpr uint32_t kBackgroundPercentY = 0x40;

// The current font: its family name and size in points.
struct StyleFont {
  const char* family;
  int16_t size;
};

// The browser's fixed-point x / 100.
int64_t StyleFixedHundredth(int64_t x);
// The size of a font family in the device's font list; 10 when missing.
int16_t StyleFamilySize(const char* family);

int16_t StyleParseLength(const char* text, int32_t base, const StyleFont* font, int kind, int* relative,
                         int16_t fallback, int* number);
int16_t StyleNumberText(const char* value, int id);
int StyleBorderStyleText(const char* value, int* none, int* style);
int StyleIsSolidBorder(const char* text);
int StyleVerticalAlignText(const char* value, int32_t* code);
int StyleFloatText(const char* value, int elementCode, int32_t* code);
int StyleAlignText(const char* value, int elementCode, int32_t* code);
int StyleFontStyleText(const char* value, TextStyle* style);
int StyleTextDecorationText(const char* value, TextStyle* style, int* blink);
int StyleFontWeightText(const char* value, TextStyle* style);
int StyleFontFamilyText(const char* value, const char** name, int16_t* size);
uint32_t StyleBackgroundPositionText(const char* value, int32_t widthBase, int32_t heightBase, const StyleFont* font,
                                     int kind, int* relative, uint32_t* flags);
int StyleColorText(const char* value, uint32_t* colour);
int32_t StylePercentSpan(int32_t size, int32_t first, int32_t second);
int StyleIsFixedText(const char* value);

// Readers of an element (a null element or context yields 0).
// The text of property or attribute `id` (none for a null element or
// context, an id below 1, or no value).
std::optional<std::string> StyleValueText(const StyleContext* context, WbxmlPos element, int id);
int16_t StyleNumber(const StyleContext* context, WbxmlPos element, int id, int* found);
int16_t StyleSelectRows(const StyleContext* context, WbxmlPos select);
int StyleFirstChar(const StyleContext* context, WbxmlPos element, int id);
int StyleAttrEquals(const StyleContext* context, WbxmlPos element, int id, const char* text, int* found);
int StyleHasValue(const StyleContext* context, WbxmlPos element, int id);
int StyleBorderStyle(const StyleContext* context, WbxmlPos element, int id, int* none, int* style);
int StyleVerticalAlign(const StyleContext* context, WbxmlPos element, int32_t* code, int id);
int StyleFloat(const StyleContext* context, WbxmlPos element, int elementCode, int32_t* code);
int StyleAlign(const StyleContext* context, WbxmlPos element, int elementCode, int32_t* code);
int16_t StyleLength(const StyleContext* context, WbxmlPos element, int id, const StyleFont* font, int kind,
                    int* relative, int* found, int32_t base, int16_t fallback);
int StyleFontFamily(const StyleContext* context, WbxmlPos element, int id, const char** name, int16_t* size);
int StyleIsFixed(HZN32MID value);
int StyleFontStyle(const StyleContext* context, WbxmlPos element, TextStyle* style, int* flag);
int StyleTextDecoration(const StyleContext* context, WbxmlPos element, TextStyle* style, int* blink);
int StyleFontWeight(const StyleContext* context, WbxmlPos element, TextStyle* style);
int StyleBorderCollapse(const StyleContext* context, WbxmlPos element);
int StyleColorOr(const StyleContext* context, WbxmlPos element, int id, uint32_t* colour, uint32_t fallback);
int StyleColor(const StyleContext* context, WbxmlPos element, int id, uint32_t* colour, int* found);
