// State shared by the emulated driver's files.
#pragma once

#include <mutex>

#include "platform/wlan/wlan.h"

namespace plat::wlan::detail {

// The radio environment and the driver's state share one lock.
std::mutex& Lock();
// With the lock held: the access point of `bssid`, or null.
AccessPoint* FindLocked(const Bssid& bssid);
std::vector<AccessPoint>& ApsLocked();
// With the lock held: the link dropped because its access point went
// away (removed, or out of range). Events are posted by the caller after
// the lock is released.
bool DropLinkIfLocked(const Bssid& bssid);
// Posts "link down" and detaches from the air (without the lock).
void AnnounceLinkDown();

}  // namespace plat::wlan::detail
