// The server and network parameters by number (server parameter index 0
// to 24) and the table of test telephone numbers with their addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/hfd/hfd_store.h"

namespace set1 {

inline constexpr BlockName kOwnNumberBlock = eep::block::HEE_OWNNUMBER1;
inline constexpr BlockName kMccBlock = eep::block::HEE_SETTINGS_MCC;
inline constexpr BlockName kMncBlock = eep::block::HEE_SETTINGS_MNC;
inline constexpr BlockName kServiceDomainBlock = eep::block::HEE_SETTINGS_SERVICE_DOMAIN;
inline constexpr BlockName kSipProxyBlock = eep::block::HEE_SETTINGS_SIP_PROXY;
inline constexpr BlockName kSipMyPortBlock = eep::block::HEE_SETTINGS_SIP_MY_PORT;
inline constexpr BlockName kSipAuthBlock = eep::block::HEE_SETTINGS_SIP_AUTH;
inline constexpr BlockName kSipKeyBlock = eep::block::HEE_SIP_STACK_SIP_KEY;
inline constexpr BlockName kEtcInfoBlock = eep::block::HEE_SIP_ETC_INFO;
inline constexpr BlockName kTestIndexBlock = eep::block::HEE_SETTINGS_TEST_INDEX;
inline constexpr BlockName kDhcpBlock = eep::block::HEE_NETWORK_DHCP;

inline constexpr uint8_t kServerParamOwnNumber = 13;
inline constexpr uint8_t kServerParamDhcp = 18;
inline constexpr size_t kOwnNumberField = 42;  // the text and its terminator

inline constexpr int kTestPhoneEntries = 20;
inline constexpr size_t kTestPhoneEntrySize = 40;
inline constexpr size_t kTestPhoneNumberSize = 16;
inline constexpr size_t kTestPhoneAddressSize = 24;

}  // namespace set1

extern "C" {

// 1 for indexes 0 to 13 and 18 to 24 (text or *value filled), else 0.
// A text index fills the field's whole width into `text`.
int set1_ReadServerParam(uint8_t index, char* text, uint32_t* value);
// Stores the value of index 0 to 13 or 18 to 21 and saves its block; a
// text index copies the field's whole width from `text`.
int set1_WriteServerParam(uint8_t index, const char* text, uint32_t value);

// Entries 0 to 19; another entry clears the buffer or stores nothing.
void set_read_testphone_num(uint8_t entry, char* buffer);
void set_read_testphone_ip(uint8_t entry, char* buffer);
void set_write_testphone_num(int entry, const char* text);
void set_write_testphone_ip(int entry, const char* text);

}  // extern "C"
