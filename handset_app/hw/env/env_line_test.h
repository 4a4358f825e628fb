// ENV's line test: the handlers of its switched-on states' rows for the
// test's start, its keypad codes and its sequence timer (ENV_LINE_TEST_STEP_TIMER).
#pragma once

#include "handset_app/rtk/rtk.h"

namespace hen_detail {

// The test mode on, the display as at start.
const RtkTransition* LineTestStart(RtkReceived*);
// One keypad code of the test.
const RtkTransition* LineTestKey(RtkReceived* r);
// The sequence's next step.
const RtkTransition* LineTestStep(RtkReceived*);

}  // namespace hen_detail
