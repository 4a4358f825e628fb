// The push parameter of the gallery rows: what the gallery shows, picks or
// saves. The opener allocates it on the engine heap; the gallery owns it
// afterwards.
#pragma once

#include <cstdint>

struct GalleryRequest {
  void* media;            // the object to save, or the buffer for the item picked
  uint8_t insertionKind;  // 4 picture, 5 animation, 6 melody; built-in 3, 2, 1
  uint8_t control;        // the object's extended-object control bits
  uint8_t mediaKind;      // 5 picture, 6 melody, 7 animation
  const uint16_t* extraText;  // the extra slot's text, null for none
  uint8_t ownsMedia;      // 1: the gallery frees `media`
};

// The browse rows of the media library's kinds.
inline constexpr uint32_t kRowGalleryPictures = 26;
inline constexpr uint32_t kRowGalleryAnimations = 27;
inline constexpr uint32_t kRowGalleryMelodies = 28;
