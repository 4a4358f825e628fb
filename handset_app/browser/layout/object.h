// Objects of a page: how an object element is shown (an image, its text or
// a plug-in's area), the fetch of its content, the record kept across
// layouts, and what the display list asks of object drawables.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"
#include "handset_app/browser/layout/plugin.h"
#include "platform/browserkit/wbxml_reader.h"

struct WmlDeckReader;
struct DisplayList;
struct LayoutNeighbours;

// What an interaction says about its objects (the InteractionObjectFlags
// neighbour).
inline constexpr uint32_t kObjectPage = 0x1;          // it shows a stand-alone object
inline constexpr uint32_t kObjectExempt = 0x2;        // "browser:disable.objects" does not apply
inline constexpr uint32_t kObjectPageLoading = 0x4;   // its page is loading
inline constexpr uint32_t kObjectReuseAllowed = 0x8;  // earlier fetches may serve it
inline constexpr uint32_t kObjectForceFetch = 0x10;   // new fetches are forced

// Display modes of an object drawable.
inline constexpr uint8_t kObjectText = 0;
inline constexpr uint8_t kObjectImage = 1;

// The device resource of the word "object".
inline constexpr int kObjectWordResource = 5142;

// A stream of a fetch (the request manager's stream record, as the layout
// fills it).
struct ObjectStream {
  int (*start)(HZN32MID action, int32_t status, HZN32MID headers);
  int (*data)(HZN32MID action, HZN32MID data);
  void (*end)(HZN32MID action);
  int32_t minChunk;
};
extern const ObjectStream kObjectStream;

// What an object fetch asks of the request manager. The navigation layer
// adds the referrer, the multipart document and the request group; for a
// stand-alone object page it copies the interaction's own referrer and,
// for a POST, its method, body and "Content-Type" and "boundary" headers.
struct ObjectRequest {
  HZN32MID interaction;
  HZN32MID url;  // not a new handle: the request copies it
  uint32_t key;
  int8_t requestType;     // 0 GET
  uint8_t cacheFlags;     // 0x80 bypass the cache
  uint8_t controlFlags;   // 0x40 foreground, 0x02
  uint8_t ownRequest;     // a stand-alone object page
  HZN32MID streamData;    // the record, one use added for the action
  void (*streamDataRelease)(HZN32MID data);
  const ObjectStream* stream;
};

// The absolute URL an object names (a new handle), none without one.
HZN32MID ObjectUrl(const WmlDeckReader* page, WbxmlPos element);
// The parameters of an object element; `declared` set when it says so.
HZN32MID ObjectParamsFromElement(const LayoutDoc* doc, WbxmlPos element, int* declared);
// Starts or reuses the fetch of a record's content: the action, or 0.
HZN32MID ObjectFetch(HZN32MID info, const ObjectStream* stream, int loading);
int ObjectReload(HZN32MID drawable);
// Lays an object drawable out; 0 when it has no URL or is declared.
int16_t ObjectLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int measuring);

void ObjectMeasure(HZN32MID drawable, int16_t* width, int16_t* height, int16_t availableWidth);
void ObjectRefresh(HZN32MID drawable, int16_t x, int16_t y, int16_t width, int16_t height, int16_t lineLeft,
                   int16_t lineRight);
void ObjectSuspend(HZN32MID drawable);
void ObjectResume(HZN32MID drawable, int index);
void ObjectNotify(HZN32MID drawable, uint16_t code);
void ObjectSetVisible(HZN32MID drawable, int visible);
void ObjectRelease(HZN32MID drawable, int stop);
int ObjectExecuteFocused(WbxmlPos element);

int ObjectIsDeclared(HZN32MID drawable);
int ObjectIsLoading(HZN32MID drawable);
int ObjectIsInlinePlugin(HZN32MID drawable);
int ObjectIsDrawnInPage(HZN32MID drawable);
int ObjectCanDraw(HZN32MID drawable);
// The record of an object drawable; none for other kinds.
HZN32MID ObjectPluginInfo(HZN32MID drawable);

// The walk's rows of the object kind.
void LayoutObjectHandlersInstall();
// Fills the neighbour entries the objects answer (visibility and focus
// notices of object drawables).
void ObjectFillNeighbours(LayoutNeighbours* n);
