// The EMS object chooser: the predefined pictures and animations one at a
// time with their names and positions, the animations live; a taken
// picture or animation shown on its own; and the objects the SMS module
// inserts into a message, made from a predefined picture or animation or
// from the mailbox.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/client_objects.h"

inline constexpr uint8_t kTsnChooserPictures = 1, kTsnChooserAnimations = 2;
// Rows above the predefined animations show the current picture.
inline constexpr uint8_t kTsnChooserCurrent = 25;
// Where the objects are drawn.
inline constexpr int16_t kTsnSmallObjectX = 56, kTsnSmallObjectY = 58;
inline constexpr int16_t kTsnLargeObjectX = 40, kTsnLargeObjectY = 42;
// The predefined animations 0 to 14 are large; 15 on small.
inline constexpr uint8_t kTsnLargeAnimations = 15;
// The UI texts of the names.
inline constexpr uint16_t kTsnPictureNames = 2639, kTsnAnimationNames = 2671;

// The chooser's state: the kind, row and frame last drawn.
struct TsnChooserState {
  uint8_t kind;
  uint8_t row;
  uint8_t frame;
};
extern TsnChooserState TsnChooser;

// Draws row `row` of the chooser of `kind` (1 pictures, 2 animations) at
// animation frame `frame`; an animation starts MMI_TESSAN_ANIM_TIMER for
// its next frame.
void tsn_DrawObjectChooser(uint8_t kind, uint8_t row, uint8_t frame);
// MMI_TESSAN_ANIM_TIMER's expiry: the next frame of the chooser's row.
void tsn_ChooserTimerExpired();
// The current picture on its own with "No name" and OK / Exit.
void tsn_ShowCurrentPicture();

// The object sources of tsn_MakeEnginePicture / tsn_MakeEngineAnimation.
inline constexpr uint8_t kTsnSourcePredefined = 0, kTsnSourceEmsList = 1, kTsnSourceImageList = 2;
// Fills `out` with a picture for the engine (row-major): the predefined
// picture last chosen (source 0), the mailbox picture at position
// `position` of the EMS picture list (1) or the mailbox image at position
// `position` of the image list (2). False, `out` cleared, when there is none.
bool tsn_MakeEnginePicture(EditorObject* out, uint8_t source, uint16_t position);
// Fills `out` with an animation for the engine: source 0 the small
// predefined animation 15 + `index`, 1 the mailbox animation at `index`
// of the animation list, 2 the mailbox image at `index` of the image list.
bool tsn_MakeEngineAnimation(EditorObject* out, uint8_t index, uint8_t source);
// The engine's focused object (client message 28) as the current picture,
// animation (kind 1, 2) or melody (3): its kind, 0 when none was taken.
uint8_t tsn_TakeFocusedObject(const EditorFocusDescription& object);

// Back to the start (tests).
void tsn_ResetChooser();
