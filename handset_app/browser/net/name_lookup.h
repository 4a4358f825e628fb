// The name-lookup queue: numeric hosts answered at once, device-management
// hosts from the settings tree ("net:dns.<first label>"), every other name
// handed to the porting layer's resolver; lookups it cannot take yet wait
// until another one completes.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

inline constexpr int32_t kModuleNameLookup = 1108;

enum DnsResult : int { kDnsSuccess = 10000, kDnsFail = 10001, kDnsCancel = 10002 };
enum DnsState : uint8_t { kDnsIdle = 0, kDnsRunning = 1, kDnsFinished = 2 };

// Owned by its caller. fNumAddrs is the room of fAddrs on the way in and the
// count found on the way out; a caller wanting more than one address
// supplies a longer record.
struct DnsQuery {
  DnsQuery* fNext;
  int32_t requestId;
  uint8_t submitted;
  HZN32MID fHostname;  // not owned
  void (*fCallback)(DnsQuery* query, int success);
  uint8_t bearer;
  uint8_t state;
  uint8_t fNumAddrs;
  uint32_t fAddrs[1];
};

// Queues the query and runs it; the result of that first run.
int DnsQueryStart(DnsQuery* query);
// Withdraws a queued query; its callback is not called.
void DnsQueryCancel(DnsQuery* query);
// The porting layer's late answer for a submitted lookup.
void DnsQueryResult(int32_t requestId, const uint32_t* addresses, int count);

int DnsQueryRun(DnsQuery* query);
void DnsQueryComplete(DnsQuery* query, int code);
// The first queued query (for checks).
DnsQuery* DnsQueueHead();

}  // namespace reqman
