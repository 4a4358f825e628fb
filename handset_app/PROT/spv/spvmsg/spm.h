// The SMS supervisor SPM (process 17, task 9): its nine states, the start
// of the SIM's short-message files, the MMI's requests on messages and
// parameters, sending, reception with its routing, and the voice-mail
// indication. The links below are how SPM reaches the MMI SMS module, the
// WAP settings and the MMS engine, which sit above it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_spm_START[];
extern const RtkTransition s_spm_IDLE[];
extern const RtkTransition s_spm_UPDATE_VMWI[];
extern const RtkTransition s_spm_SIM_SMS[];
extern const RtkTransition s_spm_SIM_SMSP[];
extern const RtkTransition s_spm_SENDING[];
extern const RtkTransition s_spm_SENDING_RECEIVING[];
extern const RtkTransition s_spm_WAIT_APPLICATION[];
extern const RtkTransition s_spm_WAIT_DEPERSONALISATION[];

// What SPM uses of the modules above it; an entry left null keeps the one
// in use. The defaults: the module is ready with room in its store, the
// WAP push setting is "always", no service-centre text is configured for
// optional pushes, the MMS memory is never full, and the rest does nothing.
struct SpmLinks {
  // The MMI SMS module clears its message tables (first: the message file
  // had not been started before).
  void (*clear_tables)(uint8_t first) = nullptr;
  // 1 when the MMI SMS module takes received messages.
  uint8_t (*mmi_ready)() = nullptr;
  // 1 when its store has a free slot for a received message.
  uint8_t (*store_has_room)() = nullptr;
  // Its memory indicators follow the image's counters.
  void (*update_memory_indicators)() = nullptr;
  // Its handset-table entry `index` gets the destination text of a sent
  // message.
  void (*set_sent_destination)(uint16_t index, const char* text) = nullptr;
  // The first character of the WAP push setting: '1' never, '2' optional,
  // any other always.
  char (*wap_push_setting)() = nullptr;
  // The service-centre text trusted for optional pushes ("" none).
  const char* (*wap_trusted_centre)() = nullptr;
  // Clears the WAP control's flag that a push was passed to the browser.
  void (*clear_push_to_browser)() = nullptr;
  // 1 when the MMS memory is full.
  uint8_t (*mms_memory_full)() = nullptr;
};
void spm_InstallLinks(const SpmLinks& links);

// The result of the last upgrade notice, for the settings module and the
// MMI SMS module.
struct SpmUpgradeInfo {
  uint32_t package;  // 1 new version, 0 same version
  char host[65];
  uint32_t port;
  char directory[33];  // '/' and the directory
  char config_file[33];
  uint32_t protocol;  // 0 HTTP, 1 FTP
  char letter[2];     // "h" or "f"
};

extern "C" {

// Creates SPM's instance in s_spm_START; called once by task 9's start.
void spm0_0InitProcess(void);

// Sends CAPI_SMS_MEMORY_AVAIL_REQ when the memory-exceeded flag is set.
void spm_MemoryAvailIfExceeded(void);
// The memory-exceeded flag: 0 or 1.
uint8_t spm_IsMemoryCapacityExceeded(void);
// The message reference the next transmission takes is this plus one.
uint8_t spm_MessageReference(void);

// The finders of a pushed message's headers, within `available` bytes.
// header points at the user-data header's length octet: 1 when a port or
// concatenation element identifies the datagram. pdu is the WSP PDU
// (transaction id first): 1 with *value the byte after the header code
// `field` in a push's headers. Anything running past `available` or past
// its own length octet finds nothing.
int spm_FindWdpHeaders(const uint8_t* header, size_t available, uint8_t* header_length,
                       uint16_t* reference, uint8_t* total, uint8_t* segment);
int spm_FindWspHeaders(const uint8_t* pdu, size_t available, uint8_t* pdu_type, uint8_t field,
                       uint8_t* value);
// The same as the MMS engine calls them: bounded by their length octets.
int DeviceFindFieldValueInWDPHeaders(const uint8_t* header, uint8_t* header_length, uint16_t* reference,
                                     uint8_t* total, uint8_t* segment);
int DeviceFindFieldValueInWSPHeaders(const uint8_t* pdu, uint8_t* pdu_type, uint8_t field, uint8_t* value);
// ud: {user-data length, octets} of `available` bytes; 1 for an MMS
// notification or a later segment of a push.
int IsMsgForMMS(const uint8_t* ud, size_t available);

// Parses an upgrade notice (NUL-terminated) into *info against the running
// version; 0 when a new version is announced, -1 otherwise.
int smsXmldata(const char* text, const char* running_version, SpmUpgradeInfo* info);

}  // extern "C"

// The last upgrade notice parsed.
SpmUpgradeInfo spm_LastUpgrade();

// The registers, for tests and the console: current and saved action,
// the 2-bit start status of each file (bits 7-6 SMS status, 5-4 messages,
// 3-2 reports, 1-0 parameters) and of the indicator file.
struct SpmRegisters {
  uint8_t action;
  uint8_t saved_action;
  uint8_t init_status;
  uint8_t vmwi_status;
  uint8_t voice_indicator[2];
  uint8_t context_depth;  // request contexts that are not the empty one
};
SpmRegisters spm_Registers();
