// The state of the running animations that stored screens carry: the
// animation timer id (1 to 24 while an animation runs), the animation
// number, the animated-icon timer id and the second byte of the
// image-animation state.
#pragma once

#include <cstdint>

extern uint8_t AnimationTimerId;
extern uint8_t gv_lk_AnimationNumber;
extern uint8_t AnimIconTimerId;
extern uint8_t gv_lk_AnimationByte;

// Reloads the animation that AnimationTimerId and gv_lk_AnimationNumber
// name and draws its current frame; the frame time in ms, 0 when there is
// no such animation.
uint32_t lk9_ResumeAnimation();
