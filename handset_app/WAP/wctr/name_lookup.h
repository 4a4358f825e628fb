// The kit's host name lookup through the handset's own DNS stub
// (platform/os/dns_stub.h), synchronous on the WAP control task.
#pragma once

#include <cstdint>

struct BrowserDevOps;

constexpr int kWctrDnsAnswered = 3;
constexpr int kWctrDnsFailed = 0;
// Names of this length or more, like a missing name, are refused.
constexpr uint32_t kWctrDnsMaxName = 500;
constexpr int kWctrDnsTimeoutMs = 5000;

// 3 with the first IPv4 address (first octet in the high byte) and count
// 1, or 0.
int wctr_DevDnsResolveHostname(const char* host, int nap, int32_t* request, uint32_t* address, int* count);
void wctr_DevDnsCancelResolve(int32_t request);
void wctr_NameLookupFill(BrowserDevOps* ops);
