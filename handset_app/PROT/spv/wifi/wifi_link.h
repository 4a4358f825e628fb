// The link supervision of WIFI: DHCP control and the DHCP thread, the
// lease store, the link monitor thread (out of range and back), the link
// quality, and the duplicate-address queries.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "handset_app/wlconfigd/wlprofile.h"

// Module variables the supervisor's handlers and these threads share.
extern std::atomic<int> gv_Wifi_Status;
extern std::atomic<int> gv_wifi_Associated;
extern std::atomic<int> gv_wifi_DhcpEnabled;
extern std::atomic<int> gv_wifi_OutOfRange;
extern std::atomic<long> gv_wifi_LastLinkUp;  // seconds, LONG_MAX while no link is up
extern std::atomic<int> gv_wifi_RebootPending;
extern std::atomic<int> gv_wifi_LinkDown;     // set by "link down", cleared by the monitor
extern std::atomic<int> gv_wifi_CQ;
extern std::atomic<int> gv_wifi_Rssi;
extern std::atomic<int> gv_wifi_Noise;
inline constexpr long kWifiNoLink = LONG_MAX;
// The beacon time-out applied at each link-up (a console variable).
extern std::atomic<int> setbcntimeoutval;

extern "C" {

int wifi_DhcpControl(void);
// The lease the DHCP client took: stored in block 0x2100; true when it
// changed the stored network parameters after the first lease.
void wifi_StoreDhcpLease(uint32_t address, uint32_t netmask, uint32_t gateway, uint32_t server, const uint32_t* dns,
                         int dns_count);
int NetParamChangeReset(void);
int CheckDuplicatedIp(void);
int CheckDuplicatedIp2(uint32_t address);
// Sends one ARP request for `target` from `sender` (network order).
int wifi_SendArp(uint32_t sender, uint32_t target);
int wifi_SampleLinkQuality(void);
void wifi_ResetLinkQuality(int value);
// The link quality history with the current sample added; its average.
// Installed as the program's wifi_GetLinkQuality.
int wifi_AverageLinkQuality(void);
int wlcd_link_up(const WlcdProfile* profile);
void wifi_HandleWirelessEvent(int cmd, int type);
void wifi_DHCPfromOOR(void);
void wifi_LinkMonitor(void);

}  // extern "C"

// The link monitor's wait; with `fast` the out-of-range poll.
long wifi_LinkPollMillis();
// Stops both threads at their next wait and joins them (switch-off, tests).
void wifi_StopLinkThreads();
// Back to the power-up state of the lease bookkeeping: no lease yet, no
// restart pending or told.
void wifi_ResetLeaseBookkeeping();
// The link-monitor pass after a wait with no netlink message (one call is
// one time-out of the thread).
void wifi_LinkCheckPass();
