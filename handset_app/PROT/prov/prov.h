// The provisioning process PROV (process 40, task 15), in its least form:
// it takes the Wi-Fi side's download request without downloading, answers
// the line-data request as provisioned, and keeps the DHCP server address
// and the site-specific option text the DHCP client hands it.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_prov_Idle[];
// The module code of its unexpected-event reports.
inline constexpr uint8_t kProvModule = 0x28;

inline constexpr int kProvSsonTextMax = 255;

extern "C" {
// The site-specific option text of the last ACK; kept, never run.
extern char gs_DhcpSsonText[kProvSsonTextMax + 1];

// Asks for the line data of the line identity: 0 with *code 2 (the least
// form has no server to ask).
int DownloadProvisionInfo(const char* line_identity, int* code);
// Records a non-zero DHCP server address as the provisioning server's.
void prov_DhcpServerAddress(uint32_t address);
}
// The address recorded last (0 for none).
uint32_t prov_ServerAddress();
