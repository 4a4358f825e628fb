// The MMI's SIM-present flag, which its access module sets from the access
// supervisor's card indications; read by the SIM profile process and the
// flash writer.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> MmiSimPresentFlag;
