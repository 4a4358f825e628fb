// The message-box, list and menu task operations: box selection and
// moves, deletion and delete-all, the icon and long lists, the menus built
// into the display list, the remembered list positions, the detail,
// notification and memory-status screens.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"

uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Write_Options = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_MSGBOX_Options = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address_Options = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Add_Voice_File = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_File = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_MMSSound_Options = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_Options = 0;
MmsProfileList gs_CurrentProList;
char ga_ProfileName[kMmsServerProfiles][kMmsProfileNameBytes];

void mms3_25MsgBoxStart() { upv2_1SpvTrace(kMmsTraceId, "mms3_25MsgBoxStart()"); }

uint8_t mms0_ToggleDeleteAll(uint8_t selection, uint8_t row) {
  constexpr uint8_t kAll = 0x01, kEvery = 0x1F, kBoxes = 0x1E;
  if (row > 4) return selection;
  const auto bit = static_cast<uint8_t>(1u << row);
  if ((selection & bit) != 0) {
    if (row == 0) return 0;
    return static_cast<uint8_t>(selection & ~(bit | kAll));
  }
  if (row == 0) return kEvery;
  selection = static_cast<uint8_t>(selection | bit);
  if ((selection & kBoxes) == kBoxes) selection = kEvery;
  return selection;
}

uint16_t mms0_FetchAndSortBox() {
  if (gv_MmsMsgBoxLocation == kMmsBoxNone) return 0;
  mms2_23MapiMmsctrMMListMessagesByParamReq(1, gv_MmsMsgBoxLocation);
  const MessageHeaderList* l = gs_MmsContext.p_MsgBoxHeaderList;
  if (l == nullptr) upv2_1SpvTrace(kMmsTraceId, ">>> Message Header List is NULL.");
  gv_SortingMessageHeaderNumber = l != nullptr ? static_cast<uint16_t>(l->count) : 0;
  if (gv_SortingMessageHeaderNumber != 0) mms3_15SortingMessageHeaderList(gv_MmsMsgBoxLocation);
  return gv_SortingMessageHeaderNumber;
}

const char* mms0_ServerProfileName(uint8_t index) {
  static thread_local char name[kMmsProfileNameBytes + 8];
  const char* stored = wap1_0ReadEeprom(TPW_PROFILE_NAME, static_cast<uint8_t>(eep::kWapMmsProfileFirst + index));
  if (stored != nullptr && stored[0] != 0 && std::strlen(stored) < kMmsProfileNameBytes)
    std::snprintf(name, sizeof name, "%s", stored);
  else
    std::snprintf(name, sizeof name, "%s %d", mms1_Text(1724), index + 1);
  return name;
}

