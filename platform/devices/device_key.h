// The device key: 16 bytes that belong to this board alone, kept on its
// flash (a file under the root folder, readable by its owner only) and
// made once from the kernel's random generator. The handset's settings
// protect their secrets with it; tools that prepare a root folder use the
// same key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devices {

inline constexpr size_t kDeviceKeySize = 16;

// The key of the current root folder, made on first use. False when there
// is no root folder or the key can be neither read nor made.
bool DeviceKey(uint8_t out[kDeviceKeySize]);

}  // namespace plat::devices
