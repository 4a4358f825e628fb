// What an element itself adds to the flow before its children are walked:
// soft hyphens, do buttons, zoom, line breaks, frames and image-map areas
// shown as links, file and phone-number inputs, titles, background
// sounds, and the heading and entries of a media catalogue page.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/layout_walk.h"

inline constexpr uint8_t kKindDo = 5;
inline constexpr uint8_t kKindZoom = 7;
inline constexpr uint8_t kKindFrame = 27;
inline constexpr uint8_t kKindArea = 28;
inline constexpr uint8_t kKindBackSound = 90;
inline constexpr uint8_t kKindChannel = 95;
inline constexpr uint8_t kKindMcd = 98;
inline constexpr uint8_t kKindCatalog = 100;
inline constexpr uint8_t kKindCategory = 101;

// The left step of a catalogue channel.
inline constexpr int16_t kChannelIndent = 5;
inline constexpr uint32_t kColorRed = 0xFF0000;
inline constexpr uint32_t kCatalogueActiveColour = 0x0000FF;
inline constexpr uint32_t kCatalogueInactiveColour = 0x808080;

// The device picture of a catalogue entry's content type; 0 for others.
int CatalogueIconOf(const char* type);

// Lays out what an element of its kind contributes; 1 when the walk is
// to walk its children, 0 when its content has been handled. The no-wrap
// state is put back on every return.
int ElementInlineLayout(LayoutGlobals* g, ElementRef element);

// Sets the inline rows of the kinds it handles in the walk's table.
void LayoutInlineHandlersInstall();