namespace {

constexpr uint8_t kMenuIconSet = 46, kMenuIconClear = 47;
constexpr uint8_t kDetailRowsShown = 5;
constexpr uint8_t kMemoryLastPage = 4;
constexpr LkListRect kLongListWindow{0, 20, 128, 90};

uint16_t Att3(const MccRecord* r) { return r->v_attrib3; }
uint16_t Att4(const MccRecord* r) { return r->v_attrib4; }

// The header on the message-box list's current row, null when none.
MessageHeader* RowHeader() {
  const uint16_t at = gp_MmsMsgBoxList->v_CurIndex;
  if (gp_SortingMessageHeaderList == nullptr || at >= gv_SortingMessageHeaderNumber) return nullptr;
  return gp_SortingMessageHeaderList[at];
}

void ReadSoundFolder() {
  const int result = mmscommon0_32TFSReadDir(gv_ApplicationIdSound, 1);
  upv2_1SpvTrace(kMmsTraceId, "mmscommon0_32TFSReadDir(%d) = %d", gv_ApplicationIdSound, result);
}

// Long list `kind` of `count` entries in the list window, at the kind's
// remembered entry.
void PutLongList(uint8_t kind, uint16_t count) {
  uint16_t* current = nullptr;
  uint16_t* first = nullptr;
  lk_GetLongListVars(kind, &current, &first);
  lk_SetLongListExtInfo(&DspLongList, kLongListWindow, 0, 1);
  lk_PutLongList(&DspLongList, kind, nullptr, count, current != nullptr ? *current : 0,
                 first != nullptr ? *first : 0);
}
void ShowLongList(uint8_t kind, uint16_t count) {
  PutLongList(kind, count);
  lk_LayoutLongList(&DspLongList);
  DspLongList.redraw_rows = DspLongList.redraw_value_box = DspLongList.redraw_scrollbar = DspLongList.redraw_frame = 1;
  lk_DrawLongList(&DspLongList);
}

// ---- Boxes, moves and deletion ----

void MmBackup(const MccRecord* r) { mms3_208HandleMmBackup(static_cast<uint8_t>(Att3(r))); }

void DeleteAllSelection(const MccRecord* r) {
  if (Att3(r) == 0) {
    gv_MessageDeleteAll = 0;
  } else if (Att3(r) == 1) {
    const auto row = static_cast<uint8_t>(GetSelectedIndex());
    gv_MessageDeleteAll = mms0_ToggleDeleteAll(gv_MessageDeleteAll, row);
    upv2_1SpvTrace(kMmsTraceId, "gv_MessageDeleteAll = 0x%x (row %d)", gv_MessageDeleteAll, row);
  }
}

void DeleteAllIcon(const MccRecord* r) {
  const uint16_t row = Att3(r);
  if (row >= kLkMenuIndexImageSize || row > 7) return;
  gs_lk_Menu.ga_MenuIndexImage[row] =
      static_cast<char>((gv_MessageDeleteAll >> row & 1) != 0 ? kMenuIconSet : kMenuIconClear);
}

void RunDeleteAll(const MccRecord*) {
  if (gv_MessageDeleteAll != 0) mms3_83CheckMessageDeleteAll();
}

void WriteVariable(const MccRecord* r) { lk3_7WriteVariable(Att3(r)); }
void BoxStart(const MccRecord*) { mms3_25MsgBoxStart(); }
void BoxStop(const MccRecord*) { mms3_26MsgBoxStop(); }
void SetBox(const MccRecord* r) { gv_MmsMsgBoxLocation = static_cast<uint8_t>(Att3(r)); }

void RowMessageId(const MccRecord*) {
  const MessageHeader* h = RowHeader();
  gs_MmsContext.s_MMIEventHandle.v_MessageId = static_cast<uint32_t>(h != nullptr ? h->id : kMmsFreeId);
}

void RowHeaderSelected(const MccRecord*) { gs_MmsContext.p_MM_SelectedMessageHeader = RowHeader(); }

void RefreshBoxes(const MccRecord*) {
  mms3_11ProcessMessageHeaderList(3, kMmsBoxInbox);
  mms3_95ControlIcon();
  for (uint32_t box : {kMmsBoxInbox, kMmsBoxOutbox, kMmsBoxDraft, kMmsBoxMyFolder})
    mms3_11ProcessMessageHeaderList(2, box);
}

void MoveMessage(const MccRecord* r) {
  uint32_t folder = 0;
  switch (Att3(r)) {
    case kMmsBoxOutbox: folder = 2; break;
    case kMmsBoxDraft: folder = 3; break;
    case kMmsBoxMyFolder: folder = 4; break;
    default: return;
  }
  mms3_24ChangeFieldOfMessage(1, folder);
}

void DeleteMessage(const MccRecord* r) {
  gs_MmsContext.v_EditorMode = Att3(r);
  mms2_24MapiMmsctrMMDeleteMessageReq();
}

void ChangeField(const MccRecord* r) {
  constexpr uint16_t kReadReport = 8;
  const auto value = static_cast<uint8_t>(Att4(r));
  mms3_24ChangeFieldOfMessage(static_cast<uint8_t>(Att3(r)), value);
  if (Att3(r) != kReadReport) return;
  if (MessageHeader* s = gs_MmsContext.p_MM_SelectedMessageHeader; s != nullptr) s->part.mms.readReport = value;
  if (MessageHeader* h = RowHeader(); h != nullptr) h->part.mms.readReport = value;
  MmsHeaderField& f = gs_MmsContext.s_HeaderField;
  f.v_FieldType = kReadReport;
  f.v_Argument = Att4(r);
  mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(nullptr);
}

// ---- Lists ----

void OpenSelectedMessage() {
  MmsContext& c = gs_MmsContext;
  // The pane may look the subject up, which takes the handle's message id.
  const uint32_t id = c.s_MMIEventHandle.v_MessageId;
  mms1_36MsgBoxPreviewIconListMenuInitialize(gp_MmsMsgBoxList);
  mms1_26IconListMenuView(gp_MmsMsgBoxList, 7, 0);
  c.s_MMIEventHandle.v_MessageId = id;
  c.v_EditorMode = kMmsModePreview;
  c.s_MMIEventHandle.param[0] = c.s_MMIEventHandle.v_MessageId;
  upv2_1SpvTrace(kMmsTraceId, "Preview Message Id : 0x%x", c.s_MMIEventHandle.v_MessageId);
  MessageHeader* row = RowHeader();
  MessageHeader* selected = c.p_MM_SelectedMessageHeader;
  const MessageHeader* h = selected != nullptr ? selected : row;
  const bool read = h != nullptr && h->read != 0;
  if (read || static_cast<int32_t>(c.s_MMIEventHandle.v_MessageId) == kMmsFreeId) {
    mms2_18MapiMmsctrEVPlayMessageReq();
    return;
  }
  // The play follows when the store confirms the change (editor mode 2).
  if (selected != nullptr) selected->read = 1;
  if (row != nullptr) row->read = 1;
  mms3_24ChangeFieldOfMessage(0, 1);
}

void PictureList(uint16_t step) {
  MmsIconList* list = gp_MmsPictureList;
  const MmsSlide* s = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  const uint16_t start =
      s != nullptr && s->picturePresent != 0 && s->pictureFolder == gv_ApplicationIdImage ? s->pictureIndex : 0;
  switch (step) {
    case 0: mms1_24IconListMenuInit(list, 0, gv_MmsPictureMaxData, 2, 1, 1, 0, 1, start); break;
    case 2:
      mms1_24IconListMenuInit(list, 0, gv_MmsPictureMaxData, 2, 1, 1, 1, 1, start);
      lk_SetCurLongList(LK_LONG_MMS_PICTURES, start);
      break;
    case 3: mms1_25IconListMenuSetData(list, 0); break;
    case 4: mms1_25IconListMenuSetData(list, 1); break;
    case 5:
      mms1_31PictureIconListMenuInitialize(list);
      mms1_26IconListMenuView(list, 0, 1);
      break;
    case 6:
      mms1_32PicturePreviewIconListMenuInitialize(list);
      mms1_26IconListMenuView(list, 0, 1);
      break;
    case kMmsMoveUp: mms1_22IconListMenuScrollUp(list); break;
    case kMmsMoveDown: mms1_23IconListMenuScrollDown(list); break;
    default: break;
  }
}

void MessageBoxList(uint16_t step) {
  MmsIconList* list = gp_MmsMsgBoxList;
  MmsDetailScreen* d = gp_MmsDetailScreen;
  switch (step) {
    case 0: mms1_24IconListMenuInit(list, 0, gv_SortingMessageHeaderNumber, 2, 1, 1, 1, 1, 0); break;
    case 3: mms1_25IconListMenuSetData(list, 2); break;
    case 4: mms1_25IconListMenuSetData(list, 3); break;
    case 5:
      mms1_35MsgBoxIconListMenuInitialize(list);
      mms1_26IconListMenuView(list, 7, 0);
      break;
    case 6: OpenSelectedMessage(); break;
    case 7:
      gs_MmsContext.v_EditorMode = kMmsModeIdle;
      mms2_9MapiMmsctrDalPostMsg(ETSN_Exit, 0, 0, 0);
      gv_MmsMsgStatus = static_cast<uint8_t>(gv_MmsMsgStatus & ~kMmsMsgStatusPlayed);
      break;
    case kMmsMoveUp: mms1_22IconListMenuScrollUp(list); break;
    case kMmsMoveDown: mms1_23IconListMenuScrollDown(list); break;
    case 10: {
      if (gv_MmsMsgBoxLocation != kMmsBoxInbox) break;
      MessageHeader* h = gs_MmsContext.p_MM_SelectedMessageHeader;
      if (h == nullptr) h = RowHeader();
      if (h != nullptr && h->read == 0) {
        h->read = 1;
        mms3_24ChangeFieldOfMessage(0, 1);
      }
      mms1_7InitMsgNotification(d);
      break;
    }
    case 11: mms1_8DisplayMsgNotification(d); break;
    case 12:
      if (d->firstShown > 0) --d->firstShown;
      break;
    case 13:
      if (d->lineCount > d->firstShown + kDetailRowsShown) ++d->firstShown;
      break;
    default: break;
  }
}

void Lists(const MccRecord* r) {
  const uint16_t step = Att4(r);
  switch (Att3(r)) {
    case 0: PictureList(step); break;
    case 1:
      if (step == 0) {
        ReadSoundFolder();
        lk_SetCurLongList(LK_LONG_MMS_VOICE, 0);
      } else if (step == 5) {
        ShowLongList(LK_LONG_MMS_VOICE, gv_NbMMSVoice);
      }
      break;
    case 2:
      if (step == 0) {
        ReadSoundFolder();
        // The list shows as many rows as the folder holds now.
        gv_NbMMSMelody = mmscommon0_42TFSGetNumOfFiles(kTfsDirMmsSound);
      } else if (step == 5) {
        lk_SetCurLongList(LK_LONG_MMS_MELODIES, 0);
        ShowLongList(LK_LONG_MMS_MELODIES, gv_NbMMSMelody);
      }
      break;
    case 3:
      if (step == 0) ReadSoundFolder();
      break;
    case 4:
    case 6:
      if (step == 0) {
        mms3_102gv_ApplicationId_Sound(Att3(r) == 4 ? 1 : 2);
        ReadSoundFolder();
      }
      break;
    case 5:
      if (step == 0) {
        ReadSoundFolder();
        lk_SetCurLongList(LK_LONG_VOICE_CLIPS, 0);
      } else if (step == 1) {
        lk_SetCurLongList(LK_LONG_VOICE_CLIPS, Mbox_GetVoiceNameIndex(ga_MboxChangeName));
        ShowLongList(LK_LONG_VOICE_CLIPS, gv_NbMMSVoice);
      } else if (step == 5) {
        ShowLongList(LK_LONG_VOICE_CLIPS, gv_NbMMSVoice);
      }
      break;
    case 7: MessageBoxList(step); break;
    default: break;
  }
}

// ---- Menus ----

void Rows(uint8_t type, const uint16_t* texts, uint8_t count) {
  CreateList(&DspList, type, count, 0);
  for (uint8_t i = 0; i < count; ++i) AddList(&DspList, i, 2, mms1_Text(texts[i]), 0);
}

void ComposeOptions(uint8_t type) {
  constexpr uint8_t kRows = 9;
  CreateList(&DspList, type, kRows, 0);
  const MmsEditPage* p = gp_MmsEditPage;
  const MmsSlide* s = p != nullptr ? p->slide : nullptr;
  char duration[48];
  const uint8_t seconds = s != nullptr ? s->v_Timing : 0;
  if (seconds == 0)
    std::snprintf(duration, sizeof duration, "%s", mms1_Text(1893));
  else
    std::snprintf(duration, sizeof duration, "%d %s", seconds, mms1_Text(1894));
  char field[96];
  std::snprintf(field, sizeof field, "%s %s", mms1_Text(1874),
                mms1_Text(static_cast<uint16_t>(1858 + (p != nullptr ? p->currentField : 0))));
  const uint8_t* send = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING);
  const char* report = mms1_Text(static_cast<uint16_t>(2040 + (send != nullptr ? send[3] : 0)));
  const uint16_t texts[kRows] = {1875, 1876, 1879, 1877, 1878, 0, 1880, 1881, 1882};
  for (uint8_t i = 0; i < kRows; ++i) AddList(&DspList, i, 2, i == 5 ? field : mms1_Text(texts[i]), 0);
  AddList(&DspList, 3, 3, duration, 0);
  AddList(&DspList, 8, 3, report, 0);
}

