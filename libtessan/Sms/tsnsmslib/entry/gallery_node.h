// The media gallery (rows 26 to 38): stored or built-in pictures,
// animations and melodies one at a time, full screen, to browse and
// delete, to save a received object into, or to pick one for the
// composer.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/entry/gallery_request.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

inline constexpr uint32_t kGalleryResources = 14;
// The title text id of each gallery resource (generated from
// data/tsn/galleries.tsv).
extern const uint32_t grGallerys[kGalleryResources];

// Rows.
inline constexpr uint32_t kRowMediaLibrary = 6;
inline constexpr uint32_t kRowGalleryNone = 29;
inline constexpr uint32_t kRowGallerySavePicture = 30;
inline constexpr uint32_t kRowGallerySaveAnimation = 31;
inline constexpr uint32_t kRowGallerySaveMelody = 32;
inline constexpr uint32_t kRowGalleryAddPicture = 33;
inline constexpr uint32_t kRowGalleryAddAnimation = 34;
inline constexpr uint32_t kRowGalleryAddMelody = 35;
inline constexpr uint32_t kRowGalleryBuiltinPictures = 36;
inline constexpr uint32_t kRowGalleryBuiltinAnimations = 37;
inline constexpr uint32_t kRowGalleryBuiltinSounds = 38;

// Built-in items.
inline constexpr uint16_t kGalleryBuiltinPictures = 14;
inline constexpr uint16_t kGalleryBuiltinAnimations = 15;
inline constexpr uint16_t kGalleryBuiltinSounds = 10;
inline constexpr uint32_t kGallerySoundBytes = 240;
extern const EmsMedia UserDefPics[kGalleryBuiltinPictures];
extern const EmsMedia Animations[kGalleryBuiltinAnimations];
struct GallerySounds {
  uint8_t tone[kGalleryBuiltinSounds][kGallerySoundBytes];
};
extern const GallerySounds Sounds;

// Softkey commands of the gallery rows.
inline constexpr uint32_t kGalleryCommandSelect = 3;
inline constexpr uint32_t kGalleryCommandDelete = 10;
inline constexpr uint32_t kGalleryCommandSave = 13;

// Gallery states.
inline constexpr uint32_t kGalleryBrowsing = 0;
inline constexpr uint32_t kGalleryOverwriteAsked = 1;
inline constexpr uint32_t kGallerySaved = 2;
inline constexpr uint32_t kGalleryDeleteAsked = 3;
inline constexpr uint32_t kGalleryDeleted = 4;

struct Gallery {
  Node node;
  const uint16_t* title;
  FileInfo* list;
  EmsMedia shown;  // the item shown; its data is the gallery's for a stored item
  uint32_t shownBytes;  // bytes of shown.data
  uint8_t shownOwned;
  int16_t left;
  int16_t top;
  uint8_t timer;
  int melody;
  uint32_t answer;
  uint16_t count;
  uint16_t index;
  uint8_t frame;
  uint8_t loops;
  uint8_t extraSlot;
  uint32_t state;
  GalleryRequest* request;
  uint16_t text[48];  // the melody item's text
};

// The gallery code of a native media type (4 picture, 5 animation, 6
// melody are savable); 0xFF outside the table.
uint8_t Gallery_CodeOfNative(uint32_t nativeType);

EngineResult Gallery_Reset(Node* node);
EngineResult Gallery_Delete(Node* node);
EngineResult Gallery_Load(Node* node, uint32_t row);
EngineResult Gallery_Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data);
EngineResult Gallery_Draw(Node* node);
EngineResult Gallery_DrawTitle(Node* node);
EngineResult Gallery_DrawDefText(Node* node, const uint16_t* text, uint32_t glyph);
// The openers (SavePicture, SaveAnimation, SaveMelody with the viewer's
// focus index in data 1; AddPicture, AddAnimation, AddMelody) are the menu
// items of menu_items.h.
