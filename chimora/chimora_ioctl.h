// /dev/chimora's ioctls (type 'S') and the DAC filter record they carry.
#pragma once

#include <cstdint>

#include "platform/kernel/kioctl.h"

namespace chimora {

inline constexpr unsigned kChimoraMajor = 250;
inline constexpr char kIoctlType = 'S';

// A row: the five words of one filter section, then a spare word.
struct PolyDacFilterCoeffs {
  int16_t row[5][6];
};
static_assert(sizeof(PolyDacFilterCoeffs) == 60);

inline constexpr unsigned kIoctlSetFilesize = _IOW(kIoctlType, 0x80, uint32_t);
inline constexpr unsigned kIoctlSetOutmode = _IOW(kIoctlType, 0x81, uint32_t);
inline constexpr unsigned kIoctlPlay = _IO(kIoctlType, 0x82);
inline constexpr unsigned kIoctlPlayLoop = _IO(kIoctlType, 0x83);
inline constexpr unsigned kIoctlCancel = _IO(kIoctlType, 0x84);
inline constexpr unsigned kIoctlGetState = _IOR(kIoctlType, 0x85, uint32_t);
inline constexpr unsigned kIoctlGetFilter = _IOR(kIoctlType, 0x86, PolyDacFilterCoeffs);
inline constexpr unsigned kIoctlSetFilter = _IOW(kIoctlType, 0x87, PolyDacFilterCoeffs);
static_assert(kIoctlSetFilesize == 0x40045380 && kIoctlPlay == 0x5382 && kIoctlGetFilter == 0x803C5386 &&
              kIoctlSetFilter == 0x403C5387);

// Driver states (GET_STATE, /proc/sys/chimora/state).
inline constexpr int kStateIdle = 0;
inline constexpr int kStateStopping = 1;
inline constexpr int kStatePlaying = 2;
inline constexpr int kStateLooping = 3;

// The largest file the size ioctl accepts, and the size a write without
// one allocates.
inline constexpr uint32_t kMaxFileSize = 0x100000;
inline constexpr uint32_t kDefaultFileSize = 0x20000;

}  // namespace chimora