void Recipients(uint8_t type) {
  CreateList(&DspList, type, kMmsRecipients, 0);
  for (uint8_t i = 0; i < kMmsRecipients; ++i) {
    const MmsRecipient& e = gs_Recipients.entry[i];
    AddList(&DspList, i, 2, e.used != 0 ? e.address : mms1_Text(1923), 0);
  }
}

void ProfileRadioList() {
  if (gs_CurrentProList.items != nullptr) {
    RtkReleaseMemory(const_cast<LkMenuListItem*>(gs_CurrentProList.items));
    gs_CurrentProList.items = nullptr;
  }
  auto* items = static_cast<LkMenuListItem*>(RtkGetMemory(kMmsServerProfiles * sizeof(LkMenuListItem)));
  if (items == nullptr) return;
  for (uint8_t n = 0; n < kMmsServerProfiles; ++n) {
    mms1_Copy(ga_ProfileName[n], sizeof ga_ProfileName[n], mms0_ServerProfileName(n));
    items[n] = LkMenuListItem{0, ga_ProfileName[n]};
  }
  gs_CurrentProList.count = kMmsServerProfiles;
  gs_CurrentProList.items = items;
  gs_CurrentProList.v_SelectedItem = gs_MMSServerProfile_Index;
  lk3_9WritePointer(&gs_CurrentProList);
}

