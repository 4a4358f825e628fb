// The board's own MAC address, the one its WLAN interface carries.
#pragma once

#include <array>
#include <cstdint>

namespace plat::board {

using Mac = std::array<uint8_t, 6>;

// Before a root folder is set.
inline constexpr Mac kNoRootMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// The address kept in "/board/mac" under the root folder, as text
// "02:xx:xx:xx:xx:xx". A root without one (or with one that does not read
// as a unicast address, or is all zero) gets a locally administered unicast address derived
// from the root folder's host path, written there, so that two boards on one
// host differ and a board keeps its address across restarts.
Mac BoardMac();

}  // namespace plat::board
