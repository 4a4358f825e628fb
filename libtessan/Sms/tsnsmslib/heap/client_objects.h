// The objects the client hands the editor and takes from it: the text
// asked for (client message 14), an object to insert (client message 23),
// the focused object's description (client messages 28 and 29) and the
// scroll-size record (client message 12). Beneath the editor, the display
// and the entry, which all read them.
#pragma once

#include <cstdint>

// The message's text from character `start` (objects read as one comma).
struct EditorExtract {
  uint16_t* buffer;
  uint16_t start;
  uint16_t count;  // in: room; out: characters written
};

// An object to insert (client message 23): its type is the tag's baseType.
struct EditorObject {
  uint8_t type;
  uint8_t number;
  uint8_t kind;  // sounds: 2 iMelody, 3 polyphonic melody
  uint8_t bitsPerPixel;
  uint8_t width;
  uint8_t height;
  uint8_t frames;
  uint16_t frameTime;
  uint16_t length;  // sounds: bytes of data
  const uint8_t* data;
};

// The description of the focused object (client messages 28, 29).
struct EditorFocusDescription {
  uint8_t type;
  uint8_t kind;  // sounds: 2 iMelody, 3 polyphonic melody
  uint8_t subType;
  uint8_t frames;
  uint8_t bitsPerPixel;
  uint8_t width;
  uint8_t height;
  uint16_t frameTime;
  uint16_t length;
  const void* data;
};
struct EditorFocusRequest {
  uint8_t wantSound;
  uint8_t noForward;  // out
  EditorFocusDescription* description;  // out
};
// The scroll-size record of client message 12.
struct RenderScrollSize {
  uint16_t total;
  uint16_t top;
  uint16_t bottom;
  uint8_t flag;  // in: measure only what is laid out; out: no size known
};