void ProfileRows(uint8_t type) {
  CreateList(&DspList, type, kMmsServerProfiles, 0);
  for (uint8_t n = 0; n < kMmsServerProfiles; ++n) {
    const char* name = mms0_ServerProfileName(n);
    upv2_1SpvTrace(kMmsTraceId, "MMS_SERVER_NAME_LIST[%d] = %s", n, name);
    AddList(&DspList, n, 2, name, 0);
  }
}

void MessageOptions(uint8_t type) {
  static constexpr uint16_t kInbox[] = {1993, 1986, 1987, 1988, 1994, 1989, 1990, 1991, 2021};
  static constexpr uint16_t kOutbox[] = {1993, 1986, 1876, 1991, 2021};
  static constexpr uint16_t kDraft[] = {1876, 1986, 1993, 1991};
  static constexpr uint16_t kMyFolder[] = {1993, 1986, 1876, 1989, 1990, 1991};
  switch (gv_MmsMsgBoxLocation) {
    case kMmsBoxInbox: Rows(type, kInbox, 9); break;
    case kMmsBoxOutbox: Rows(type, kOutbox, 5); break;
    case kMmsBoxDraft: Rows(type, kDraft, 4); break;
    case kMmsBoxMyFolder: Rows(type, kMyFolder, 6); break;
    default: break;
  }
}

