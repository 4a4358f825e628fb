// The media preview node (rows 41 to 43): one picture, animation or melody
// of a message or of the media library, full screen.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

// The push parameter.
struct PreviewParameter {
  TInfo** media;  // holds the address of the tag shown
  const uint16_t* title;
  uint32_t word1;
  uint32_t word2;
};

// Bytes of one frame of the tag's media, in 32 bits.
uint32_t Preview_FrameSize(const EmsMedia& media);
// 1 to go on, 0 to stop; the frame index counts in the media's number.
int Preview_NextFrame(EmsMedia* media);
