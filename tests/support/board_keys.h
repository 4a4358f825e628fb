// The board's names of the keys the runs press, in the default keyboard map.
#pragma once

namespace handset_testing::board_keys {

inline constexpr const char* kUp = "f10";
inline constexpr const char* kDown = "f11";
inline constexpr const char* kBack = "f16";
// The left softkey is the select key.
inline constexpr const char* kSelect = "f20";
inline constexpr const char* kLeftSoft = kSelect;
inline constexpr const char* kSend = "f15";  // kind 8
inline constexpr const char* kEnd = "f21";   // kind 15
inline constexpr const char* kStar = "f18";
inline constexpr const char* kHash = "f19";

}  // namespace handset_testing::board_keys