void CutMediaRows(uint8_t type) {
  const bool pictures = gv_MmsMediaType == 1;
  const MmsCutGroup& g = pictures ? gs_CutMedia.picture : gs_CutMedia.sound;
  char title[48];
  std::snprintf(title, sizeof title, "%s", mms1_Text(pictures ? 1852 : 1853));
  CopyMenuTextTitle(title, gs_lk_Menu.CurrentMenu);
  const uint8_t count = g.count < kMmsCutEntries ? g.count : kMmsCutEntries;
  CreateList(&DspList, type, count, 0);
  for (uint8_t i = 0; i < count; ++i) AddList(&DspList, i, 2, g.name[i], 0);
}

void CutAddressRows(uint8_t type) {
  const MmsCutAddress& a = gs_CutAddress;
  const uint8_t numbers = a.numberCount < kMmsCutEntries ? a.numberCount : kMmsCutEntries;
  const uint8_t emails = a.emailCount < kMmsCutEntries ? a.emailCount : kMmsCutEntries;
  const uint8_t webs = a.webCount < kMmsCutEntries ? a.webCount : kMmsCutEntries;
  CreateList(&DspList, type, static_cast<uint8_t>(numbers + emails + webs), 0);
  uint16_t row = 0;
  for (uint8_t i = 0; i < numbers; ++i) AddList(&DspList, row++, 2, a.number[i], 0);
  for (uint8_t i = 0; i < emails; ++i) AddList(&DspList, row++, 2, a.email[i], 0);
  for (uint8_t i = 0; i < webs; ++i) AddList(&DspList, row++, 2, a.web[i], 0);
}

