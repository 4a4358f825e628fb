// ENV's line test: the rows of its switched-on states for the test's start,
// its keypad codes and its sequence timer.
#pragma once

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

namespace hen_detail {

// The timer of the automatic sequence's steps.
inline constexpr RtkTimerId kLineTestStepTimer =
    RtkMakeTimerId(0, PID_ENV, RtkMakeMessageId(PID_ENV, 7, kRtkTimer));

// The test mode on, the display as at start.
const RtkTransition* LineTestStart(RtkReceived*);
// One keypad code of the test.
const RtkTransition* LineTestKey(RtkReceived* r);
// The sequence's next step.
const RtkTransition* LineTestStep(RtkReceived*);

}  // namespace hen_detail
