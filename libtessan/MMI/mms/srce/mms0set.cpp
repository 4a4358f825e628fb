// The MMS settings and server-profile task operations: the one-byte MMS
// settings, the current server profile and the connection items of its
// WAP profile, as rows of the module's task table.
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"

// Moves MMS settings between the screens and permanent storage. A screen first sets the location
// below, and a later settings access uses it to decide which setting the highlighted list row is
// stored to or loaded from. Text items travel through the edit buffer instead, and land in the WAP
// profile chosen by gs_MMSServerProfile_Index, so changing that index redirects the later item
// reads and writes. Handlers that store connection items raise gv_MMS_NetChanged. The
// delivery-report setting also keeps an original value in memory, so a choice made for one message
// can be undone.
uint8_t gv_MmsSettingLocation = 0;

namespace {

constexpr uint16_t kTextProfile = 1724;
constexpr uint8_t kProfileMenuLevel = 6;
constexpr uint8_t kDeliveryReportByte = 3;
constexpr char kNoAddress[] = "0.0.0.0";

// The MMS profiles sit in a run inside the WAP profiles, so the MMS index is an offset from the
// first of them: index 2 is the third profile of the run.
uint8_t ProfileIndex() { return static_cast<uint8_t>(eep::kWapMmsProfileFirst + gs_MMSServerProfile_Index); }

const char* ReadItem(uint8_t item) {
  const char* v = wap1_0ReadEeprom(item, ProfileIndex());
  // A missing item reads as empty text, so callers need no null test.
  return v != nullptr ? v : "";
}

void WriteItem(uint8_t item, const char* text) {
  wap1_1WriteEeprom(item, ProfileIndex(), reinterpret_cast<const uint8_t*>(text), 0);
}

void WriteByteItem(uint8_t item, uint8_t value) { wap1_1WriteEeprom(item, ProfileIndex(), &value, 0); }

const char* EditText() {
  const char* t = lk3_3ReadEditBuffer();
  // Never null, which lets callers test text[0] directly.
  return t != nullptr ? t : "";
}

// The highlighted row is itself the stored value, so the order of a settings list must match the
// values of its setting.
uint8_t Row() { return static_cast<uint8_t>(DspList.current); }

// Byte 3 of the send settings, saved with the rest of the block.
void SaveDeliveryReport(uint8_t value) {
  mms0_SaveBlockBytes(eep::block::HEE_MMS_SEND_SETTING, [value](uint8_t* b, uint16_t size) {
    // A block of three bytes or fewer has no such byte, so nothing is changed in it.
    if (size > kDeliveryReportByte) b[kDeliveryReportByte] = value;
  });
}

void SetLocation(const MccRecord* r) { gv_MmsSettingLocation = static_cast<uint8_t>(r->v_attrib3); }

// Acts on the location set earlier. Locations from kMmsEepFirst up to but not including the server
// profile are plain one-byte settings; the two profile locations follow their own branches, and
// any other location stores nothing.
void StoreSetting() {
  const uint8_t row = Row();
  const uint8_t at = gv_MmsSettingLocation;
  if (at >= kMmsEepFirst && at < MMS_EEP_SERVER_PROFILE) {
    mms4_1write_eeprom(at, &row);
    // Keeps the original value in step with the setting, so a later restore does not bring back an
    // older choice.
    if (at == MMS_EEP_DELIVERY_REPORT) gv_originalDeliveryReportValue = row;
  } else if (at == kMmsLocationProfileInUse) {
    // Changes the profile in use in memory only; the branch below also writes it to the settings.
    gs_MMSServerProfile_Index = row;
    upv2_1SpvTrace(kMmsTraceId, "gs_MMSServerProfile_Index <%d>", gs_MMSServerProfile_Index);
  } else if (at == kMmsLocationProfileStored) {
    gs_MMSServerProfile_Index = row;
    mms4_1write_eeprom(MMS_EEP_SERVER_PROFILE, &row);
    upv2_1SpvTrace(kMmsTraceId, "MMS_EEPROM_CURRENT_SERVER <%d>, gs_MMSServerProfile_Index<%d>", row,
                   gs_MMSServerProfile_Index);
  }
}

// The reverse of StoreSetting with the same branches: it moves the list highlight to the current
// value. An unknown location highlights the first row.
void ShowSetting() {
  const uint8_t at = gv_MmsSettingLocation;
  if (at >= kMmsEepFirst && at < MMS_EEP_SERVER_PROFILE) {
    const uint8_t v = *mms4_0read_eeprom(at);
    // Remembers the value before the user can change it for a single message.
    if (at == MMS_EEP_DELIVERY_REPORT) gv_originalDeliveryReportValue = v;
    SetCurList(v);
  } else if (at == kMmsLocationProfileInUse) {
    upv2_1SpvTrace(kMmsTraceId, "MMS_SETTINGS_NETWORK_SERVER_PROFILE= <%d>", gs_MMSServerProfile_Index);
    SetCurList(gs_MMSServerProfile_Index);
  } else if (at == kMmsLocationProfileStored) {
    const uint8_t v = *mms4_0read_eeprom(MMS_EEP_SERVER_PROFILE);
    // Loading the stored profile also makes it the one in use, so the item operations that follow
    // address it.
    gs_MMSServerProfile_Index = v;
    upv2_1SpvTrace(kMmsTraceId, "v_Current= <%d>", v);
    SetCurList(v);
  } else {
    SetCurList(0);
  }
}

void SettingsAccess(const MccRecord* r) {
  const uint16_t kind = r->v_attrib4;
  // Argument 0 works on the list row and the saved location, the other two on the edit buffer. A
  // request that is neither set nor get moves no value.
  switch (r->v_attrib3) {
    case 0:
      if (kind == MMS_STATUS_SET) StoreSetting();
      else if (kind == MMS_STATUS_GET) ShowSetting();
      break;
    case kMmsSettingsServerName:
      if (kind == MMS_STATUS_SET) WriteItem(TPW_PROFILE_NAME, EditText());
      else if (kind == MMS_STATUS_GET) lk3_2WriteEditBuffer(ReadItem(TPW_PROFILE_NAME));
      break;
    case kMmsSettingsServerUrl:
      if (kind == MMS_STATUS_SET) WriteItem(TPW_HOMEPAGE_URL, EditText());
      else if (kind == MMS_STATUS_GET) lk3_2WriteEditBuffer(ReadItem(TPW_HOMEPAGE_URL));
      if (kind == MMS_STATUS_SET || kind == MMS_STATUS_GET) gv_MMS_NetChanged = 1;
      break;
    default:
      break;
  }
}

void DataCallType(const MccRecord* r) {
  if (r->v_attrib3 == TPW_LINE_TYPE) {
    upv2_1SpvTrace(kMmsTraceId, "MMS_DATA_CALL_TYPE    [%d]", r->v_attrib4);
    // One byte is stored, so only the low byte of v_attrib4 counts.
    WriteByteItem(TPW_LINE_TYPE, static_cast<uint8_t>(r->v_attrib4));
  }
  gv_MMS_NetChanged = 1;
}

void ProfileTitle(const MccRecord*) { CopyMenuTextTitle(mms0_ProfileName(gs_MMSServerProfile_Index), kProfileMenuLevel); }

// The edit buffer into connection item att3.
void StoreItem(const MccRecord* r) {
  const uint16_t item = r->v_attrib3;
  const char* text = EditText();
  // Only the listed items can be written, so an unexpected number in the record never reaches the
  // profile.
  switch (item) {
    case TPW_ISP_PASSWORD:
    case TPW_GPRS_PASSWORD:
      // An empty entry keeps the stored password: it is never shown to edit.
      if (text[0] != 0) WriteItem(static_cast<uint8_t>(item), text);
      break;
    case TPW_ISP_NUMBER:
    case TPW_IP_PORT:
    case TPW_ISP_LOGIN:
    case TPW_APN:
    case TPW_GPRS_IP_PORT:
    case TPW_GPRS_LOGIN:
      WriteItem(static_cast<uint8_t>(item), text);
      break;
    case TPW_IP_ADDRESS:
    case TPW_GPRS_IP_ADDRESS:
      WriteItem(static_cast<uint8_t>(item), text[0] != 0 ? text : kNoAddress);
      break;
    default:
      break;
  }
  gv_MMS_NetChanged = 1;
}

// Connection item att3 into the edit buffer; the passwords stay out of it.
void ShowItem(const MccRecord* r) {
  // Cleared first, so an item with no case below, a password included, leaves an empty field and
  // not the text of the item shown before.
  lk3_2WriteEditBuffer("");
  const uint16_t item = r->v_attrib3;
  switch (item) {
    case TPW_ISP_NUMBER:
    case TPW_IP_ADDRESS:
    case TPW_IP_PORT:
    case TPW_ISP_LOGIN:
    case TPW_APN:
    case TPW_GPRS_IP_ADDRESS:
    case TPW_GPRS_IP_PORT:
    case TPW_GPRS_LOGIN:
    case TPW_PROFILE_NAME:
      lk3_2WriteEditBuffer(ReadItem(static_cast<uint8_t>(item)));
      break;
    default:
      break;
  }
}

void BearerSelected(const MccRecord* r) {
  // The global is set first because it is also the value written: the low byte of v_attrib4, into
  // the item named by v_attrib3.
  gv_MMSBearerSelected = static_cast<uint8_t>(r->v_attrib4);
  WriteByteItem(static_cast<uint8_t>(r->v_attrib3), gv_MMSBearerSelected);
  gv_MMS_NetChanged = 1;
}

void DeliveryReportForMessage(const MccRecord* r) {
  // Writes the block without touching gv_originalDeliveryReportValue, which is what lets the
  // restore below put the earlier choice back.
  if (r->v_attrib3 == 1) SaveDeliveryReport(Row());
}

void RestoreDeliveryReport(const MccRecord*) { SaveDeliveryReport(gv_originalDeliveryReportValue); }

}  // namespace