void CutAddressOptions(uint8_t type) {
  static constexpr uint16_t kNumber[] = {2004, 2002};
  static constexpr uint16_t kEmail[] = {2004, 2005};
  static constexpr uint16_t kWeb[] = {2006};
  switch (gv_MmsCutAddressLocation) {
    case 0: Rows(type, kNumber, 2); break;
    case 1: Rows(type, kEmail, 2); break;
    case 2: Rows(type, kWeb, 1); break;
    default: break;
  }
}

void Menus(const MccRecord* r) {
  const auto type = static_cast<uint8_t>(Att4(r));
  static constexpr uint16_t kOne[] = {1954};
  static constexpr uint16_t kMenu10[] = {1946, 1947, 1964, 1944};
  static constexpr uint16_t kMenu11Browsing[] = {2601, 2602, 2604};
  static constexpr uint16_t kMenu11[] = {2600, 2601, 2602, 2604};
  static constexpr uint16_t kMenu12[] = {1961, 1962, 1964};
  static constexpr uint16_t kMenu19[] = {2600, 2601, 2602, 2603, 2604};
  static constexpr uint16_t kMenu20[] = {2601, 2602, 2603, 2604};
  switch (Att3(r)) {
    case 0: ComposeOptions(type); break;
    case 1: Rows(type, kOne, 1); break;
    case 2: PutLongList(LK_LONG_MMS_PICTURES, gp_MmsPictureList->v_ItemCount); break;
    case 3: Recipients(type); break;
    case 4: ProfileRadioList(); break;
    case 5: ProfileRows(type); break;
    case 6: MessageOptions(type); break;
    case 7: CutMediaRows(type); break;
    case 8: CutAddressRows(type); break;
    case 9: CutAddressOptions(type); break;
    case 10: Rows(type, kMenu10, 4); break;
    case 11:
      if (gv_BrowserActivated != 0) Rows(type, kMenu11Browsing, 3);
      else Rows(type, kMenu11, 4);
      break;
    case 12: Rows(type, kMenu12, 3); break;
    case 19: Rows(type, kMenu19, 5); break;
    case 20: Rows(type, kMenu20, 4); break;
    default: break;
  }
}

// ---- Remembered positions ----

void RememberRow(uint16_t& at, bool remember) {
  if (remember) at = DspList.current;
  else SetCurList(at);
}

void RememberLongList(uint8_t kind, uint16_t& at, bool remember) {
  if (remember) at = lk_GetCurLongList();
  else lk_SetCurLongList(kind, at);
}

