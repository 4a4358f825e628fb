/*
 * Resolves a host name to one IPv4 address for the kit. The lookup finishes within the call, so
 * the request id is 0 and cancelling has nothing to stop.
 */
#include "handset_app/WAP/wctr/name_lookup.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "platform/os/dns_stub.h"

namespace {

constexpr uint32_t kDefLongHostName = 0xC2020A04;
constexpr uint32_t kDefNoHostName = 0xC2020A05;

}  // namespace

int wctr_DevDnsResolveHostname(const char* host, int nap, int32_t* request, uint32_t* address, int* count) {
  // The address and count are written only on success; each output pointer may be null.
  if (request) *request = 0;
  if (!host) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefNoHostName);
    return kWctrDnsFailed;
  }
  // The bounded count stops at the limit, and a name of exactly kWctrDnsMaxName characters is
  // already refused.
  if (strnlen(host, kWctrDnsMaxName) >= kWctrDnsMaxName) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefLongHostName);
    return kWctrDnsFailed;
  }
  upv2_1SpvTrace(PID_WCTR, "DevDnsResolveHostname(nap:%d, app_nap:%d hostname:%s)", nap, nap, host);
  uint32_t found[1] = {};
  const int r = plat::os::ResolveHostA(host, found, 1, kWctrDnsTimeoutMs);
  if (r < 1) {
    upv2_1SpvTrace(PID_WCTR, " Fail to discover IP addr by host name %s resolve(%d)\n", host, r);
    return kWctrDnsFailed;
  }
  const uint32_t word = ntohl(found[0]);
  upv2_1SpvTrace(PID_WCTR, "DevDnsResolveHostname ip[%d.%d.%d.%d]", word >> 24, word >> 16 & 0xFF, word >> 8 & 0xFF,
                 word & 0xFF);
  if (address) *address = word;
  if (count) *count = 1;
  return kWctrDnsAnswered;
}

// Only traces; a request of 0 shows as -1.
void wctr_DevDnsCancelResolve(int32_t request) { upv2_1SpvTrace(PID_WCTR, "DevDnsCancelResolve DevId:%d", request - 1); }

void wctr_NameLookupFill(BrowserDevOps* ops) {
  ops->DevDnsResolveHostname = wctr_DevDnsResolveHostname;
  ops->DevDnsCancelResolve = wctr_DevDnsCancelResolve;
}
