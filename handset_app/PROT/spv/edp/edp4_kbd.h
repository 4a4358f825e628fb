// The keyboard handler's configuration for an input mode class of the
// predictive editor.
#pragma once

#include <cstdint>

void edp4_SendKbdConfig(uint32_t mode_class);