void CopySelectedSoundName() {
  mms1_Copy(gv_MMSSoundFileName, kMmsSoundFileNameSize, lk_GetLongListItemText(DspLongList, lk_GetCurLongList()));
}

void Positions(const MccRecord* r) {
  if (Att4(r) != 1 && Att4(r) != 2) return;
  const bool remember = Att4(r) == 1;
  const uint16_t row = DspList.current;
  switch (Att3(r)) {
    case 0: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Write_Options, remember); break;
    case 1: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, remember); break;
    case 6: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_MSGBOX_Options, remember); break;
    case 9: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address_Options, remember); break;
    case 19: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_MMSSound_Options, remember); break;
    case 21: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_Options, remember); break;
    case 2:
      if (remember) {
        gp_MmsPictureList->v_CurIndex = lk_GetCurLongList();
        gp_MmsPictureList->v_PageChange = 0;
      } else {
        lk_SetCurLongList(LK_LONG_MMS_PICTURES, gp_MmsPictureList->v_CurIndex);
      }
      break;
    case 3:
      if (remember) gs_Recipients.current = static_cast<uint8_t>(row < kMmsRecipients ? row : 0);
      else SetCurList(gs_Recipients.current);
      break;
    case 7:
      RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, remember);
      if (remember) gs_CutMedia.selected = static_cast<uint8_t>(row);
      break;
    case 8:
      if (remember) {
        gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address = row;
        const MmsCutAddress& a = gs_CutAddress;
        if (row < a.numberCount) {
          gv_MmsCutAddressLocation = 0;
          gs_CutAddress.selected = static_cast<uint8_t>(row);
        } else if (row < a.numberCount + a.emailCount) {
          gv_MmsCutAddressLocation = 1;
          gs_CutAddress.selected = static_cast<uint8_t>(row - a.numberCount);
        } else {
          gv_MmsCutAddressLocation = 2;
          gs_CutAddress.selected = static_cast<uint8_t>(row - a.numberCount - a.emailCount);
        }
      } else {
        SetCurList(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address);
      }
      break;
    case 12:
      RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, remember);
      if (remember) mms3_102gv_ApplicationId_Sound(row <= 1 ? 0 : row == 2 ? 1 : 2);
      break;
    case 14:
      RememberLongList(LK_LONG_MMS_VOICE, gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Add_Voice_File, remember);
      if (remember) CopySelectedSoundName();
      break;
    case 15: RememberLongList(LK_LONG_VOICE_CLIPS, gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_File, remember); break;
    case 16: RememberLongList(LK_LONG_MMS_MELODIES, gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, remember); break;
    case 17: RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, remember); break;
    case 18:
      RememberRow(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, remember);
      if (remember && DspList.items != nullptr && row < DspList.count && DspList.items[row].text1 != nullptr)
        mms1_Copy(gv_MMSSoundFileName, kMmsSoundFileNameSize, DspList.items[row].text1);
      break;
    default: break;
  }
}

// ---- Screens ----

void Detail(const MccRecord* r) {
  MmsDetailScreen* d = gp_MmsDetailScreen;
  switch (Att3(r)) {
    case 0: mms1_3InitMultimediaDetail(d); break;
    case 5: mms1_4DisplayMultimediaDetail(d); break;
    case 8:
      if (d->firstShown > 0) --d->firstShown;
      break;
    case 9:
      if (d->lineCount > d->firstShown + kDetailRowsShown) ++d->firstShown;
      break;
    default: break;
  }
}

