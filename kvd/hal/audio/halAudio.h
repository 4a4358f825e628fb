// The audio hardware layer: the start of the layer and of the DSP, the
// front end's table registered with the board's audio driver, and the
// per-frame ingress and egress processing. The shared records, the power
// state and the two front ends have headers of their own below this one.
#pragma once

#include <cstdint>

#include "kvd/hal/audio/halAudioExternal.h"
#include "kvd/hal/audio/halAudioInternal.h"
#include "kvd/hal/audio/halAudioPower.h"
#include "kvd/hal/audio/halAudioTypes.h"
#include "kvd/halaudio/halaudio_board.h"

// Start and end of the layer (and of the DSP): 0 or the first failure.
int halInit(const kvd::HalAudioExternalParams* params);
void halExit();

// Frame processing of the internal front end, and the frame entry's two
// steps that run the front end's by the system configuration, then the
// video co-processor's when video is supported.
void halAudioProcessIngress();
void halAudioProcessEgress();
void halAudioFrameIngress();
void halAudioFrameEgress();
// The video co-processor's steps of each frame, installed by the layer
// that owns them before the framework starts (none: skipped).
typedef void (*HAL_VIDEO_FRAME_FN)();
void halSetVideoFrameFns(HAL_VIDEO_FRAME_FN ingress, HAL_VIDEO_FRAME_FN egress);