// Changes part of a block by copying it whole, letting the callback edit the copy and saving the
// copy. The callback gets the size and must stay within it. An unknown or empty block is left
// alone without any report to the caller, and the callback is then not run.
void mms0_SaveBlockBytes(uint16_t block, const std::function<void(uint8_t*, uint16_t)>& change) {
  // Held from the read to the save, so another holder of this lock cannot change the block in
  // between and have its change overwritten.
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(block);
  uint16_t offset = 0, size = 0;
  if (stored == nullptr || !eep::LocateBlock(block, &offset, &size) || size == 0) return;
  std::vector<uint8_t> bytes(stored, stored + size);
  change(bytes.data(), size);
  hfd2_31SaveBlockNameInRamImage(block, bytes.data());
}

// Gives the stored name, or a default numbered from 1 when there is none, so index 0 ends in "1".
// The buffer belongs to the calling thread and is reused by its next call, so copy the name to
// keep it. Names are cut to 47 bytes.
const char* mms0_ProfileName(uint8_t index) {
  static thread_local char name[48];
  const char* stored = wap1_0ReadEeprom(TPW_PROFILE_NAME, static_cast<uint8_t>(eep::kWapMmsProfileFirst + index));
  if (stored != nullptr && stored[0] != 0)
    std::snprintf(name, sizeof name, "%s", stored);
  else
    std::snprintf(name, sizeof name, "%s%d", mms1_Text(kTextProfile), index + 1);
  return name;
}

// Operation 60 must come before 61 with argument 0, since that access reads the location 60
// stored.
const MmsTaskRow kMmsSettingsTaskRows[] = {
    {60, &SetLocation},  {61, &SettingsAccess}, {89, &DataCallType},          {90, &ProfileTitle},
    {91, &StoreItem},    {92, &ShowItem},       {93, &BearerSelected},        {123, &DeliveryReportForMessage},
    {124, &RestoreDeliveryReport},
};
const size_t kMmsSettingsTaskRowCount = sizeof kMmsSettingsTaskRows / sizeof kMmsSettingsTaskRows[0];