void Memory(const MccRecord* r) {
  MmsMemoryStatusScreen& m = gs_MmsMemoryStatusScreen;
  const uint16_t a = Att4(r);
  switch (Att3(r)) {
    case 0: mms3_64MmsMemoryFull(); break;
    case 1: gv_MmsMemoryReturn = static_cast<uint8_t>(a); break;
    case 2:
      mms3_72GetMemoryStatus();
      upv2_1SpvTrace(kMmsTraceId, "MMS memory: free %u, used %u", static_cast<unsigned>(m.freeSpace),
                     static_cast<unsigned>(m.totalUsed));
      break;
    case 3:
      m = MmsMemoryStatusScreen{};
      m.lastPage = kMemoryLastPage;
      gv_MmsMemoryStatusReturn = static_cast<uint8_t>(a);
      m.page = static_cast<uint8_t>(a <= kMemoryLastPage ? a : 0);
      break;
    case 4:
      if (a == 0) mms1_2DisplayMsgMemoryStatus();
      else if (a == 1) m.page = m.page == 0 ? kMemoryLastPage : static_cast<uint8_t>(m.page - 1);
      else if (a == 2) m.page = m.page >= kMemoryLastPage ? 0 : static_cast<uint8_t>(m.page + 1);
      break;
    default: break;
  }
}

void MediaScreen(const MccRecord*) { mms1_9MediaScreen(); }

void StopAnimation(const MccRecord*) {
  gv_MmsMsgStatus = static_cast<uint8_t>(gv_MmsMsgStatus & ~kMmsMsgStatusAnimated);
  mms1_47StopAnimatedGif();
}

void FirstUnread(const MccRecord*) { mms3_11ProcessMessageHeaderList(0, kMmsBoxInbox); }

void EmptyBoxText(const MccRecord* r) {
  if (Att3(r) != 0) return;
  uint16_t id = 0;
  switch (gv_MmsMsgBoxLocation) {
    case kMmsBoxInbox: id = 1970; break;
    case kMmsBoxOutbox: id = 1971; break;
    case kMmsBoxDraft: id = 1972; break;
    case kMmsBoxMyFolder: id = 1973; break;
    default: break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s", id != 0 ? mms1_Text(id) : "");
  lk3_0InitEditBuffer();
  lk3_1SetEditBufferPosition(1);
  lk3_2WriteEditBuffer(text);
  lk3_1SetEditBufferPosition(2);
  lk3_2WriteEditBuffer("");
}

void FetchAndSort(const MccRecord*) { mms0_FetchAndSortBox(); }
void SelectAllBoxes(const MccRecord*) { gv_MessageDeleteAll = static_cast<uint8_t>(gv_MessageDeleteAll | 0x1F); }
void ClearDeleteAll(const MccRecord*) { gv_MessageDeleteAll = 0; }

void FreeSpaceText(const MccRecord*) {
  char text[96];
  std::snprintf(text, sizeof text, "%s:\n %dKB %s", mms1_Text(1250), static_cast<int>(gv_MmsAvailableSpace / 1024),
                mms1_Text(2059));
  lk3_2WriteEditBuffer(text);
}

void NotAllowedText(const MccRecord*) {
  char text[64];
  std::snprintf(text, sizeof text, "%s\n*, ?", mms1_Text(239));
  lk3_2WriteEditBuffer(text);
}

}  // namespace

const MmsTaskRow kMmsBoxTaskRows[] = {
    {25, &MmBackup},       {26, &DeleteAllSelection}, {27, &DeleteAllIcon},   {28, &RunDeleteAll},
    {29, &WriteVariable},  {30, &BoxStart},           {31, &BoxStop},         {32, &SetBox},
    {33, &RowMessageId},   {34, &RowHeaderSelected},  {35, &RefreshBoxes},    {36, &MoveMessage},
    {37, &DeleteMessage},  {38, &ChangeField},        {39, &Lists},           {44, &Menus},
    {45, &Positions},      {46, &Detail},             {49, &Memory},          {58, &MediaScreen},
    {59, &StopAnimation},  {62, &FirstUnread},        {87, &EmptyBoxText},    {120, &FetchAndSort},
    {121, &SelectAllBoxes}, {122, &ClearDeleteAll},   {126, &FreeSpaceText},  {127, &NotAllowedText},
};
const size_t kMmsBoxTaskRowCount = sizeof kMmsBoxTaskRows / sizeof kMmsBoxTaskRows[0];
