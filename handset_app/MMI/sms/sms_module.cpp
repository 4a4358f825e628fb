/*
 * Serves the messaging screens as sets of numbered operations: v_attrib2 of a record picks the
 * operation, v_attrib3 and v_attrib4 are its operands. sms0_1bs sends requests to other processes,
 * sms0_2rp takes their confirms and errors under the same numbers, sms0_3ip takes indications,
 * sms0_4if answers yes-or-no tests and sms0_5task carries out actions. They share the state in
 * gs_sms, and pass texts to the screens through the one edit buffer. sms_BindModule registers
 * these entry points, and sms0_0init resets the state and starts the messaging engine.
 */
#include "handset_app/MMI/sms/sms_module.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/MMI/sms/sms_alert.h"
#include "handset_app/MMI/sms/sms_cburl.h"
#include "handset_app/MMI/sms/sms_mbox_if.h"
#include "handset_app/MMI/sms/sms_read.h"
#include "handset_app/MMI/sms/sms_records.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/MMI/sms/sms_mbox_view.h"
#include "handset_app/MMI/sms/sms_store.h"
#include "handset_app/MMI/sms/sms_streaming.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/MMI/sms/sms_view.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_wallpaper.h"
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_chooser.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_device.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_ems_objects.h"
#include "handset_app/MMI/sms/tsn/tsn_imelody.h"
#include "handset_app/MMI/sms/tsn/tsn_numbers.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/MMI/sms/tsn/tsn_viewer.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"

namespace sms {

// The one state that the operations hand on to each other, such as the list cursor, the packets
// being sent and the saves still unanswered. sms0_0init replaces it whole, so nothing in it
// outlives a new start.
ModuleState gs_sms{};

// During a call this answers box 0 whatever box was chosen, so the cursor, counts and list
// operations that go through it all turn to box 0 together. Reading gs_sms.current_box directly
// would miss that switch.
uint8_t Box() { return lk_IsInCall() != 0 ? 0 : gs_sms.current_box; }

namespace {

constexpr uint32_t kDefenceOperation = 0x8C030104;
constexpr RtkProcessAddress kMmi = RtkAddress(0, PID_MMI);
constexpr uint16_t kNotAvailableText = 1294;
// "Not available": a message no screen here shows.
constexpr uint16_t kNoViewText = 3196;
constexpr uint16_t kPhoneText = 3386;
constexpr uint16_t kSimText = 3387;

// Reached when an operation number or operand has no code here. It traces the entry point and the
// number and raises the defence; the caller then simply returns.
void Defect(const char* entry, unsigned op) {
  SMS_TRACE("MMI SMS> %s: no operation %u", entry, op);
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceOperation);
}

// Allocates a request of type T, which must begin with an RtkMessage. Only the bytes behind that
// header are zeroed, because the allocator's own header has to stay as it is. The result is null
// when there is no memory, and callers test for it before they fill any field.
template <class T>
T* NewRequest() {
  void* block = RtkGetMemory(sizeof(T));
  if (block == nullptr) return nullptr;
  std::memset(static_cast<uint8_t*>(block) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return static_cast<T*>(block);
}

// Gives callers no result: a refused send appears in the trace only, and they carry on with their
// own state changes.
void SendTo(uint8_t pid, RtkMessageId id, void* block) {
  if (Rtk05_2SendMsgToProcess(kMmi, RtkAddress(0, pid), id, block) != 0) {
    SMS_TRACE("RTK >Send Blocked:TX[0x%02x] RX[0x%02x] OP[0x%04x]\n", PID_MMI, pid, id);
  }
}

void Send(RtkMessageId id, void* block) { SendTo(PID_SPM, id, block); }

// The user kind the streaming audio path is opened and closed as.
constexpr uint8_t kStreamingUser = 3;

// Starts the edit buffer afresh before writing, so texts in other slots do not survive; WriteSlot
// is the one to use when they must. A null text is written as an empty one.
void ShowText(const char* text) {
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(text != nullptr ? text : "");
}

// The body of a messages screen in the list area, on white: each line of
// the text wrapped in turn from the top; what does not fit is not drawn.
constexpr int16_t kBodyX = 2, kBodyY = 22, kBodyWidth = 120, kBodyHeight = 86;
constexpr uint8_t kBodyFont = 4;
constexpr uint16_t kBodyBack = 0xFFFF;
// The bottom of the header band with a message's date and time.
constexpr int16_t kHeaderBottom = 40;
// Below a header band, the body starts at `below` and ends where it would.
void DrawBody(const char* text, int16_t below = 0) {
  // The top is held at 20 or lower on the screen. With a header band ending at 40, the white box
  // runs from 40 to 110, the text starts at y 42 and its height falls from 86 to 66, so the lower
  // edge of the text stays where it was.
  const int16_t top = below > 20 ? below : 20;
  FillBoxColorInvalid(0, top, 128, static_cast<int16_t>(110 - top), kBodyBack);
  fx_pos = kBodyX, fy_pos = static_cast<int16_t>(kBodyY + top - 20), f_width = kBodyWidth,
  f_height = static_cast<int16_t>(kBodyHeight - (top - 20)), f_font = kBodyFont;
  // Each line goes to the writer separately, cut at its newline. Nothing in the loop changes
  // f_height, so the stop for a full area depends on the writer moving the window globals down as
  // it draws.
  for (const char* line = text; line != nullptr && *line != '\0' && f_height > 0;) {
    const char* end = std::strchr(line, '\n');
    const size_t n = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
    if (n > 0) lk4_10WriteWindow(line, static_cast<uint16_t>(n), kLkWinWrap, 1, 0, 0);
    line = end != nullptr ? end + 1 : nullptr;
  }
}

// The edit buffer's text drawn as the body.
void ShowBody(const char* text) {
  // The body is drawn from the edit buffer and not from the argument, so the screen shows exactly
  // what a later reader of the buffer will get.
  ShowText(text);
  DrawBody(lk3_3ReadEditBuffer());
}

// The error's text by its id, cause group and cause.
void ShowError(RtkMessageId id, const uint8_t* data) {
  SMS_TRACE("MMI SMS> error 0x%04x group %u cause %u", id, data[0], data[1]);
  ShowText(lk_get_text(lk2_13ErrorText(id, data[0], data[1])));
}

// The payload behind the SmsAppiHeader, with no check of its length. The message must be of a kind
// that begins with that header and carries the bytes the caller reads.
const uint8_t* Data(RtkMessage* m) { return reinterpret_cast<const uint8_t*>(m) + sizeof(spm::SmsAppiHeader); }

// A send refused: a refusal by the card's control (group 'G', cause 11 or
// 12) shows the card's text when the error carries one, its trailing
// blanks removed; any other error its group and cause's text, at most 43
// characters.
constexpr uint8_t kControlGroup = 'G', kControlRefused = 11, kControlChanged = 12;
constexpr uint8_t kExtraIsText = 1;
constexpr size_t kExtraTextAt = 2, kControlTextMax = 42, kErrorTextMax = 43;
void ShowSendError(RtkMessage* m) {
  const auto* e = reinterpret_cast<const spm::AppiSmsSendMsgErr*>(m);
  SMS_TRACE("MMI SMS> error 0x%04x group %u cause %u", APPI_SMS_SEND_MSG_ERR, e->error_class, e->cause);
  char text[kErrorTextMax + 1] = {};
  // Three things must agree before the card's text is used: the group, one of the two causes, and
  // a marked text whose first character is not zero. An error that misses any of them takes the
  // text looked up by group and cause.
  if (e->error_class == kControlGroup && (e->cause == kControlRefused || e->cause == kControlChanged) &&
      e->extra[0] == kExtraIsText && e->extra[kExtraTextAt] != 0) {
    size_t n = 0;
    // The card's text may lack a terminator, so copying ends at a zero, after 42 characters or at
    // the end of extra, whichever comes first. The array has 44 bytes, which leaves room for the
    // terminator written afterwards.
    while (n < kControlTextMax && kExtraTextAt + n < sizeof e->extra && e->extra[kExtraTextAt + n] != 0) {
      text[n] = static_cast<char>(e->extra[kExtraTextAt + n]);
      ++n;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
  } else {
    std::snprintf(text, sizeof text, "%s", lk_get_text(lk2_13ErrorText(APPI_SMS_SEND_MSG_ERR, e->error_class, e->cause)));
  }
  ShowText(text);
}

// The list filter for a box number, used by the list request in sms0_1bs. Since Box() answers 0 in
// a call, that request then goes out with filter 3. A number above 3 gives 0.
uint8_t ListStatus(uint8_t box) {
  switch (box) {
    case 0: return 3;
    case 1: return 12;
    case 2: return 1;
    case 3: return 15;
    default: return 0;
  }
}

// The SIM table entry of a decoded record.
SimEntry SimEntryOf(const spm::SmsDecodedRecord& r) {
  SimEntry e{};
  e.status = r.status;
  // The four concatenation bytes stand in the order flag, reference, total, sequence, the order
  // ConcatOf writes them in. The address is copied with the field's size as its limit, so it need
  // not be terminated.
  const uint8_t* c = r.tpdu.msg.concat;
  e.concatenated = c[0];
  e.reference = c[1];
  e.total = c[2];
  e.sequence = c[3];
  std::snprintf(e.address, sizeof e.address, "%.*s", static_cast<int>(sizeof r.tpdu.address.text),
                r.tpdu.address.text);
  return e;
}

// A received indication as a packet: the record encoded again and read
// into its fields.
bool PacketOf(const spm::AppiSmsReceiveMsgInd& ind, uint8_t packet[kPacketSize]) {
  return PacketOfRecord(ind.service_centre, ind.tpdu, spm::kSmsStatusUnread, packet);
}

// A bit of a settings block's byte set or cleared, the block saved.
void SaveBit(uint16_t block, uint8_t byte, uint8_t mask, bool on) {
  // Works on a copy of the block's first four bytes, so byte must be 0 to 3, and writes the copy
  // back whole so that the neighbouring bits stay. With mask 0x08 a byte of 0x41 becomes 0x49 when
  // set and 0x41 again when cleared. A block that cannot be read is left alone.
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (b == nullptr) return;
  uint8_t copy[4] = {b[0], b[1], b[2], b[3]};
  copy[byte] = static_cast<uint8_t>(on ? copy[byte] | mask : copy[byte] & ~mask);
  hfd2_31SaveBlockNameInRamImage(block, copy);
}

// Stores the chosen row as it is; Validity gives it a meaning when a message is composed, and
// takes a value above 4 as three days.
void SaveValidity(uint8_t choice) {
  uint8_t copy[1] = {choice};
  hfd2_31SaveBlockNameInRamImage(eep::block::HEE_SETTINGS_VALIDITYPERIODEVALUE, copy);
}

// The service centre typed in the edit buffer saved as SMSP record 1, the
// default record, with only its service-centre address present.
void SaveServiceCentre() {
  const char* typed = lk3_3ReadEditBuffer();
  char number[kNumberSize] = {};
  std::snprintf(number, sizeof number, "%.21s", typed != nullptr ? typed : "");
  auto* m = NewRequest<spm::AppiSmsSaveParamReq>();
  // Without memory for the request the function leaves here, before the held number is changed, so
  // the held copy does not move ahead of a request that was never made.
  if (m == nullptr) return;
  m->record = 1;
  m->options = 1;
  uint8_t* p = m->parameters.bytes;
  p[0] = spm::kParamsCodingGsm;
  // A set indicator bit marks a field as absent, the way ReadParamConfirm reads it. Setting all
  // bits but the centre's therefore leaves the other parameters out of the record.
  p[spm::kParamsIndicatorsAt] = static_cast<uint8_t>(spm::kIndAll & ~spm::kIndCentre);
  spm::SmsPhoneNumber centre{};
  // A number with a leading plus is international (0x91); any other is sent with the type unknown
  // (0x81). SendNextPacket chooses the same two values by the same rule.
  centre.ton_npi = number[0] == '+' ? 0x91 : 0x81;
  std::snprintf(centre.text, sizeof centre.text, "%s", number);
  std::memcpy(p + spm::kParamsCentreAt, &centre, sizeof centre);
  // The held copy changes as the request goes out and not when the confirm arrives, so a message
  // sent straight afterwards already uses the new centre.
  std::snprintf(gs_sms.service_centre, sizeof gs_sms.service_centre, "%s", number);
  Send(APPI_SMS_SAVE_PARAM_REQ, m);
}

// The service centre of a parameter record into the edit buffer and held,
// unless the record marks it absent.
void ReadParamConfirm(RtkMessage* m) {
  const auto* c = reinterpret_cast<const spm::AppiSmsReadParamCnf*>(m);
  const uint8_t* p = c->parameters.bytes;
  // An absent centre leaves both the held number and the edit buffer as they were, so an empty
  // record cannot wipe a centre that is already known.
  if ((p[spm::kParamsIndicatorsAt] & spm::kIndCentre) != 0) return;
  spm::SmsPhoneNumber centre{};
  std::memcpy(&centre, p + spm::kParamsCentreAt, sizeof centre);
  // The number is cut to kNumberSize - 1 characters, and the precision also keeps the copy from
  // running on when the record's text is not terminated.
  std::snprintf(gs_sms.service_centre, sizeof gs_sms.service_centre, "%.*s", static_cast<int>(kNumberSize - 1),
                centre.text);
  ShowText(gs_sms.service_centre);
}

// The selected message opened for reading: its type and date held, the
// text the screen shows in the edit buffer.
void OpenSelected() {
  static OpenedMessage opened;
  const uint8_t box = Box();
  // Brings a cursor that points past the list back to the last row, as after entries have gone:
  // with 3 messages a cursor of 5 becomes 2. An empty box leaves the cursor alone, since 0 - 1
  // would wrap.
  if (gs_sms.list_cursor >= Count(box) && Count(box) > 0) gs_sms.list_cursor = static_cast<uint16_t>(Count(box) - 1);
  const uint8_t result = OpenMessage(box, gs_sms.list_cursor, &opened);
  gs_sms.msg_type = opened.type;
  gs_sms.open_result = result;
  // The first octet and the service centre of the opened message are kept for a later reply:
  // ReplyPath tests the octet, and SendNextPacket then sends through this centre instead of the
  // usual one.
  gs_sms.replied_first_octet = opened.first_octet;
  gs_sms.replied_centre_octets = opened.centre_field[0];
  ServiceCentreText(opened.centre_field, gs_sms.replied_centre, sizeof gs_sms.replied_centre);
  DateText(opened.when, 0, gs_sms.opened_date, sizeof gs_sms.opened_date);
  TimeText(opened.when, 0, gs_sms.opened_time, sizeof gs_sms.opened_time);
  // A message for the viewer gets an empty edit buffer and nothing drawn here. Other readable
  // messages and reports are drawn as the body, and any other result shows a fixed text in their
  // place.
  if (result == kOpenShown && opened.in_viewer) ShowText("");
  else if (result == kOpenShown || result == kOpenReport) ShowBody(opened.view);
  else ShowBody(lk_get_text(kNoViewText));
}

void ReceiveIndication(RtkMessage* m) {
  const auto* ind = reinterpret_cast<const spm::AppiSmsReceiveMsgInd*>(m);
  // The tests run from the special cases to the ordinary one, and their order matters. A non-zero
  // bearer type means an upgrade notice: nothing is stored, and the value is kept for
  // UpgradeNotice, which picks its wording by it.
  if (ind->bearer_type != 0) {
    std::printf("Upgrade Start Receive(SMS SG)\n");
    gs_sms.upgrade_notice = 1;
    gs_sms.upgrade_duration = ind->bearer_type;
    gs_sms.receive_result = 1;
    return;
  }
  // Taken as class 0 only when no SIM record was used, the two status bits 0x18 are clear and the
  // second coding byte is 0. Such a message is shown and not stored until the user asks for it.
  const bool class0 = ind->record == 0 && (ind->status & 0x18) == 0 && ind->tpdu.msg.dcs[1] == 0;
  uint8_t packet[kPacketSize];
  if (class0) {
    // The indication is copied whole because it is needed after this call: ShowClassZero reads its
    // time stamp, SaveToSim writes it to the SIM and task 36 stores it in the handset. A second
    // class 0 message overwrites the first.
    std::memcpy(gs_sms.held_class0, ind, sizeof gs_sms.held_class0);
    gs_sms.has_class0 = 1;
    if (PacketOf(*ind, packet)) DecodeText(packet, gs_sms.display_text, sizeof gs_sms.display_text);
    else gs_sms.display_text[0] = '\0';
    gs_sms.receive_result = 1;
    return;
  }
  // Storage codes 2 and 3 are passed on as the result without listing or storing anything; 3 also
  // marks the memory as full.
  if (ind->storage == 2 || ind->storage == 3) {
    gs_sms.receive_result = ind->storage;
    if (ind->storage == 3) gs_sms.memory_full = 1;
    return;
  }
  if (ind->record != 0) {
    // Kept on the SIM by the supervisor: listed from its record.
    spm::SmsDecodedRecord r{};
    // Only the status and the TPDU are filled in, which are the parts SimEntryOf reads. The
    // record's table entry is set before the message is listed under the same record number.
    r.status = ind->status;
    r.tpdu = ind->tpdu;
    const SimEntry e = SimEntryOf(r);
    SetSimEntry(ind->record, e);
    gs_sms.store_result = AddMessage(e.status, ind->record, kOnSim, e.address, e.reference, e.total, e.sequence,
                                     e.concatenated);
  } else if (IsReport(ind->status)) {
    uint8_t discharge[7];
    if (ReportPacketOfRecord(ind->service_centre, ind->tpdu, packet, discharge)) {
      const uint8_t r = StoreReport(packet, discharge, ind->tpdu.report.status);
      // The store answers 0, 1 or 2. The first two are passed on as the result, while 2 stands for
      // a full memory, which is flagged separately and leaves the result at 0. The branch for
      // ordinary messages below reads its answer the same way.
      gs_sms.store_result = r <= 1 ? r : 0;
      if (r == 2) gs_sms.memory_full = 1;
    }
  } else if (PacketOf(*ind, packet)) {
    const uint8_t r = StoreReceived(packet);
    gs_sms.store_result = r <= 1 ? r : 0;
    if (r == 2) gs_sms.memory_full = 1;
  }
  // Reached by messages listed from the SIM or given to the handset store. Class 0 messages,
  // upgrade notices and the two refusing storage codes have returned earlier with a result other
  // than 0.
  gs_sms.receive_result = 0;
}

void ListIndication(RtkMessage* m) {
  const auto* ind = reinterpret_cast<const spm::AppiSmsStatusMsgListInd*>(m);
  gs_sms.sim_record_count = ind->records;
  // The record count is set first, then the lists are emptied, and only then is the handset store
  // loaded. Emptying after the load would throw away the rows just listed.
  SetSimRecordCount(ind->records);
  EmptyLists();
  LoadStore();
  // Room again on the SIM or in the handset: the network side may send
  // what it kept.
  if (spm_IsMemoryCapacityExceeded() != 0 && (FreeSimRecords() != 0 || FreeHandsetSlots() != 0)) {
    spm_MemoryAvailIfExceeded();
  }
  // A full handset store raises its flag beside the others in v_flag2, which fetch_or leaves as
  // they are, and has the reminder looked at.
  if (HandsetStoreFull() != 0) {
    gs_look.v_flag2.fetch_or(FL_SMS_MEMORY_FULL);
    ReminderCheck();
  }
}

void WaitingIndication(RtkMessage* m) {
  const auto* w = reinterpret_cast<const spm::AppiSmsWaitingInd*>(m);
  gs_sms.waiting_byte17 = w->one;
  gs_sms.waiting_mode = w->action;
  gs_sms.waiting_line = w->line;
  if (w->type == 0) {
    gs_sms.voicemail_count = w->count;
    // Icons 0 to 3 are kept as 1 to 4, so that 0 can mean no icon: icon 2 is held as 3, and icon 4
    // becomes 0. Other waiting types leave the voicemail count and icon untouched.
    gs_sms.voicemail_icon = w->icon <= 3 ? static_cast<uint8_t>(w->icon + 1) : 0;
  }
}

void ServicesIndication(RtkMessage* m) {
  const auto* s = reinterpret_cast<const spm::AppiSmsServices*>(m);
  SMS_TRACE("services read %u write %u parameters %u", s->status[0], s->status[1], s->status[4]);
  // The flag is set for just the two status values 0x42 and 0x82 and cleared for any other, so
  // each new indication can take it back.
  gs_sms.service_flag = s->status[5] == 0x42 || s->status[5] == 0x82 ? 1 : 0;
  // The parameter record after the statuses: its service centre, when it
  // has one, is the copy the sends use.
  spm::SmsPhoneNumber centre{};
  std::memcpy(&centre, s->zeros + spm::kParamsCentreAt, sizeof centre);
  if (centre.text[0] != '\0') {
    std::snprintf(gs_sms.service_centre, sizeof gs_sms.service_centre, "%.*s", static_cast<int>(kNumberSize - 1),
                  centre.text);
  }
}

void WriteSlot(uint8_t n, const char* text);
const char* ReadSlot0();

// Gives a test its answer as 1 or 0 and lets the record carry the value it expects: with operand 1
// the test asks whether a flag is set, with operand 0 whether it is clear.
uint8_t Eq(uint32_t a, uint32_t b) { return a == b ? 1 : 0; }
// Answers 1 only for an empty or unreadable edit buffer. A first byte of 0 gives 1 - 0 = 1, a
// first byte of 1 gives 0, and a letter fails the range test and gives 0 too.
uint8_t EmptyFirst() {
  const char* t = lk3_3ReadEditBuffer();
  const uint8_t b = t != nullptr ? static_cast<uint8_t>(t[0]) : 0;
  return b <= 1 ? static_cast<uint8_t>(1 - b) : 0;
}

void MemoryTexts(const char* format_me, bool with_sim) {
  char line[40];
  lk3_0InitEditBuffer();
  // The SIM's figures go into slot 0 and the handset's into slot 2, whether or not the SIM line is
  // written, so a screen finds the handset's line at the same place. The format must take two
  // whole numbers.
  if (with_sim) {
    std::snprintf(line, sizeof line, " : %u / %u", UsedSimRecords(), static_cast<unsigned>(SimRecordCount()));
    WriteSlot(0, line);
  }
  std::snprintf(line, sizeof line, format_me, UsedHandsetSlots(), kHandsetSlots);
  WriteSlot(2, line);
}

// The memory screen: the handset's slots and, with the SIM's line, its
// records in use.
void MemoryLines(bool with_sim = true) {
  char text[80];
  int n = std::snprintf(text, sizeof text, "%s: %u / %u", lk_get_text(kPhoneText), UsedHandsetSlots(),
                        static_cast<unsigned>(kHandsetSlots));
  // snprintf returns the length it wanted, which may exceed the buffer. The second line is added
  // only when the first one fitted, so that text + n stays inside the array.
  if (with_sim && n > 0 && static_cast<size_t>(n) < sizeof text) {
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\n%s: %u / %u", lk_get_text(kSimText),
                  UsedSimRecords(), static_cast<unsigned>(SimRecordCount()));
  }
  ShowBody(text);
}

// Writes the text into edit-buffer slot n, the others kept.
void WriteSlot(uint8_t n, const char* text) {
  // Position code 1 goes to the first slot and code 2 moves on by one, so slot 2 takes one call
  // with 1 and two with 2. The position is put back to the first slot for whoever reads next.
  lk3_1SetEditBufferPosition(1);
  for (uint8_t i = 0; i < n; ++i) lk3_1SetEditBufferPosition(2);
  lk3_2WriteEditBuffer(text != nullptr ? text : "");
  lk3_1SetEditBufferPosition(1);
}
const char* ReadSlot0() {
  lk3_1SetEditBufferPosition(1);
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

// ---- Presets -----------------------------------------------------------------

constexpr uint8_t kPresets = 9;
constexpr size_t kPresetChars = 70;
constexpr uint16_t kPresetEmptyText = 1364;
constexpr size_t kPresetShown = 16;

// Preset n's text as UTF-8 ("" when empty or beyond the presets); its
// block holds 70 big-endian UCS-2 characters, zero-terminated.
void PresetText(uint8_t n, char* out, size_t size, size_t max_chars = kPresetChars) {
  out[0] = '\0';
  // The output is already an empty string here, so an index past the presets and an unreadable
  // block both come back as empty text. Task 32 relies on this when it sets the index to kPresets
  // for no preset.
  if (n >= kPresets) return;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(static_cast<uint16_t>(eep::block::HEE_SMS_PRESET_MSG_1 + n));
  if (b == nullptr) return;
  uint16_t chars[kPresetChars + 1] = {};
  size_t k = 0;
  while (k < kPresetChars && k < max_chars) {
    // The high byte comes first: 0x20 0xAC gives U+20AC. A value of 0xFFFF ends the text just as
    // zero does. Because max_chars counts characters, a shortened text is cut between characters
    // and not inside a UTF-8 sequence.
    const uint16_t c = static_cast<uint16_t>(b[2 * k] << 8 | b[2 * k + 1]);
    if (c == 0 || c == 0xFFFF) break;
    chars[k++] = c;
  }
  // A UCS-2 character takes at most three bytes in UTF-8, so 70 of them need 210 bytes and one for
  // the terminator. A negative length from the conversion is printed as empty text.
  uint8_t utf8[kPresetChars * 3 + 1] = {};
  const int n8 = UCS2toUTF8byLen(chars, static_cast<int>(k), utf8, static_cast<int>(sizeof utf8 - 1));
  std::snprintf(out, size, "%.*s", n8 > 0 ? n8 : 0, reinterpret_cast<const char*>(utf8));
}

// Edit-buffer slot 0 (at most 210 bytes of UTF-8, 70 characters) saved as
// the current preset.
void SavePreset() {
  if (gs_sms.preset_index >= kPresets) return;
  const char* text = ReadSlot0();
  // The text is limited twice: to 210 bytes here and to 70 characters in the conversion. A text of
  // 100 plain letters passes the first limit and is cut to 70 by the second.
  const size_t n = cnv_Utf8FitLength(text, kPresetChars * 3);
  uint16_t chars[kPresetChars * 3] = {};
  int k = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(text), static_cast<int>(n), chars,
                          static_cast<int>(kPresetChars));
  if (k < 0) k = 0;
  // 70 characters take 140 bytes; the two zero bytes left over end even a full text. A shorter
  // text ends at the first zero pair behind it, which is where PresetText stops reading.
  uint8_t block[142] = {};
  for (int i = 0; i < k && i < static_cast<int>(kPresetChars); ++i) {
    block[2 * i] = static_cast<uint8_t>(chars[i] >> 8);
    block[2 * i + 1] = static_cast<uint8_t>(chars[i]);
  }
  hfd2_31SaveBlockNameInRamImage(static_cast<uint16_t>(eep::block::HEE_SMS_PRESET_MSG_1 + gs_sms.preset_index),
                                 block);
}

// The presets' first 16 characters, or the empty text, for the next
// script step: as a choice list or as the menu's list.
void PresetLists(bool menu) {
  // These arrays are static because the next script step reads them through a pointer after this
  // function has returned. Each call overwrites them. A row holds 16 characters of up to three
  // bytes and a terminator, 49 bytes.
  static char texts[kPresets][kPresetShown * 3 + 1];
  static LkTextChoiceEntry choices[kPresets];
  static LkTextChoiceList choice{};
  static LkMenuListItem items[kPresets];
  static LkMenuList list{};
  for (uint8_t i = 0; i < kPresets; ++i) {
    PresetText(i, texts[i], sizeof texts[i], kPresetShown);
    if (texts[i][0] == '\0') std::snprintf(texts[i], sizeof texts[i], "%s", lk_get_text(kPresetEmptyText));
    choices[i] = LkTextChoiceEntry{0, {}, texts[i]};
    items[i] = LkMenuListItem{0, texts[i]};
  }
  // Both forms point at the same texts; only the list that is handed on differs, either through
  // the menu structure or through the edit buffer's pointer.
  if (menu) {
    list = LkMenuList{kPresets, 0, items};
    gs_lk_Menu.list = &list;
  } else {
    choice = LkTextChoiceList{kPresets, 0, choices};
    lk3_9WritePointer(&choice);
  }
}

// ---- Confirm, report and notice screens ---------------------------------------

constexpr uint16_t kStatusReportText = 1263, kIncompleteText = 1293, kMessageText = 1294;
constexpr uint16_t kConfirmSoftkey = 22;
constexpr uint8_t kMsgStatusReport = 15, kMsgIncomplete = 16;
constexpr uint8_t kLanguageItalian = 2, kLanguageFrench = 3;
constexpr uint8_t kReportKeyTone = 0xA8;
constexpr uint8_t kMenuTypeView = 5;

// The confirm screen of the message being read by its type, with its
// date and time.
void TypeConfirm() {
  // The date and time come from gs_sms, where OpenSelected put them, so a message must have been
  // opened before this screen is shown. A status report shows its own text without them.
  if (gs_sms.msg_type == kMsgStatusReport) {
    ShowBody(lk_get_text(kStatusReportText));
  } else {
    char text[100];
    std::snprintf(text, sizeof text, "%s\n\n%s\n%s",
                  lk_get_text(gs_sms.msg_type == kMsgIncomplete ? kIncompleteText : kMessageText), gs_sms.opened_date,
                  gs_sms.opened_time);
    ShowBody(text);
  }
  lk_DrawSoftkeysById(0, kConfirmSoftkey, 0);
}

// Confirm (1) and report (2..4) screens: their text and softkeys; the
// reports sound a key tone outside a call.
void ReportScreen(uint16_t which) {
  static constexpr uint16_t kTexts[] = {724, 2755, 1228, 1402};
  // Numbers outside 1 to 4 draw nothing, which also keeps which - 1 inside the table. Screens 1
  // and 2 get one left softkey and 3 and 4 another; screen 1 makes no sound.
  if (which < 1 || which > 4) return;
  ShowBody(lk_get_text(kTexts[which - 1]));
  lk_DrawSoftkeysById(0, which <= 2 ? 0x5A : 0x5C, 0x57);
  if (which >= 2 && lk_IsInCall() == 0) generate_key_tone(kReportKeyTone);
}

// The upgrade notice in the UI language (Italian, French, else English),
// by its duration (2: five minutes, otherwise ten).
void UpgradeNotice() {
  static constexpr const char* kItalian[2] = {
      "Importante:\nricevuta richiesta di aggiornamento Software. Per avviare il download premere 'OK'. "
      "L'aggiornamento durer\u00e0 circa 10 minuti.",
      "Importante:\nricevuta richiesta di aggiornamento Software. Per avviare il download premere 'OK'. "
      "L'aggiornamento durer\u00e0 circa 5 minuti."};
  static constexpr const char* kFrench =
      "Important : demande de mise \u00e0 jour du logiciel du t\u00e9l\u00e9phone. Pour lancer la mise \u00e0 jour "
      "appuyer sur\u00ab OK \u00bb sinon appuyer sur\n\u00ab Sortir \u00bb. ";
  static constexpr const char* kEnglish[2] = {
      "Important:\nSoftware upgrade available. Press 'OK' to start download. The upgrade will last about 10 minutes.",
      "Important:\nSoftware upgrade available. Press 'OK' to start download. The upgrade will last about 5 minutes."};
  // A duration of 2 picks the second text of the Italian and English pairs, the five-minute one.
  // The French text names no duration, so it has a single form.
  const int shorter = gs_sms.upgrade_duration == 2 ? 1 : 0;
  const uint8_t language = lk_GetTextLangIndex();
  const char* text = language == kLanguageItalian  ? kItalian[shorter]
                     : language == kLanguageFrench ? kFrench
                                                   : kEnglish[shorter];
  lk_SetMenuType(kMenuTypeView);
  // Stamped with the date and time it is shown at.
  RtcTimeRecord now_time{};
  RtcDateRecord now_date{};
  RtcGetTimeAndDate(&now_time, &now_date);
  TsnTimeStamp stamp{};
  // Six fields in the order of the header band, the year cut to its last two digits: 2024 gives
  // 24. Each is then printed with two digits, so a month of 3 becomes 03.
  const unsigned fields[6] = {now_date.year % 100u, now_date.month, now_date.day,
                              now_time.hour,        now_time.minute, now_time.second};
  for (size_t i = 0; i < 6; ++i) std::snprintf(stamp.field[i], sizeof stamp.field[i], "%02u", fields[i] % 100u);
  // The stamp is set before the header is drawn, and the body then starts below the band at y 40.
  // Swapping the first two would draw the header with the earlier stamp.
  tsn_SetDateTimeTexts(stamp);
  ShowText(text);
  tsn_DrawEditorHeader();
  DrawBody(lk3_3ReadEditBuffer(), kHeaderBottom);
  // Clears the result that ReceiveIndication set for the notice, so that test 9 does not find the
  // same arrival again once it has been shown.
  gs_sms.receive_result = 0;
}

// ---- Contact lookup ------------------------------------------------------------

constexpr uint16_t kLookupRows = 5;

// The next entry without a name from the lookup index on is put in the
// lookup buffer; the buffer is emptied when none is left.
void LookupStep(uint16_t att4) {
  const uint8_t box = Box();
  // The last row is included in the search, so it is the count minus one; an empty box gives 0,
  // and the count is tested again before the search starts.
  uint16_t end = Count(box) > 0 ? static_cast<uint16_t>(Count(box) - 1) : 0;
  if (att4 == 2) {
    // The visible window of the list.
    const uint16_t top = DspList.first;
    // In window mode the search covers five rows: with the first visible row at 10 it runs from 10
    // to 14. The index is a single byte, so it is held at 255 and does not wrap to the top of the
    // list.
    if (gs_sms.lookup_index < top) gs_sms.lookup_index = static_cast<uint8_t>(top < 255 ? top : 255);
    end = static_cast<uint16_t>(top + kLookupRows - 1);
  }
  // The search works on a 16-bit copy, since it moves the position to the entry it finds. The
  // index takes the new position only on success; a search that finds nothing empties the buffer,
  // which test 0x77 reports.
  uint16_t at = gs_sms.lookup_index;
  char number[kNumberSize];
  if (Count(box) > 0 && sms3_FindNextListEntry(box, &at, end, number)) {
    std::snprintf(gs_sms.lookup_buffer, sizeof gs_sms.lookup_buffer, "%s", number);
    gs_sms.lookup_index = static_cast<uint8_t>(at < 255 ? at : 255);
  } else {
    gs_sms.lookup_buffer[0] = '\0';
  }
}

// The name the phonebook found (edit-buffer slot 0, empty for none) given
// to the entry at the lookup index and to every same number without one.
void LookupResult() {
  char name[kNameSize];
  std::snprintf(name, sizeof name, "%s", ReadSlot0());
  // The name goes to the entry LookupStep stopped at, so the index must not change between the
  // two. The emptied buffer then shows that this lookup is done, and task 98 moves on to the next
  // row.
  ApplyLookupName(Box(), gs_sms.lookup_index, name);
  gs_sms.lookup_buffer[0] = '\0';
}

// ---- The messaging engine ----------------------------------------------------

SmsEngineStart g_engine_start = nullptr;
constexpr uint32_t kEventObjectsInFocus = 25;

// The engine's display mode: 0 none (an idle or absent engine), 1 full
// screen, 2 inside a screen with softkeys.
uint32_t EngineDisplayMode() {
  uint32_t mode = 0;
  // The engine writes its answer through the address passed as a number, and a return of 0 means
  // it did so. An engine that never started is not asked at all.
  if (gs_sms.engine_started == 0) return 0;
  if (tsn_ClientEvent(kClientDisplayMode, 0, reinterpret_cast<uintptr_t>(&mode)) != 0) return 0;
  if (mode == 1) SMS_TRACE("**View<MMI>InitTSNClient");
  return mode;
}

// Counts the objects in focus. An absent engine and one that refuses the question both give 0, so
// callers see no object rather than an error.
uint8_t EngineObjectCount() {
  uint8_t n = 0;
  if (gs_sms.engine_started == 0) return 0;
  if (tsn_ClientEvent(kEventObjectsInFocus, 0, reinterpret_cast<uintptr_t>(&n)) != 0) return 0;
  return n;
}

// How many packets the composed message takes.
uint8_t PacketCount() {
  // The packets are really built just to be counted and are freed at once, so the pointers must
  // not be used afterwards. Each test that needs the count, such as 0x32 or 0x3F, builds them
  // again.
  const uint8_t* built[kMaxParts] = {};
  const uint8_t n = tsn_BuildPackets(built);
  tsn_FreeBuiltMessages();
  return n;
}

constexpr uint32_t kEventExtractText = 14;
constexpr uint16_t kMessageTextUnits = 4 * 160;

// The numbers found in the message being read, for the next script step.
void ExtractionList() {
  static LkTextChoiceEntry entries[kTsnMaxNumbers];
  static LkTextChoiceList list{};
  static uint16_t text[kMessageTextUnits];
  EditorExtract extract{text, 0, kMessageTextUnits};
  // When the text cannot be had, the count is set to 0 and the extraction still runs, with the
  // sender's number as its other input.
  if (gs_sms.engine_started == 0 || tsn_EngineMessage(kEventExtractText, 0, reinterpret_cast<uintptr_t>(&extract)) != 0)
    extract.count = 0;
  char sender[kNumberSize] = {};
  tsn_GetSenderNumber(sender, sizeof sender);
  // The engine may report more characters than the array holds, so the count is capped at 640
  // units, four times 160.
  gs_sms.extract_count = tsn_ExtractNumbers(text, extract.count < kMessageTextUnits ? extract.count : kMessageTextUnits,
                                            sender, gs_sms.extracted);
  // The rows point straight into gs_sms.extracted, so the numbers must stay as they are while the
  // list is on show; task 32 copies the chosen one from there.
  for (uint8_t i = 0; i < gs_sms.extract_count; ++i) entries[i] = LkTextChoiceEntry{0, {}, gs_sms.extracted[i]};
  list = LkTextChoiceList{gs_sms.extract_count, 0, entries};
  lk3_9WritePointer(&list);
}

// The engine's drawing kept from the LCD while it lives.
struct DrawingOff {
  // The destructor sets the flag to 1 whatever it was before. A guard inside another one's
  // lifetime would therefore turn the drawing on again at its own end, while the outer one still
  // means to hold it off.
  DrawingOff() { TsnDisplayState.refreshEnabled = 0; }
  ~DrawingOff() { TsnDisplayState.refreshEnabled = 1; }
  DrawingOff(const DrawingOff&) = delete;
  DrawingOff& operator=(const DrawingOff&) = delete;
};

constexpr uint32_t kEventInsertText = 18, kEventPacketCount = 11;
// The first count that is refused: a message that comes to 4 packets keeps the preset, one of 5
// loses it again.
constexpr uint32_t kTooManyPackets = 5;

// The packets the engine's message needs (its size record, client
// message 11); none when the engine cannot tell.
uint8_t MessagePackets() {
  TsnMsgSizeRecord size{0, 0, 0, 0};
  // A failure answers 0, which lies below both limits, so InsertPreset and InsertObject then keep
  // what they have put in.
  if (tsn_EngineMessage(kEventPacketCount, 0, reinterpret_cast<uintptr_t>(&size)) != 0) return 0;
  return size.nbTpdu;
}

// Preset n inserted into the engine's text; taken out again when the
// message then needs five packets or more.
void InsertPreset(uint8_t n) {
  char text[kPresetChars * 3 + 1];
  PresetText(n, text, sizeof text);
  // The flag is set in both cases, so that test 0x18 speaks of this preset and not of an earlier
  // one. An empty preset leaves the message alone.
  gs_sms.preset_empty = text[0] == '\0' ? 1 : 0;
  if (gs_sms.preset_empty != 0 || gs_sms.engine_started == 0) return;
  uint16_t chars[kPresetChars + 1] = {};
  const int k = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)), chars,
                                static_cast<int>(kPresetChars));
  if (k <= 0) return;
  const DrawingOff off;
  // The engine is given the number of characters along with their address. If it refuses, too_long
  // keeps its old value, since nothing was added to the message.
  if (tsn_EngineMessage(kEventInsertText, static_cast<uint32_t>(k), reinterpret_cast<uintptr_t>(chars)) != 0) return;
  gs_sms.too_long = MessagePackets() >= kTooManyPackets ? 1 : 0;
  // Removes as many characters as were inserted, so the text is back to what it was. Drawing is
  // off from before the insertion until the function returns, which keeps the short-lived text off
  // the screen.
  if (gs_sms.too_long != 0) tsn_DeleteChars(static_cast<uint16_t>(k));
}

// ---- The editor ------------------------------------------------------------------

constexpr uint16_t kPicturesTitle = 1302, kAnimationsTitle = 1304;
constexpr uint16_t kEngineScreenKind = 0x8007;

// The stored contexts of the INCALL stack whose screen was an engine
// screen (a restore procedure of the engine screen's kind) cleared.
void ClearEngineContexts() {
  // Positions count from 1, so position p is contexts[p - 1]. The walk goes from the top of the
  // stack down, so that clearing one context does not move those still to be looked at.
  for (uint8_t p = gs_lk_InCallStack.count; p >= 1; --p) {
    bool engine = false;
    for (const LkRestoreSlot& slot : gs_lk_InCallStack.contexts[p - 1].restore) {
      engine = engine || slot.kind == kEngineScreenKind;
    }
    if (engine) lk6_ClearOneContext(0, p);
  }
}

// An engine that was not started answers 1, a non-zero result like a refusal, so callers need no
// separate test.
uint32_t EngineEvent(uint32_t type) {
  if (gs_sms.engine_started == 0) return 1;
  return tsn_EngineMessage(type, 0, 0);
}

void InsertObject(uint16_t att4);
void ExtractObject();

// Events of the editor's screens.
void EditorEvent(uint16_t event, uint16_t att4) {
  SMS_TRACE("**TASK_SMS_TSN_POST_EVT**EventID:%d", event);
  switch (event) {
    case 1: Tsn_ContextDeactive(); return;
    case 2:
      // Inside a screen with softkeys the restore runs with the drawing off, and the guard turns
      // it on again when the block ends. In the other modes the restore may draw at once.
      if (EngineDisplayMode() == kTsnModeSoftkeys) {
        const DrawingOff off;
        tsn_RestoreScreen();
      } else {
        tsn_RestoreScreen();
      }
      return;
    case 8:
    case 9: EngineEvent(event); return;
    case 10: tsn_CloseClient(); return;
    case 21:
      tsn_CloseClient();
      tsn_DrawEditorFrame();
      tsn_ResetWriteStyle();
      tsn_EditMessages();
      return;
    case 22:
      // The client is closed before the frame is drawn. The display flags, the layout and the
      // write style are then set before the event reaches the engine, so that the engine starts
      // with the editor's settings.
      tsn_CloseClient();
      TsnDisplayState.offscreenClear = 1;
      TsnDisplayState.melodyEnabled = 1;
      TsnDisplayState.refreshEnabled = 1;
      tsn_DrawEditorFrame();
      TsnLayoutIndex = TSN_LAYOUT_EDITOR;
      tsn_ResetWriteStyle();
      EngineEvent(22);
      return;
    case 23:
      InsertObject(att4);
      // The refresh is asked for here as well, because InsertObject leaves early in several cases,
      // such as a full message or an object that could not be made.
      TsnEditRefresh = 1;
      return;
    case 28: ExtractObject(); return;
    default: SMS_TRACE("MMI SMS> editor event %u not served", event); return;
  }
}

constexpr uint32_t kEventInsertObject = 23, kEventRemoveObject = 16, kEventExtractObject = 28,
                   kEventDestroyFocusObject = 29;
constexpr uint32_t kAnswerRefused = 16;
constexpr uint32_t kObjectPacketLimit = 13;

// The chosen object inserted into the message: refused by the engine, or
// taken out again when the message then needs 13 packets or more.
void InsertObject(uint16_t att4) {
  if (TsnBlockState.block != 0) {
    gs_sms.too_long = 1;  // the segment limit is reached
    return;
  }
  static EditorObject object;
  bool made = false;
  const uint8_t source = static_cast<uint8_t>(att4);
  switch (gs_sms.browser_kind) {
    case 1:
      // The number of a predefined picture is put into this global before the object is made. A
      // picture from the EMS list is named by the chosen row, one from any other source by the
      // picture list's current row.
      if (source == kTsnSourcePredefined) TsnLastPredefinedObject = static_cast<uint8_t>(gs_sms.object_index);
      made = tsn_MakeEnginePicture(&object, source,
                                   source == kTsnSourceEmsList ? GetSelectedIndex() : gv_ImageListIndex);
      break;
    case 2:
      if (source == kTsnSourcePredefined && gs_sms.object_index < kTsnLargeAnimations) {
        // A predefined animation of the standard set: the engine draws
        // it from its number.
        DevicePredefinedAnimation a{};
        DeviceGetPredefinedObject(kTsnObjectAnimation, static_cast<uint8_t>(gs_sms.object_index), &a);
        object = EditorObject{kEmsBasePredefAnim, static_cast<uint8_t>(gs_sms.object_index), 0, a.bitsPerPixel,
                              a.width, a.height, a.frames, a.frameTimeMs, 0, a.data};
        made = true;
      } else if (source == kTsnSourcePredefined) {
        // Numbers from kTsnLargeAnimations on belong to a second set that counts from 0: number
        // kTsnLargeAnimations + 2 is its animation 2. Those below were handled above and are sent
        // with the size and timing the device reports for them.
        made = tsn_MakeEngineAnimation(&object, static_cast<uint8_t>(gs_sms.object_index - kTsnLargeAnimations),
                                       source);
      } else {
        made = tsn_MakeEngineAnimation(
            &object, static_cast<uint8_t>(source == kTsnSourceEmsList ? GetSelectedIndex() : gv_ImageListIndex),
            source);
      }
      break;
    case 3:
      // With operand 2 the melody is the selected one of the mailbox, sent with its data.
      // Otherwise it is a predefined sound, for which the number is enough, and the data pointer
      // stays null.
      if (att4 == 2) {
        DevicePredefinedSound sound{};
        made = tsn_MakeEngineMelody(static_cast<uint8_t>(gs_sms.mbox_selected), &sound) == 1;
        object = EditorObject{kEmsBaseUserSound, static_cast<uint8_t>(gs_sms.mbox_selected), sound.kind, 0, 0, 0, 0, 0,
                              sound.length, sound.data};
      } else {
        object = EditorObject{kEmsBasePredefSound, static_cast<uint8_t>(GetSelectedIndex()), 0, 0, 0, 0, 0, 0, 0,
                              nullptr};
        made = true;
      }
      break;
    default: return;
  }
  // Without an object or an engine the function ends here, and refused and too_long keep what an
  // earlier insertion left in them.
  if (!made || gs_sms.engine_started == 0) return;
  const DrawingOff off;
  const uint32_t answer = tsn_EngineMessage(kEventInsertObject, 0, reinterpret_cast<uintptr_t>(&object));
  // Only this answer counts as a refusal by the engine. After any other answer the message is
  // measured: 12 packets are kept, 13 make the object come out again and set too_long.
  if (answer == kAnswerRefused) {
    gs_sms.refused = 1;
    gs_sms.too_long = 0;
  } else {
    gs_sms.too_long = MessagePackets() >= kObjectPacketLimit ? 1 : 0;
    if (gs_sms.too_long != 0) tsn_EngineMessage(kEventRemoveObject, 1, 0);
  }
  TsnEditRefresh = 1;
}

// The selected object of the message taken out: its kind held.
void ExtractObject() {
  if (gs_sms.engine_started == 0) return;
  EditorFocusRequest request{0, 0, nullptr};
  uint8_t kind = 0;
  if (tsn_EngineMessage(kEventExtractObject, 0, reinterpret_cast<uintptr_t>(&request)) == 0 &&
      request.description != nullptr) {
    SMS_TRACE("EXTRACTOBJ_TYPE = %d", static_cast<int>(request.description->type));
    // The kind is taken and the object copied before the next message returns the description to
    // the engine; after that the pointer must not be followed.
    kind = tsn_TakeFocusedObject(*request.description);
    // The description is the engine's: it goes back once copied.
    tsn_EngineMessage(kEventDestroyFocusObject, 0, reinterpret_cast<uintptr_t>(&request));
  }
  // A kind of 0 means that nothing was taken, and SaveExtracted then refuses to save. browser_kind
  // changes only for a real kind, so a failed attempt leaves the browser where it was.
  gs_sms.extracted_kind = kind;
  if (kind != 0) gs_sms.browser_kind = kind;
}

// The object chooser's first (0), next (1) or previous (2) picture or
// animation, wrapping.
void ChooserStep(uint16_t how) {
  // The timer is stopped before the index moves, so that a pending period cannot step the object
  // just left.
  lk_StopMmiTimer(MMI_TESSAN_ANIM_TIMER);
  const uint16_t count = gs_sms.browser_kind == 2 ? kTsnPredefinedAnimations : kTsnPredefinedPictures;
  uint16_t& i = gs_sms.object_index;
  if (how == 0) {
    i = 0;
    Reg_Draw_Title(lk_get_text(gs_sms.browser_kind == 2 ? kAnimationsTitle : kPicturesTitle), 0, 1);
  } else if (how == 1) {
    // With 10 objects, next from 9 goes to 0. The index can also hold kTsnChooserCurrent, set by
    // task 66; a value at or past the end goes to the first object here, and previous takes one
    // past the end to the last.
    i = static_cast<uint16_t>(i + 1 >= count ? 0 : i + 1);
  } else if (how == 2) {
    i = static_cast<uint16_t>(i == 0 || i > count ? count - 1 : i - 1);
  }
  tsn_DrawObjectChooser(gs_sms.browser_kind, static_cast<uint8_t>(i), 0);
}

// The parts of the selected message handed to the engine.
void LoadSelectedParts() {
  GroupPart parts[kMaxParts];
  const uint8_t n = EntryParts(gs_sms.list_cursor, Box(), parts);
  // The packets are static so that they outlive this function, as only their addresses go to the
  // engine. The next message loaded overwrites them.
  static uint8_t area[kMaxParts][kPacketSize];
  const uint8_t* pointers[kMaxParts] = {};
  uint8_t k = 0;
  for (uint8_t i = 0; i < n && k < kMaxParts; ++i) {
    // k moves on only after a successful read, so the pointers have no gaps: when the second of
    // three parts cannot be read, the engine gets two pointers, to the first and the third.
    if (ReadPart(parts[i].index, parts[i].storage, area[k])) {
      pointers[k] = area[k];
      ++k;
    }
  }
  tsn_LoadPackets(pointers, k);
}

// The editor seeded by how it was entered.
void SeedEditor() {
  const uint16_t w = gs_sms.casein_write;
  SMS_TRACE("gv_SmsCaseinWrite : 0x%02x", w);
  // The bits are tried in a fixed order and the first that fits decides. 0x20 and 0x40 empty the
  // buffer; the others count only when 0x80 is clear and no recipient is entered. With 0x06 the
  // sender's number wins over the name. When none fits, the buffer keeps its text.
  if ((w & 0x20) != 0) {
    ShowText("");
  } else if ((w & 0x40) != 0) {
    SMS_TRACE("PH DATA");
    ShowText("");
  } else if ((w & 0x80) == 0 && gs_sms.recipient_count == 0) {
    if ((w & 0x02) != 0) {
      char number[kNumberSize] = {};
      tsn_GetSenderNumber(number, sizeof number);
      ShowText(number);
    } else if ((w & 0x04) != 0) {
      ShowText(gs_sms.name_text);
    } else if ((w & 0x08) != 0) {
      ShowText(gs_sms.reply_number);
    }
  }
  // Taken after the seeding, so that the flag describes the text the editor really starts with.
  gs_sms.eb_empty = EmptyFirst();
}

// ---- The mailbox --------------------------------------------------------------

constexpr uint16_t kNoNameText = 1798, kFreeSlotText = 1704;
void RowText(const char* name, const char* ext, char* out, size_t size);

const char* MboxName(bool melodies, uint16_t i) {
  return melodies ? sms6_GetMboxMelodyName(i) : sms6_GetMboxImageName(i);
}
uint8_t MboxCount(bool melodies) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < kMboxSlots; ++i) n = static_cast<uint8_t>(n + (MboxName(melodies, i) != nullptr ? 1 : 0));
  return n;
}

// Slot n's name (null for a free slot, empty for one without a name).
const char* SlotName(bool melodies, uint8_t slot) {
  // The name lives in one static buffer, so the result holds only until the next call;
  // MboxSlotList uses it up before it asks for the next slot.
  static char name[kMboxNameSize + 1];
  const char* field = nullptr;
  // A slot is in use when its header names the slot's own number. The field may be full without a
  // terminator, so its length is measured with a limit.
  if (melodies && gMboxMelodyHeaders[slot].slot == slot) field = gMboxMelodyHeaders[slot].name;
  if (!melodies && gMboxImageHeaders[slot].slot == slot) field = gMboxImageHeaders[slot].name;
  if (field == nullptr) return nullptr;
  std::snprintf(name, sizeof name, "%.*s", static_cast<int>(strnlen(field, kMboxNameSize)), field);
  return name;
}

// The ten slots of pictures or melodies for the next script step: a name
// with its extension, "No name" for a used slot without one, "Empty" for
// a free one; the list starts on the first free slot.
void MboxSlotList(bool melodies) {
  static char texts[kMboxSlots][48];
  static LkTextChoiceEntry entries[kMboxSlots];
  static LkTextChoiceList list{};
  uint16_t first_free = 0xFFFF;
  for (uint8_t i = 0; i < kMboxSlots; ++i) {
    const char* name = SlotName(melodies, i);
    if (name == nullptr) {
      std::snprintf(texts[i], sizeof texts[i], "%s", lk_get_text(kFreeSlotText));
      // Only the first free slot is noted, and 0xFFFF means none was seen. With slots 0 to 3 used
      // and 4 free the list opens on row 4; with no free slot it opens on row 0.
      if (first_free == 0xFFFF) first_free = i;
    } else if (name[0] == '\0') {
      std::snprintf(texts[i], sizeof texts[i], "%s", lk_get_text(kNoNameText));
    } else {
      RowText(name, melodies ? ".imy" : ".bmp", texts[i], sizeof texts[i]);
    }
    entries[i] = LkTextChoiceEntry{0, {}, texts[i]};
  }
  list = LkTextChoiceList{kMboxSlots, static_cast<uint16_t>(first_free != 0xFFFF ? first_free : 0), entries};
  lk3_9WritePointer(&list);
}

// The first (0), next (1) or previous (2) mailbox picture shown, wrapping.
void MboxPictureStep(uint16_t how) {
  // The index is checked against the present number of pictures, because some may have been
  // deleted since: an index at or past the end goes to the first picture whatever step was asked
  // for. With 4 pictures, next from 3 gives 0 and previous from 0 gives 3.
  const uint8_t n = MboxCount(false);
  uint16_t& i = gs_sms.mbox_shown;
  if (n == 0) {
    i = 0;
    return;
  }
  if (how == 0 || i >= n) i = 0;
  else if (how == 1) i = static_cast<uint16_t>(i + 1 >= n ? 0 : i + 1);
  else if (how == 2) i = static_cast<uint16_t>(i == 0 ? n - 1 : i - 1);
  gv_ImageListIndex = i;  // the picture list's current row is the one on show
  Mbox_DisplayImage(i);
}

// The selected object's name without its extension.
void MboxSelectedName(bool melodies) {
  const char* name = MboxName(melodies, gs_sms.mbox_selected);
  char text[48] = {};
  std::snprintf(text, sizeof text, "%.40s", name != nullptr ? name : "");
  // Only the part from the last dot on is cut, so sun.set.bmp becomes sun.set. At most 40 bytes of
  // the name are taken.
  char* dot = std::strrchr(text, '.');
  if (dot != nullptr) *dot = '\0';
  ShowText(text);
}

// ---- The mailbox's objects and the MMS folders ------------------------------------

SmsMmsFiles g_mms{};
constexpr uint16_t kMmsNameSize = 44;
constexpr uint32_t kMmsReadMax = 32768;
constexpr uint8_t kMboxNameChars = 24;
constexpr uint16_t kSavedText = 1366;
constexpr uint16_t kDetailsFirstText = 2620, kDetailsSizeText = 2621, kDetailsFormatText = 2622,
                   kDetailsOtherText = 2623;
constexpr uint8_t kMelodyChannel = 3, kMelodyMode = 5, kMelodyIdBase = 31;
constexpr uint16_t kDetailsSounds = 0x100, kDetailsVoices = 0x1000;

// The list row's text: the name with the kind's extension ("No name" for
// an empty one).
void RowText(const char* name, const char* ext, char* out, size_t size) {
  // A missing name is handled first, because the length below needs a real string.
  if (name == nullptr || name[0] == '\0') {
    std::snprintf(out, size, "%s", lk_get_text(kNoNameText));
    return;
  }
  // An extension that is already there is not added twice: cat and cat.bmp both give cat.bmp. The
  // comparison minds the case, so cat.BMP would become cat.BMP.bmp.
  const size_t n = std::strlen(name), e = std::strlen(ext);
  if (n >= e && std::strcmp(name + n - e, ext) == 0) std::snprintf(out, size, "%s", name);
  else std::snprintf(out, size, "%s%s", name, ext);
}

// Folder 17, 19 or 16 read again and its files counted; 0 when it cannot
// be read.
uint16_t CountMmsFolder(uint16_t dir, const char* failed) {
  // The folder functions are null until sms_InstallMmsFiles has been called, and that counts as a
  // failed read. The files are counted only after the folder was read, so that the figure fits its
  // present content.
  if (g_mms.read_dir == nullptr || g_mms.count == nullptr || g_mms.read_dir(dir, 1) != 0) {
    SMS_TRACE("%s", failed);
    return 0;
  }
  return g_mms.count(dir);
}

// The ASCII name of file `index` of the folder, empty when there is none.
bool MmsName(uint16_t dir, uint16_t index, char (&out)[kMmsNameSize]) {
  out[0] = '\0';
  if (g_mms.name == nullptr || g_mms.name(dir, index, out) != 0) return false;
  // The last byte is set to zero in case a name fills the whole array, so callers may treat it as
  // a string.
  out[kMmsNameSize - 1] = '\0';
  return out[0] != '\0';
}
void ToUcs2(const char* text, uint16_t (&out)[kMmsNameSize]) {
  size_t k = 0;
  // Each byte goes through uint8_t, so one above 0x7F is not sign-extended: 0xE9 becomes 0x00E9
  // and not 0xFFE9. At most 43 characters are taken, which leaves room for the zero.
  for (; text[k] != '\0' && k + 1 < kMmsNameSize; ++k) out[k] = static_cast<uint8_t>(text[k]);
  out[k] = 0;
}

// The selected picture-list row when it is a stored MMS picture: its index
// in folder 17.
bool SelectedMmsPicture(uint16_t* index) {
  // Stored pictures fill the rows below gv_NbImage: with 3 of them, row 5 is file 2 of the folder.
  // For a stored picture the index is not written, so callers may use it only after a true answer.
  if (gs_sms.mbox_selected < gv_NbImage) return false;
  *index = static_cast<uint16_t>(gs_sms.mbox_selected - gv_NbImage);
  return true;
}

// Deletes the selected picture: a fixed one or a stored MMS picture.
void DeleteSelectedPicture() {
  uint16_t index = 0;
  if (SelectedMmsPicture(&index)) {
    SMS_TRACE("DELETE_MMS_IMAGE_INDEX = [%d]", index);
    sms6_DeleteMmsImage(index);
  } else {
    // A row of the list is not a slot number; gMboxFixedImageList turns one into the other. The
    // counts are taken again afterwards, since the deletion may have changed them.
    sms6_DeleteMboxImage(gMboxFixedImageList[gs_sms.mbox_selected]);
  }
  sms_RefreshMailboxCounts();
}

// The selected picture (1) or melody (3) takes the edit buffer's name.
void RenameSelected(uint16_t kind) {
  char name[kMboxNameChars + 1] = {};
  // The name is cut to 24 bytes. Pictures need their row turned into a folder index or a slot
  // first, while the melody function takes the row itself; any other kind changes nothing.
  std::snprintf(name, sizeof name, "%s", ReadSlot0());
  if (kind == 1) {
    uint16_t index = 0;
    if (SelectedMmsPicture(&index)) {
      SMS_TRACE("CHANGE MMS IMAGE INDEX =[%d]", index);
      sms6_RenameMmsImage(index, name);
    } else {
      sms6_RenameMboxImage(gMboxFixedImageList[gs_sms.mbox_selected], name);
    }
  } else if (kind == 3) {
    sms6_RenameMboxMelody(gs_sms.mbox_selected, name);
  }
}

// The selected stored MMS picture renamed to the edit buffer's text ("No
// name" when empty) with the extension of its object type; a type without
// one keeps the old name's.
void RenameMmsPicture() {
  uint16_t index = 0;
  char old_name[kMmsNameSize];
  if (!SelectedMmsPicture(&index) || g_mms.rename == nullptr ||
      !MmsName(kSmsMmsPictureFolder, index, old_name)) {
    return;
  }
  const uint32_t type = g_mms.object_type != nullptr ? g_mms.object_type(old_name) : 0;
  const char* dot = std::strrchr(old_name, '.');
  // The known type decides over the old name, so a type 8 file called photo.jpeg ends in .jpg. The
  // old ending is kept only for other types, and a name without a dot then gets none.
  const char* ext = type == 8 ? ".jpg" : type == 9 ? ".gif" : type == 24 ? ".png" : dot != nullptr ? dot : "";
  const char* typed = ReadSlot0();
  char new_name[kMmsNameSize];
  // The extension's length is taken off first, so a long typed name loses its own end and not the
  // extension: with .jpg, 39 characters remain for the name.
  const size_t room = kMmsNameSize - 1 - std::strlen(ext);
  std::snprintf(new_name, sizeof new_name, "%.*s%s", static_cast<int>(room),
                typed[0] != '\0' ? typed : lk_get_text(kNoNameText), ext);
  uint16_t from[kMmsNameSize], to[kMmsNameSize];
  ToUcs2(old_name, from);
  ToUcs2(new_name, to);
  const int r = g_mms.rename(kSmsMmsPictureFolder, kSmsMmsPictureFolder, from, to, 0);
  // A failed rename is traced and changes nothing else here; the screen gets no sign of it.
  if (r != 0) SMS_TRACE("MMI SMS> rename of MMS picture %u failed (%d)", index, r);
}

// The selected stored MMS picture becomes the wallpaper: its file is read
// whole (at most 32768 bytes) and handed over with its type and name.
void MmsPictureAsWallpaper() {
  // The file is held in a static array because the wallpaper request carries only its address. The
  // content is good until the next picture is read into it.
  static uint8_t file[kMmsReadMax];
  uint16_t index = 0;
  char name[kMmsNameSize];
  uint32_t size = 0;
  // The tests run in the order they depend on each other: the row gives the index, the index gives
  // the name and the size. Any that fails leaves the present wallpaper as it is.
  if (!SelectedMmsPicture(&index) || g_mms.size == nullptr || g_mms.read == nullptr ||
      !MmsName(kSmsMmsPictureFolder, index, name) || g_mms.size(kSmsMmsPictureFolder, index, &size) != 0) {
    return;
  }
  // An empty file and one over 32768 bytes are turned away before reading, so the read cannot be
  // asked for more than the array holds.
  if (size == 0 || size > kMmsReadMax) {
    SMS_TRACE("MMI SMS> MMS picture %u of %u bytes not taken as wallpaper", index, size);
    return;
  }
  uint16_t wide[kMmsNameSize];
  ToUcs2(name, wide);
  if (g_mms.read(kSmsMmsPictureFolder, wide, file, size, kMmsReadMax) != 0) return;
  MboxWallpaperRequest request{};
  request.image_type = static_cast<uint8_t>(g_mms.object_type != nullptr ? g_mms.object_type(name) : 0);
  request.kind = kMboxWallpaperMms;
  request.data = file;
  request.size = size;
  request.name = name;
  sms6_SetWallpaper(request, kSmsMmsPictureFolder, 0);
  // The row is asked for again and not taken from the selection, so it is what the wallpaper store
  // itself reports after the change.
  gs_sms.wallpaper_row = sms6_GetWallpaperIndex();
}

// The mailbox's fixed melodies with their extension as a list for the
// next script step.
void MelodyMenuList() {
  static char texts[kMboxSlots][48];
  static LkTextChoiceEntry entries[kMboxSlots];
  static LkTextChoiceList list{};
  // The number of melodies is held to the size of the static arrays. These stay in place after the
  // return, because the script step that shows the list reads them through the pointer.
  const uint8_t n = gv_NbMelody < kMboxSlots ? gv_NbMelody : kMboxSlots;
  for (uint8_t i = 0; i < n; ++i) {
    RowText(sms6_GetMboxMelodyName(i), ".imy", texts[i], sizeof texts[i]);
    entries[i] = LkTextChoiceEntry{0, {}, texts[i]};
  }
  list = LkTextChoiceList{n, 0, entries};
  lk3_9WritePointer(&list);
}

// The selected mailbox melody played on the melody channel at the melody
// volume of the sound settings.
void PlaySelectedMelody() {
  if (gs_sms.mbox_selected >= kUserMelodyCount) return;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  // The volume sits in bits 1 to 3 of the second settings byte: 0x0A gives 5. If the settings
  // cannot be read, the volume is 0.
  const uint8_t volume = b != nullptr ? static_cast<uint8_t>(b[1] >> 1 & 0x07) : 0;
  // The channel is stopped before the new start, so that a melody still sounding on it does not
  // carry on.
  hmel1_21SendStopMessage(0, kMelodyChannel);
  hmel1_20SendStartMessage_chk(static_cast<uint8_t>(gv_DspMelodyList[gs_sms.mbox_selected] + kMelodyIdBase), volume,
                               kMelodyMode);
}

// The row chosen in the text-choice list the mailbox screens show (the
// slots, the melodies): the list writes it into the edit buffer's
// variable; none (0xFFFF) when it is out of range.
uint16_t ChosenRow() {
  const int32_t row = lk3_ReadVariable();
  // A row outside 0 to 65534 becomes 0xFFFF. SaveExtracted turns that away, because it is not
  // below kMboxSlots.
  return row >= 0 && row < 0xFFFF ? static_cast<uint16_t>(row) : 0xFFFF;
}

// The object taken from the message saved into the selected slot; the edit
// buffer then shows its name and the saved text.
void SaveExtracted() {
  const uint16_t slot = gs_sms.mbox_selected;
  // Failure is assumed at the start and withdrawn after a successful save, so every early return
  // leaves it set for test 0x93.
  gs_sms.mbox_save_failed = 1;
  if (gs_sms.extracted_kind == 0 || slot >= kMboxSlots) return;
  const bool melody = gs_sms.extracted_kind == 3;
  char name[kMboxNameChars + 1] = {};
  // The name has to be copied before ShowText below, which starts the edit buffer afresh and would
  // take the typed text with it.
  std::snprintf(name, sizeof name, "%s", ReadSlot0());
  const int saved = melody ? sms6_SaveCurrentMelody(static_cast<uint8_t>(slot), name)
                           : sms6_SaveCurrentPicture(static_cast<uint8_t>(slot), name);
  if (saved != 0) {
    SMS_TRACE("MMI SMS> mailbox save into slot %u failed: %d", slot, saved);
    return;
  }
  gs_sms.mbox_save_failed = 0;
  char text[48];
  RowText(name, melody ? ".imy" : ".bmp", text, sizeof text);
  ShowText(text);
  // Written after ShowText for the same reason: the second text goes into slot 2 and keeps the
  // name in slot 0, while the other order would lose it.
  WriteSlot(2, lk_get_text(kSavedText));
  sms_RefreshMailboxCounts();
}

// The details screen of the selected object.
void ShowDetails(uint16_t kind) {
  static MboxDetails details;
  const uint16_t row = kind == 1 ? gv_ImageListIndex
                       : kind == kDetailsSounds || kind == kDetailsVoices ? 0
                                                                          : gs_sms.mbox_selected;
  // Pictures are described by the row on show, the two folder kinds by row 0, and anything else by
  // the selected row. The details are static and are rebuilt on each call.
  sms6_BuildDetails(&details, kind, row);
  sms6_DrawDetails(&details);
}

// ---- Sending and saving the composed message ---------------------------------

constexpr uint16_t kLimitText = 3262;
constexpr uint16_t kConfirmText = 724;
constexpr uint8_t kPacketUcs2Coding = 0x19;
constexpr uint8_t kFlagReplyPath = 0x80, kFlagUdhi = 0x40, kFlagReportRequest = 0x20, kFlagVpRelative = 0x10;

// A settings block that cannot be read counts as a clear bit, so the option is then off.
bool SettingBit(uint16_t block, uint8_t byte, uint8_t mask) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr && (b[byte] & mask) != 0;
}

// A reply to a message that asked for the reply path goes through its
// service centre.
bool ReplyPath() { return (gs_sms.casein_write & 0x02) != 0 && (gs_sms.replied_first_octet & kFirstOctetReplyPath) != 0; }

// The relative validity {minutes, hours, days, weeks} the setting chooses.
void Validity(uint8_t out[4]) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_VALIDITYPERIODEVALUE);
  std::memset(out, 0, 4);
  // Row 0 gives 1 hour, row 1 gives 6 hours, row 2 gives 24 hours, row 3 one week and row 4 63
  // weeks. Any other value, and a block that cannot be read, gives 3 days. Only one of the four
  // bytes is set.
  switch (b != nullptr ? b[0] : 0xFF) {
    case 0: out[1] = 1; break;
    case 1: out[1] = 6; break;
    case 2: out[1] = 24; break;
    case 3: out[3] = 1; break;
    case 4: out[3] = 63; break;
    default: out[2] = 3; break;
  }
}

void NumberOf(const char* text, spm::SmsPhoneNumber* number, uint8_t ton_npi) {
  *number = spm::SmsPhoneNumber{};
  number->ton_npi = ton_npi;
  // The whole number was blanked first, so a null text gives an empty number that still carries
  // its type byte. At most 21 characters are taken.
  std::snprintf(number->text, sizeof number->text, "%.21s", text != nullptr ? text : "");
}

// The concatenation summary {concatenated, reference, total, sequence} of
// a packet's header.
void ConcatOf(const uint8_t packet[kPacketSize], uint8_t out[4]) {
  std::memset(out, 0, 4);
  // The output is all zero unless the packet has a header with a concatenation element and more
  // than one part, so a single message is not listed as a group.
  if ((packet[kPkFirstOctet] & kFirstOctetUdhi) == 0) return;
  UdhSummary u{};
  ParseUdh(&u, packet + kPkUserData, kUserDataOctets);
  if ((u.present & (kUdhConcat8 | kUdhConcat16)) == 0 || u.total <= 1) return;
  out[0] = 1;
  // Only the low byte of a 16-bit reference is kept: 0x1234 becomes 0x34.
  out[1] = static_cast<uint8_t>(u.reference);
  out[2] = u.total;
  out[3] = u.sequence;
}

// The record of a composed packet: to be sent, the first-octet flags from
// the settings and the packet, the packet's coding and user data.
spm::SmsDecodedRecord ComposedRecord(const uint8_t packet[kPacketSize], bool report) {
  spm::SmsDecodedRecord rec{};
  rec.status = spm::kSmsStatusToSend;
  uint8_t flags = kFlagVpRelative;
  // The flags start with the relative validity, which fits the four bytes Validity fills in. The
  // others are added from the settings, from the packet's own header bit and from the caller's
  // wish for a report.
  if (SettingBit(eep::block::HEE_SETTINGS_BITFIELD1, 2, 0x08)) flags |= kFlagReplyPath;
  if ((packet[kPkFirstOctet] & kFirstOctetUdhi) != 0) flags |= kFlagUdhi;
  if (report) flags |= kFlagReportRequest;
  rec.tpdu.flags[0] = flags;
  rec.tpdu.reference = 0xFF;
  rec.tpdu.msg.pid[0] = 0xFF;
  // Bit 0x20 is cleared from the kind, so 0x61 is sent as 0x41. With no kind chosen the byte is
  // 0xFF.
  rec.tpdu.msg.pid[1] = gs_sms.kind_char != 0 ? static_cast<uint8_t>(gs_sms.kind_char & ~0x20) : 0xFF;
  rec.tpdu.msg.dcs[0] = packet[kPkDcs] == kPacketUcs2Coding ? 2 : 0;
  rec.tpdu.msg.dcs[1] = 4;
  Validity(rec.tpdu.msg.time);
  // Copied from the length octet on, so the length and the user data travel together and stay in
  // step.
  std::memcpy(rec.tpdu.msg.user_data, packet + kPkUserDataLength, kPacketSize - kPkUserDataLength);
  return rec;
}

// The editor's packets copied into the module: how many, 0 when there are
// none or more than the module may take.
uint8_t FetchPackets(uint8_t limit, uint8_t (*into)[kPacketSize]) {
  const uint8_t* built[kMaxParts] = {};
  const uint8_t n = tsn_BuildPackets(built);
  // Above the limit the real count comes back but nothing is copied, so a caller must compare it
  // with the limit before it reads the packets. The engine's packets stay built either way, and
  // callers free them.
  if (n > limit) return n;
  for (uint8_t i = 0; i < n; ++i) {
    // One missing packet makes the whole message count as none, since the other parts would make
    // no sense without it.
    if (built[i] == nullptr) return 0;
    std::memcpy(into[i], built[i], kPacketSize);
  }
  return n;
}

void SendRecord(const spm::SmsDecodedRecord& rec) {
  auto* m = NewRequest<spm::AppiSmsSendMsgReq>();
  if (m == nullptr) return;
  reinterpret_cast<uint8_t*>(m)[12] = 3;
  m->bearer = 0;
  m->record = rec;
  // A copy is kept so that sms0_1bs can send the very same record again after an error. Without
  // memory for the request the function has already returned, and the earlier copy stays.
  gs_sms.last_sent = rec;
  gs_sms.has_last_sent = 1;
  Send(APPI_SMS_SEND_MSG_REQ, m);
}

// Sends the packet numbered gv_SmsSendIndex to the recipient at
// gv_SmsRecipientCount; the packets are fetched first when none are.
void SendNextPacket() {
  // Index 0 means that no packet has been fetched yet, and task 89 puts it back there. Packets are
  // numbered from 1: task 90 moves on after each one, and the index may then pass the total.
  if (gs_sms.send_index == 0) {
    uint8_t n = 0;
    {
      // The guard lives only as long as the packets are being built. It has to end before the
      // count bar is drawn further down.
      const DrawingOff off;
      n = FetchPackets(kMaxSendPackets, gs_sms.packets);
    }
    if (n == 0 || n > kMaxSendPackets) {
      // A message of more packets than may be sent is refused whole.
      if (n > kMaxSendPackets) SMS_TRACE("MMI SMS> %u packets: more than %u, not sent", n, kMaxSendPackets);
      tsn_FreeBuiltMessages();
      // The total is zeroed with the index still at 0, and the pending flag is cleared because no
      // request went out.
      gs_sms.send_total = 0;
      gs_sms.send_pending = 0;
      if (n > kMaxSendPackets) ShowText(lk_get_text(kLimitText));
      return;
    }
    gs_sms.send_total = n;
    gs_sms.send_index = 1;
  }
  // Past the last packet there is nothing to send, and without this check the line below would
  // read beyond the fetched packets.
  if (gs_sms.send_index > gs_sms.send_total) return;
  const uint8_t* packet = gs_sms.packets[gs_sms.send_index - 1];
  // A status report is asked for with the last packet only, so a message of three packets brings
  // at most one report from each recipient.
  const bool last = gs_sms.send_index == gs_sms.send_total;
  spm::SmsDecodedRecord rec =
      ComposedRecord(packet, last && SettingBit(eep::block::HEE_SETTINGS_BITFIELD2, 0, 0x20));
  // The centre read from the SIM comes first, then the one entered by hand. A reply that must use
  // the reply path overrides both with the centre of the message it answers.
  const char* centre = gs_sms.service_centre[0] != '\0' ? gs_sms.service_centre : gs_sms.entered_service_centre;
  if (ReplyPath()) {
    SMS_TRACE("REPLY_MSG MTI = [%d]", gs_sms.replied_first_octet & 3);
    centre = gs_sms.replied_centre;
  }
  NumberOf(centre, &rec.service_centre, centre[0] == '+' ? 0x91 : 0x81);
  // The count serves as an index here. Test 0x2E lowers it before a recipient is served, so with
  // three recipients the packets go to entries 2, 1 and 0. An index outside the table gives an
  // empty number.
  const int8_t at = gs_sms.recipient_count;
  NumberOf(at >= 0 && at < 5 ? gs_sms.recipients[at] : "", &rec.tpdu.address, 0);
  SendRecord(rec);
  // A screen waiting for the user's event 1 keeps its picture.
  if (lk6_IsUserWaitStored(0, 1) == 0) {
    sms_DrawCountBar(gs_sms.send_index, gs_sms.send_total);
    lk4_9LcdInvalidate(0, 0, 128, 128, 0, 0);
  }
  // The engine's packets can go after the last one, since the module sends from its own copies.
  if (last) tsn_FreeBuiltMessages();
  gs_sms.send_pending = 1;
}

void SaveRecord(const spm::SmsDecodedRecord& rec, const SimEntry& entry) {
  if (gs_sms.save_count >= kMaxParts) return;
  auto* m = NewRequest<spm::AppiSmsSaveMsgReq>();
  if (m == nullptr) return;
  m->record = 0;
  m->message = rec;
  // The entry waits in a queue because the answer brings only a record number. SaveConfirm and the
  // error case take entries from the front, so answers must come in the order of the requests. It
  // is queued only once memory for the request is there, so the two stay in step.
  gs_sms.saves[gs_sms.save_count++] = entry;
  Send(APPI_SMS_SAVE_MSG_REQ, m);
}

// The held class-0 message saved on the SIM as read, or each packet of the
// composed message as to be sent.
void SaveToSim(bool held) {
  if (held) {
    if (gs_sms.has_class0 == 0) return;
    const auto* ind = reinterpret_cast<const spm::AppiSmsReceiveMsgInd*>(gs_sms.held_class0);
    spm::SmsDecodedRecord rec{};
    rec.status = spm::kSmsStatusRead;
    rec.service_centre = ind->service_centre;
    rec.tpdu = ind->tpdu;
    // The concatenation summary is wiped, so that the saved message stands alone in the list like
    // the entry made for it below.
    std::memset(rec.tpdu.msg.concat, 0, sizeof rec.tpdu.msg.concat);
    SimEntry e{};
    e.status = kStRead;
    std::snprintf(e.address, sizeof e.address, "%.*s", static_cast<int>(sizeof rec.tpdu.address.text),
                  rec.tpdu.address.text);
    SaveRecord(rec, e);
    return;
  }
  uint8_t packets[kMaxParts][kPacketSize];
  const uint8_t n = FetchPackets(kMaxParts, packets);
  // The loop counts in gs_sms.save_index itself and goes on from where it stands; task 85 has to
  // set it to 0 before a new message is saved, or packets would be skipped.
  for (uint8_t& i = gs_sms.save_index; i < n && i < kMaxParts; ++i) {
    spm::SmsDecodedRecord rec = ComposedRecord(packets[i], false);
    rec.tpdu.flags[0] = static_cast<uint8_t>(rec.tpdu.flags[0] & ~kFlagReportRequest);
    ConcatOf(packets[i], rec.tpdu.msg.concat);
    SMS_TRACE("Flag : %d, Ref : %d, Max : %d, Seq : %d", rec.tpdu.msg.concat[0], rec.tpdu.msg.concat[1],
              rec.tpdu.msg.concat[2], rec.tpdu.msg.concat[3]);
    SimEntry e{};
    e.status = kStUnsent;
    e.concatenated = rec.tpdu.msg.concat[0];
    e.reference = rec.tpdu.msg.concat[1];
    e.total = rec.tpdu.msg.concat[2];
    e.sequence = rec.tpdu.msg.concat[3];
    SaveRecord(rec, e);
  }
  // The built packets are freed and the client closed only after the loop, once each record holds
  // its own copy of the packet data.
  tsn_FreeBuiltMessages();
  tsn_CloseClient();
}

// A SIM save confirmed: its record listed.
void SaveConfirm(RtkMessage* m) {
  if (gs_sms.save_count == 0) return;
  const SimEntry e = gs_sms.saves[0];
  --gs_sms.save_count;
  // The count is already lowered, so this moves just the entries that remain: of three waiting
  // saves, the last two move up.
  std::memmove(gs_sms.saves, gs_sms.saves + 1, gs_sms.save_count * sizeof(SimEntry));
  const uint8_t record = Data(m)[0];
  // Record 0 names no place on the SIM, so nothing is listed, but the entry has left the queue, as
  // it must for the next answer to meet its own.
  if (record == 0) return;
  SetSimEntry(record, e);
  AddMessage(e.status, record, kOnSim, e.address, e.reference, e.total, e.sequence, e.concatenated);
}

// Item 0 of a selection stands for all the others: it sets all of them
// (`all`) or none; all the others set set item 0 too.
void ToggleSelection(uint8_t& sel, uint8_t item, uint8_t all) {
  if (item == 0) {
    // With all as 0x1F, item 0 switches between 0 and 0x1F.
    sel = (sel & 1) != 0 ? 0 : all;
  } else if (item >= 8) {
    return;
  } else if ((sel >> item & 1) != 0) {
    // Taking one item away also takes item 0 away, since it stands for the full set: 0x1F without
    // item 2 becomes 0x1A.
    sel = static_cast<uint8_t>(sel & ~(1u << item) & ~1u);
  } else {
    sel = static_cast<uint8_t>(sel | 1u << item);
    // Setting the last missing item brings item 0 with it: 0x0E with item 4 makes 0x1E, which is
    // turned into 0x1F.
    if (sel == (all & ~1u)) sel = all;
  }
}
// The delete selection's items 1 to 4 are the four (box, storage) pairs.
void ToggleDeleteSelection(uint8_t item) { ToggleSelection(gs_sms.delete_selection, item, 0x1F); }
// Whether the delete selection takes the box's SIM messages: all, or its
// (box, SIM) item (1 inbox, 3 outbox).
bool SimOfBoxSelected(uint8_t box) {
  // Items 1 and 3 are the SIM halves of the selection, in the same order as the pairs listed in
  // test 0x20; the two must be changed together.
  const uint8_t item = box == kInbox ? 1 : 3;
  return (gs_sms.delete_selection & 1) != 0 || (gs_sms.delete_selection >> item & 1) != 0;
}

// The held class-0 message on its own screen: the header band with the
// date and time of its time stamp, its text beneath.
void ShowClassZero() {
  lk_SetMenuType(kMenuTypeView);
  TsnTimeStamp header{};
  uint8_t packet[kPacketSize];
  // Without a held message, or when it cannot be encoded, the header stays blank and the text is
  // shown all the same.
  if (gs_sms.has_class0 != 0 && PacketOf(*reinterpret_cast<const spm::AppiSmsReceiveMsgInd*>(gs_sms.held_class0), packet)) {
    DateTimeTexts when{};
    TimeStampTexts(packet + kPkTime, &when);
    // The two structures are copied as raw bytes, so a change in the size of either must stop the
    // build.
    static_assert(sizeof header.field == sizeof when.part);
    std::memcpy(header.field, when.part, sizeof header.field);
  }
  tsn_SetDateTimeTexts(header);
  ShowText(gs_sms.display_text);
  tsn_DrawEditorHeader();
  DrawBody(lk3_3ReadEditBuffer(), kHeaderBottom);
  gs_sms.receive_result = 0;
}

constexpr uint16_t kRecipientTitle = 1220;

// The current recipient (the one at gv_SmsRecipientCount): cleared (2),
// into the edit buffer (3), taken from its slot 0 (4), or its number
// with the recipient text as the title (5).
void Recipient(uint16_t op) {
  const int8_t at = gs_sms.recipient_count;
  // The table has five entries. An index outside them makes the clearing and storing do nothing
  // and the reading give an empty text.
  const bool in_table = at >= 0 && at < 5;
  switch (op) {
    case 2:
      if (in_table) std::memset(gs_sms.recipients[at], 0, kNumberSize);
      return;
    case 3: ShowText(in_table ? gs_sms.recipients[at] : ""); return;
    case 4:
      if (in_table) std::snprintf(gs_sms.recipients[at], kNumberSize, "%s", ReadSlot0());
      return;
    case 5: {
      char title[48];
      // The title counts from 1, so the recipient at index 2 is shown as 3.
      std::snprintf(title, sizeof title, "%s %d", lk_get_text(kRecipientTitle), at + 1);
      Reg_Draw_Title(title, 0, 1);
      return;
    }
    default: return;
  }
}

// Deletes every handset message of a box in one rewrite.
void DeleteHandsetMessages(uint8_t box) {
  // Goes from the last row to the first, so that a deletion does not shift rows still to be
  // visited: with 4 entries, rows 3, 2, 1 and 0. An entry with any part on the SIM is left whole.
  for (uint16_t i = Count(box); i > 0; --i) {
    if (HasSimPart(static_cast<uint16_t>(i - 1), box) == 0) DeleteEntry(box, static_cast<uint16_t>(i - 1));
  }
}

}  // namespace

}  // namespace sms

using namespace sms;

namespace {

constexpr uint32_t kEngineHeapSize = 0x10000;
constexpr uint32_t kEngineBufferSize = 4096;
// The engine works in the module's heap; the buffer is handed over unused.
alignas(16) uint8_t g_engine_heap[kEngineHeapSize];
alignas(16) uint8_t g_engine_buffer[kEngineBufferSize];

}  // namespace

// Only remembers the function. It is called in sms0_0init, so it has to be installed before that
// runs for the engine to be started.
void sms_InstallEngineStart(SmsEngineStart start) { g_engine_start = start; }
// Takes a copy of the table. Until then its functions are null, and the code that uses them checks
// for that: folders count as empty, and names, renames and wallpapers from them are not available.
void sms_InstallMmsFiles(const SmsMmsFiles& files) { g_mms = files; }

void sms0_0init() {
  gs_sms = ModuleState{};
  // 0xFFFF stands for no row; the zero left by the reset would name the first picture.
  gs_sms.wallpaper_row = 0xFFFF;
  gs_sms.current_box = 3;
  gs_sms.msg_type_state = 5;
  gs_sms.recipient_count = 0;
  SetCurrentBox(0);
  // Without an installed start function engine_started stays 0, and the helpers that ask the
  // engine then answer with nothing found. A start result of 0 means success.
  if (g_engine_start != nullptr) {
    gs_sms.engine_started =
        g_engine_start(kEngineHeapSize, g_engine_heap, kEngineBufferSize, g_engine_buffer) == 0 ? 1 : 0;
    if (gs_sms.engine_started == 0) SMS_TRACE("MMI SMS> the messaging engine did not start");
  }
  gs_sms.stream_audio_open = 0;
  gs_sms.stream_stop_requested = 0;
  gs_sms.stream_level = kHauVolumeMiddle;
  StreamingReload();
}

// Sends the request for operation v_attrib2. For 0 to 7 the answer comes back in sms0_2rp under
// the same number. When there is no memory for a request, the operation ends quietly.
void sms0_1bs(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 0:
      if (r->v_attrib3 == 2) {
        // The failed record again, once its error has been held.
        if (gs_sms.has_error == 0 || gs_sms.has_last_sent == 0) return;
        gs_sms.has_error = 0;
        SendRecord(gs_sms.last_sent);
        gs_sms.send_pending = 1;
      } else if (r->v_attrib3 == 1) {
        SendNextPacket();
      }
      return;
    case 1: {
      gs_sms.memory_full = 0;
      uint16_t record = kNoIndex;
      // Three ways to find the record: the selected entry, the first match in the boxes of the
      // delete selection, or the first in one given box. Each call deletes a single record, so
      // deleting many means calling this again until none is found.
      if (r->v_attrib3 == 0) record = FirstSimPart(gs_sms.list_cursor, Box());
      else if (r->v_attrib3 == 1) {
        // The delete-all: the first SIM part of the selection's boxes.
        for (uint8_t box = kInbox; box <= kOutbox && record == kNoIndex; ++box) {
          if (!SimOfBoxSelected(box)) continue;
          for (uint16_t i = 0; i < Count(box) && record == kNoIndex; ++i) {
            record = FirstSimPart(i, box);
            // The row is remembered beside the record, because tasks 92 and 93 remove this part
            // from the list by those two values.
            gs_sms.delete_walk_index = i;
          }
        }
      } else if (r->v_attrib3 == 2 || r->v_attrib3 == 3) {
        const uint8_t box = r->v_attrib3 == 2 ? kInbox : kOutbox;
        for (uint16_t i = 0; i < Count(box) && record == kNoIndex; ++i) {
          record = FirstSimPart(i, box);
          gs_sms.delete_walk_index = i;
        }
      }
      // The request carries the record in one byte, so a number above 255 is treated like none
      // found.
      if (record == kNoIndex || record > 255) {
        SMS_TRACE("MMI SMS> no SIM record left to delete");
        return;
      }
      gs_sms.delete_walk_record = record;
      auto* m = NewRequest<spm::AppiSmsRecordReq>();
      if (m == nullptr) return;
      m->record = static_cast<uint8_t>(record);
      Send(APPI_SMS_DELETE_MSG_REQ, m);
      return;
    }
    case 2: return;
    case 3: {
      auto* m = NewRequest<spm::AppiSmsStatusMsgListReq>();
      if (m == nullptr) return;
      m->special_filter = 1;
      m->list_filter = ListStatus(Box());
      Send(APPI_SMS_STATUS_MSG_LIST_REQ, m);
      return;
    }
    case 4: {
      const uint8_t box = Box();
      uint16_t parts[kMaxParts];
      // In the outbox the parts looked for are the unsent ones, in the other boxes the unread
      // ones. Parts held in the handset need no request; their status is set directly below.
      const uint8_t n = SimPartsOfStatus(box, gs_sms.list_cursor, box == kOutbox ? kStUnsent : kStUnread, parts);
      if (n > 0) {
        auto* m = NewRequest<spm::AppiSmsSetNewMsgToStatusReadReq>();
        if (m == nullptr) return;
        m->record = static_cast<uint8_t>(parts[0]);
        m->spare = box;
        m->store_index.set(gs_sms.list_cursor);
        // The first part has its own field and up to 12 more follow it, with 0xFFFF in unused
        // places: three parts fill the first two of the twelve and leave ten empty.
        for (uint8_t i = 0; i < 12; ++i) m->further[i].set(i + 1u < n ? parts[i + 1] : 0xFFFF);
        if (r->v_attrib3 != 3 && gs_sms.recipient_count > 0) {
          const size_t n = strnlen(gs_sms.recipients[0], sizeof m->destination.text - 1);
          std::memcpy(m->destination.text, gs_sms.recipients[0], n);
          m->destination.text[n] = '\0';
        }
        Send(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_REQ, m);
      }
      // The list and the handset store are changed at once, without waiting for the SIM's answer.
      SetEntryRead(box, gs_sms.list_cursor);
      SetHandsetStatus(box, gs_sms.list_cursor, kStUnread, kStRead);
      return;
    }
    case 5: {
      auto* m = NewRequest<spm::AppiSmsReadParamReq>();
      if (m == nullptr) return;
      m->record = 1;
      Send(APPI_SMS_READ_PARAM_REQ, m);
      return;
    }
    case 6: SaveServiceCentre(); return;
    case 8:
    case 9:
    case 10:
      // The streaming service has no server in this system: nothing, and
      // no profile's password, leaves the handset.
      ShowText(lk_get_text(kNotAvailableText));
      return;
    case 7: SaveToSim(r->v_attrib3 == 1); return;
    case 13: {
      auto* m = NewRequest<spm::SmsAppiHeader>();
      if (m != nullptr) Send(APPI_SMS_ABORT_REQ, m);
      return;
    }
    case 11: {
      // Built by hand as a bare header with one parameter byte behind it, the user kind that the
      // opening request used.
      RtkMessage* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 1));
      if (m == nullptr) return;
      RtkParams(m)[0] = kStreamingUser;
      SendTo(PID_HAU, MOBI_HAU_CLOSE_REQ, m);
      return;
    }
    case 12: {
      auto* open = NewRequest<HauOpenReq>();
      if (open == nullptr) return;
      hau_InitRequestParam(kStreamingUser, &open->p);
      SendTo(PID_HAU, MOBI_HAU_OPEN_REQ, open);
      // Set as soon as the opening is sent. The loudspeaker is chosen and the volume set only
      // after that, and lack of memory for the loudspeaker request does not hold up the volume.
      gs_sms.stream_audio_open = 1;
      auto* organ = NewRequest<HauChangeOrganReq>();
      if (organ != nullptr) {
        organ->organ = kHauOrganLoudspeaker;
        SendTo(PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, organ);
      }
      hau3_3SetVolume(3, gs_sms.stream_level);
      return;
    }
    default: Defect("sms0_1bs", r->v_attrib2); return;
  }
}

void sms0_2rp(RtkMessage* m, uint8_t outcome, const MccRecord* r) {
  const uint8_t* d = Data(m);
  // Outcome 1 is the confirm; any other value goes on to the errors below.
  if (outcome == 1) {
    switch (r->v_attrib2) {
      case 0:
        // The pending flag falls only when the recipient count is down to 0, so with several
        // recipients it stays set through the earlier ones.
        if (gs_sms.recipient_count == 0 && gs_sms.send_index > 0) gs_sms.send_pending = 0;
        return;
      case 5: ReadParamConfirm(m); return;
      case 7: SaveConfirm(m); return;
      default:
        // Confirms of the other known operations need nothing done; only a number above 9 is
        // reported.
        if (r->v_attrib2 > 9) Defect("sms0_2rp", r->v_attrib2);
        return;
    }
  }
  switch (r->v_attrib2) {
    case 0:
      // Group and cause are kept for test 0x36, and the error flag also allows the repeat in
      // sms0_1bs.
      gs_sms.held_error[0] = d[0];
      gs_sms.held_error[1] = d[1];
      gs_sms.has_error = 1;
      gs_sms.send_pending = 0;
      ShowSendError(m);
      return;
    case 1: ShowError(APPI_SMS_DELETE_MSG_ERR, d); return;
    case 2: ShowError(APPI_SMS_READ_MSG_ERR, d); return;
    case 3: ShowError(APPI_SMS_STATUS_MSG_LIST_ERR, d); return;
    case 4: ShowError(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, d); return;
    case 5: ShowError(APPI_SMS_READ_PARAM_ERR, d); return;
    case 6: ShowError(APPI_SMS_SAVE_PARAM_ERR, d); return;
    case 7:
      // A failed save leaves the queue as well. If its entry stayed, the next confirm would be
      // listed with the wrong message's address and parts.
      if (gs_sms.save_count > 0) {
        --gs_sms.save_count;
        std::memmove(gs_sms.saves, gs_sms.saves + 1, gs_sms.save_count * sizeof(SimEntry));
      }
      ShowError(APPI_SMS_SAVE_MSG_ERR, d);
      return;
    case 8:
    case 9: return;
    default: Defect("sms0_2rp", r->v_attrib2); return;
  }
}

// Takes the messages that arrive without a request from this module, by their number.
void sms0_3ip(RtkMessage* m, const MccRecord* r) {
  switch (r->v_attrib2) {
    case 1: ListIndication(m); return;
    case 2: ReceiveIndication(m); return;
    case 3: WaitingIndication(m); return;
    case 5: ServicesIndication(m); return;
    case 6: gs_sms.stream_rate = Data(m)[0]; return;
    default: Defect("sms0_3ip", r->v_attrib2); return;
  }
}

uint8_t sms0_4if(RtkMessage*, const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  // The mailbox is asked first and claims its own numbers; only those it does not know reach the
  // switch. A case added below under a number the mailbox already serves would not be reached.
  if (uint8_t answer = 0; sms_MailboxCondition(r->v_attrib2, a, &answer)) return answer;
  const uint8_t box = Box();
  const uint16_t cur = gs_sms.list_cursor;
  switch (r->v_attrib2) {
    case 0x01:
      if (box > 1) return 0;
      return (a == 0 && Count(box) == 0) || a < Count(box) ? 1 : 0;
    case 0x02: return UnreadCount() != 0 ? 1 : 0;
    case 0x04: return EmptyFirst();
    case 0x05: return Eq(gs_sms.send_pending, a);
    case 0x06: return Eq(a, 0);
    case 0x08: return Eq((gs_sms.casein_write & 0x01) != 0, a);
    case 0x0A: return Eq((gs_sms.casein_write & 0x02) != 0, a);
    case 0x19: return Eq((gs_sms.casein_write & 0x04) != 0, a);
    case 0x1A: return Eq((gs_sms.casein_write & 0x08) != 0, a);
    case 0x09: return Eq(gs_sms.receive_result, a);
    case 0x0B: return Eq(sms2_GetSettingsByte3889(), a);
    case 0x0E: return Eq(sms2_GetFlag3848(), a);
    case 0x16:
    case 0x44: return Eq(box, a);
    case 0x1B: return Eq(gs_sms.msg_type_state, 5);
    case 0x1D: return Eq(StoreLoaded(), a);
    // Operand 5 asks whether nothing is selected; operands up to 7 ask for that one bit.
    case 0x1F: return a == 5 ? Eq(gs_sms.delete_selection, 0) : (a < 8 && (gs_sms.delete_selection >> a & 1) != 0);
    case 0x20: {
      if (gs_sms.delete_selection == 0x1F) return Count(kInbox) == 0 && Count(kOutbox) == 0 ? 1 : 0;
      // The pairs follow items 1 to 4 of the selection. The answer is 1 when nothing selected can
      // be deleted: selection 0x02 looks at the inbox on the SIM alone, and a single message there
      // makes it 0.
      const uint8_t pairs[4][2] = {{kInbox, kOnSim}, {kInbox, kInHandset}, {kOutbox, kOnSim}, {kOutbox, kInHandset}};
      for (uint8_t b = 0; b < 4; ++b) {
        if ((gs_sms.delete_selection >> (b + 1) & 1) != 0 && BoxHoldsStorage(pairs[b][0], pairs[b][1]) != 0) return 0;
      }
      return 1;
    }
    case 0x21: return Eq(UsedHandsetSlots() != 0, a);
    case 0x22: return Eq(UsedSimRecords() != 0, a);
    case 0x25: return Eq(a, 0);
    case 0x2D: return gs_sms.send_index <= gs_sms.send_total ? 1 : 0;
    // This test changes state: it lowers the count, which then is the index SendNextPacket uses.
    // With three recipients it answers 1 three times, leaving 2, 1 and 0, and then 0.
    case 0x2E:
      if (gs_sms.recipient_count <= 0) return 0;
      --gs_sms.recipient_count;
      return 1;
    case 0x2F: return gs_sms.recipient_count < 4 ? 1 : 0;
    case 0x33: return Eq(gs_sms.service_centre[0] == '\0', a);
    case 0x35: return Eq(gs_sms.entered_service_centre[0] == '\0', a);
    case 0x37: return gs_sms.msg_type != a ? 1 : 0;
    case 0x38: return Eq(gs_sms.msg_type, kMsgServiceLink);
    case 0x39: return gs_sms_ServiceLink.expired;
    case 0x3A: return Eq(gs_sms.store_result, a);
    case 0x3B: return HandsetStoreFull();
    case 0x3D: return Eq(gs_sms.service_flag, a);
    // Operand 0 asks for room for the message being sent, any other for the received parts of the
    // selected one.
    case 0x3E: return a == 0 ? (FreeHandsetSlots() >= gs_sms.send_total ? 1 : 0)
                             : (FreeHandsetSlots() >= ReceivedParts(cur, box) ? 1 : 0);
    case 0x45: return Eq(gs_sms.task37_value, a);
    case 0x46: return gs_sms.voicemail_icon != 0 ? 1 : 0;
    case 0x47: return Eq(gs_sms.waiting_mode, 2);
    case 0x48:
      SMS_TRACE("**Nb Total:[%d], Nb Received:[%d]", PartCount(cur, box), ReceivedParts(cur, box));
      return HasGroup(cur, box) != 0 && ReceivedParts(cur, box) > 1 ? 1 : 0;
    case 0x49: return gs_sms.send_index < gs_sms.send_total ? 1 : 0;
    case 0x4A: return Eq(HasSimPart(cur, box), a);
    case 0x4B:
      switch (a) {
        case 0: return HasSimPart(cur, box);
        case 1: return UsedSimRecords() != 0 ? 1 : 0;
        case 2: return BoxHoldsStorage(kInbox, kOnSim);
        case 3: return BoxHoldsStorage(kOutbox, kOnSim);
        default: return 0;
      }
    case 0x4F: return ListIcon(box, cur) == 185 ? 1 : 0;
    case 0x69: return Eq(static_cast<uint16_t>(gs_sms.recipient_count), a);
    case 0x6A: return FreeSimRecords() == 0 && FreeHandsetSlots() == 0 ? 1 : 0;
    case 0x6B: {
      // For box 0 the lookup ends after five rows at most, otherwise after the outbox's last row.
      const uint16_t n = box == 0 ? (Count(kInbox) < 5 ? Count(kInbox) : 5) : Count(kOutbox);
      return gs_sms.lookup_index < n ? 1 : 0;
    }
    case 0x6C: return (gs_look.v_flag.load() & FL_SMS_NOT_STORED) != 0 ? 1 : 0;
    case 0x6D: return Eq(gs_look.s_me.indicator_bar_shown, 1);
    case 0x87: return Eq(gs_look.s_me.wait_sub_state, 0);
    case 0x89: return Eq(sip_start_flag.load(), 0);
    case 0x91:
      if (gv_SpeakerPhoneMode != 0) return 0;
      std::printf("MMI SMS> Currently speaker phone mode is disabled. Speaker phone mode will be activated!!\n");
      return 1;
    case 0x6E: return 1;
    case 0x74: return gs_sms.recipient_count > 3 ? 1 : 0;
    case 0x75: return gs_sms.waiting_byte17 <= 1 ? static_cast<uint8_t>(1 - gs_sms.waiting_byte17) : 0;
    case 0x76: return Eq(gs_sms.task106_value, a);
    case 0x7C: return Eq(gs_sms.task118_value, 1);
    case 0x82: return Eq(gs_sms.msg_type, a);
    case 0x8B: return Eq(gv_sms_record_from_mbox, 1);
    case 0x8C: {
      // The notice can be read once: asking clears it, so a second test answers 0 until a new
      // notice arrives.
      const uint8_t v = gs_sms.upgrade_notice;
      gs_sms.upgrade_notice = 0;
      return Eq(v, 1);
    }
    case 0x92: {
      const char* t = lk3_3ReadEditBuffer();
      // atoi gives 0 for a text that does not start with a number, and 0 counts as outside 1 to 5,
      // so such input also answers 1.
      const int n = t != nullptr ? std::atoi(t) : 0;
      return n < 1 || n > 5 ? 1 : 0;
    }
    // The editor's values, the presets' and the number extraction's.
    case 0x07: return Eq(gs_sms.edit_flag, a);
    case 0x0C: return Eq(gs_sms.kind_char, a);
    case 0x0F: return Eq(gs_sms.preset_index, a);
    case 0x10: return Eq(gs_sms.sub_mode, a);
    case 0x17: return Eq(gs_sms.extract_count, a);
    case 0x18: return Eq(gs_sms.preset_empty, a);
    case 0x28: return Eq(TsnWriteStyle.size, a);
    case 0x29: return Eq(TsnWriteStyle.mode, a);
    case 0x2A: return Eq(TsnWriteStyle.bold, a);
    case 0x2B: return Eq(TsnWriteStyle.italic, a);
    case 0x2C: return Eq(TsnWriteStyle.align, a);
    case 0x30: return Eq(gs_sms.too_long, a);
    case 0x31: return Eq(gs_sms.refused, a);
    case 0x03: {
      // Besides answering, this records whether the buffer is empty and forgets the reply number
      // when it is. Operand 1 asks for a text, operand 0 for an empty buffer.
      const uint8_t v = EmptyFirst();
      if (v == 1) gs_sms.reply_number[0] = '\0';
      gs_sms.eb_empty = v;
      return Eq(v == 1 ? 0 : 1, a);
    }
    case 0x0D: return Eq(SettingBit(eep::block::HEE_SETTINGS_BITFIELD1, 2, 0x08) ? 1 : 0, a);
    case 0x23: {
      const uint32_t mode = EngineDisplayMode();
      // This test has a side effect that 0x24 has not: in softkey mode the stored engine screens
      // are cleared from the stack before the answer is given.
      if (mode == kTsnModeSoftkeys) ClearEngineContexts();
      return Eq(mode, a);
    }
    case 0x24: return EngineDisplayMode() != a ? 1 : 0;
    case 0x26: return EngineObjectCount() != 0 ? 1 : 0;
    case 0x32: {
      const uint8_t n = PacketCount();
      // Operand 1 asks for more packets than may be sent, operand 2 for exactly the limit; any
      // other operand answers 1.
      return a == 1 ? (n > kMaxSendPackets ? 1 : 0) : a == 2 ? Eq(n, kMaxSendPackets) : 1;
    }
    case 0x34:
      // On the reply path the question is whether the answered message brought a centre of its
      // own, which takes at least 2 octets; otherwise it is about the held centre.
      if (ReplyPath()) return Eq(gs_sms.replied_centre_octets < 2, a);
      return Eq(gs_sms.service_centre[0] == '\0', a);
    case 0x36:
      // The cause must be the operand and must come from the group that belongs to it: 0x5E with
      // group 0x10, or 10 with group 'E'. The same cause from another group answers 0.
      return gs_sms.has_error != 0 && gs_sms.held_error[1] == a &&
                     ((a == 0x5E && gs_sms.held_error[0] == 0x10) || (a == 10 && gs_sms.held_error[0] == 'E'))
                 ? 1
                 : 0;
    case 0x3F:
    case 0x41: return Eq(PacketCount() <= FreeHandsetSlots(), a);
    // Tests 0x40 and 0x42 speak for row 1, the SIM, and 0x43 for row 0, the handset. With the
    // other row chosen they answer 0 whatever the operand is.
    case 0x40: return GetSelectedIndex() == 1 && Eq(PacketCount() <= FreeSimRecords(), a) ? 1 : 0;
    case 0x42: return GetSelectedIndex() == 1 && Eq(FreeSimRecords() != 0, a) ? 1 : 0;
    case 0x43: return GetSelectedIndex() == 0 && Eq(FreeHandsetSlots() != 0, a) ? 1 : 0;
    case 0x4C:
    case 0x4D: {
      uint16_t parts[kMaxParts];
      return Eq(SimPartsOfStatus(box, cur, static_cast<uint8_t>(r->v_attrib4), parts) != 0, a);
    }
    case 0x4E: {
      if (box != kOutbox || (gs_sms.casein_write & 0x01) == 0) {
        SMS_TRACE("IF_SMS_STATUS_SENT FALSE");
        return 0;
      }
      uint16_t parts[kMaxParts];
      return SimPartsOfStatus(box, cur, kStSent, parts) != 0 || SimPartsOfStatus(box, cur, kStUnsent, parts) != 0 ? 1
                                                                                                                  : 0;
    }
    case 0x67: {
      // Turns the value set by task 96 into the answer: entered outside a call gives 2, entered
      // during a call gives 1, and not entered gives 3 in a call and 0 otherwise.
      const uint8_t v = gs_sms.editor_entered == 1 ? 2 : gs_sms.editor_entered == 2 ? 1 : lk_IsInCall() != 0 ? 3 : 0;
      return Eq(v, a);
    }
    case 0x68: return (gs_sms.casein_write & a) == a ? 1 : 0;
    case 0x6F: case 0x70: case 0x71: case 0x72: case 0x73:
      // The five numbers stand for user events 1 to 5: 0x6F - 0x6E is 1.
      return Eq(lk6_IsUserWaitStored(0, static_cast<uint16_t>(r->v_attrib2 - 0x6E)) != 0, a);
    case 0x77: return gs_sms.lookup_buffer[0] == '\0' ? 1 : 0;
    case 0x84: {
      const char* t = lk3_3ReadEditBuffer();
      return t != nullptr && (std::strchr(t, '\\') != nullptr || std::strchr(t, '/') != nullptr) ? 1 : 0;
    }
    case 0x52: return gs_sms.sound_delete == 0 ? 1 : 0;
    case 0x5B: return Eq(gs_sms.browser_kind, 3);
    case 0x93: return Eq(gs_sms.mbox_save_failed, a);
    case 0x85: return (gs_sms.sound_delete & a) != 0 ? 1 : 0;
    // Operand 6 asks whether no streaming item is selected, the others whether that item is.
    case 0x8D: return a == 6 ? (gs_sms.streaming_mask == 0 ? 1 : 0) : a < 8 && (gs_sms.streaming_mask >> a & 1) != 0;
    case 0x8E: return StreamingTakeActive() ? 1 : 0;
    case 0x8F: return StreamingInUseHasNoServer() ? 1 : 0;
    case 0x90: return Eq(StreamingSwitchResult(), a);
    default:
      Defect("sms0_4if", r->v_attrib2);
      return 0;
  }
}

constexpr uint16_t kWindowRows = 5;

namespace {
void ViewerHeader();
}  // namespace

void sms0_5task(const MccRecord* r) {
  const uint16_t a = r->v_attrib3, b = r->v_attrib4;
  switch (r->v_attrib2) {
    case 0:
      gs_sms.current_box = static_cast<uint8_t>(a);
      SetCurrentBox(static_cast<uint8_t>(a));
      return;
    case 6: gs_sms.receive_result = 0; return;
    case 7: SaveBit(eep::block::HEE_SETTINGS_BITFIELD1, 2, 0x08, (a & 1) != 0); return;
    case 8: SaveBit(eep::block::HEE_SETTINGS_BITFIELD2, 0, 0x20, (a & 1) != 0); return;
    case 16:
      if (a == 0) {
        SMS_TRACE(Box() == kOutbox ? "TASK_SMS_CREATE_MENU(OUTBOX)" : "TASK_SMS_CREATE_MENU(INBOX)");
        // Stored contexts of either list screen are cleared before the list is built again, so
        // that neither can come back with rows of the old one.
        for (const uint8_t state : {MCC_LONG_LIST_SMS_INBOX_S, MCC_LONG_LIST_SMS_OUTBOX_S}) {
          if (const uint8_t p = lk6_IsStateStored(0, state); p != 0) lk6_ClearOneContext(0, p);
        }
        BuildBoxList(Box());
      } else if (a == 1 || a == 2) {
        PresetLists(a == 2);
      } else if (a == 3) {
        ExtractionList();
      }
      return;
    case 24:
      // The client is closed before the next message is opened, so that nothing of the one shown
      // before stays with the engine.
      tsn_CloseClient();
      OpenSelected();
      return;
    case 32: {
      const uint16_t selected = GetSelectedIndex();
      if (a == 0) gs_sms.list_cursor = DspList.current;
      else if (a == 1) SaveValidity(static_cast<uint8_t>(selected));
      else if (a == 2) {
        // A row past the presets is stored as kPresets, which reads as an empty text and which
        // SavePreset refuses.
        gs_sms.preset_index = static_cast<uint8_t>(selected < kPresets ? selected : kPresets);
        char text[kPresetChars * 3 + 1];
        PresetText(gs_sms.preset_index, text, sizeof text);
        ShowText(text);
      } else if (a == 3) {
        InsertPreset(static_cast<uint8_t>(selected));
      } else if (a == 4) {
        if (selected < gs_sms.extract_count) {
          std::snprintf(gs_sms.name_text, sizeof gs_sms.name_text, "%s", gs_sms.extracted[selected]);
          if (b != 0) CopyMenuTextTitle(gs_sms.name_text, gs_lk_Menu.CurrentMenu);
        }
      }
      else if (a == 5) gs_sms.msg_type_state = static_cast<uint8_t>(selected + 5);
      else if (a == 6) {
        gs_sms.kind_char = tsn_MessageKindChar(static_cast<uint8_t>(selected));
        gs_sms.kind_item = static_cast<uint8_t>(selected);
      }
      else if (a == 7 && selected < 5) ToggleDeleteSelection(static_cast<uint8_t>(selected));
      return;
    }
    case 71: sms6_LoadMailbox(); return;
    case 44:
      gs_sms.mms_images =
          CountMmsFolder(kSmsMmsPictureFolder, "TASK_MBOX_INIT_MMS_IMAGE (MMS Image   folder read failed!)");
      SMS_TRACE("gv_NbMMSImage = [%d]", gs_sms.mms_images);
      return;
    case 45:
      gs_sms.mms_sounds =
          CountMmsFolder(kSmsMmsSoundFolder, "TASK_MBOX_INIT_MMS_SOUND (MMS Image   folder read failed!)");
      SMS_TRACE("gv_NbMMSSound = [%d]", gs_sms.mms_sounds);
      return;
    case 46:
      gs_sms.mms_voices =
          CountMmsFolder(kSmsMmsVoiceFolder, "TASK_MBOX_INIT_MMS_VOICE (MMS Image   folder read failed!)");
      SMS_TRACE("gv_NbMMSVoice = [%d]", gs_sms.mms_voices);
      return;
    case 51: DeleteSelectedPicture(); return;
    case 52:
      sms6_DeleteMboxMelody(gs_sms.mbox_selected);
      sms_RefreshMailboxCounts();
      return;
    case 54: RenameSelected(a); return;
    case 63:
      if (a == 1 || a == 2) PlaySelectedMelody();
      return;
    case 65: imy_PlayEmsMelody(TsnCurrentMelody.data, TsnCurrentMelody.length, TsnCurrentMelody.format); return;
    case 66:
      if (gs_sms.extracted_kind == 1) {
        tsn_ShowCurrentPicture();
      } else if (gs_sms.extracted_kind == 2) {
        gs_sms.browser_kind = 2;
        gs_sms.object_index = kTsnChooserCurrent;
        tsn_DrawObjectChooser(2, kTsnChooserCurrent, 0);
      }
      return;
    case 67: MelodyMenuList(); return;
    case 68: SaveExtracted(); return;
    case 75:
      // The operand names the style item and the chosen row its value; the style is set first and
      // then applied to the text.
      tsn_SetWriteStyle(static_cast<uint8_t>(a & 0xFF), static_cast<uint8_t>(GetSelectedIndex()));
      tsn_ApplyWriteStyle();
      return;
    case 114:
      if (a == 1) ShowDetails(b);
      return;
    case 115:
      sms6_SetTwoLineEditBuffer(lk_get_text(kDetailsFirstText),
                                lk_get_text(a == 0 ? kDetailsSizeText : kDetailsFormatText), "");
      return;
    case 116: sms6_SetTwoLineEditBuffer(lk_get_text(kDetailsOtherText), "", ""); return;
    case 117: MmsPictureAsWallpaper(); return;
    case 119: RenameMmsPicture(); return;
    case 50:
      if (a == 0) gs_sms.browser_kind = static_cast<uint8_t>(b);
      return;
    case 53:
      SMS_TRACE("TASK_MBOX_INSERT_NAME");
      if (b == 0) MboxSelectedName(a == 3);
      else ShowText(ReadSlot0());
      return;
    case 55: lk_SetCurLongList(3, a == 0 ? gs_sms.mbox_selected : gs_sms.mbox_shown); return;
    case 121: lk_SetCurLongList(2, a == 0 ? gs_sms.mbox_selected : gs_sms.mbox_shown); return;
    case 58:
    case 59:
    case 69:
    case 70: MboxPictureStep(a); return;
    case 60: sms_RefreshMailboxCount(0); return;
    case 61: sms_RefreshMailboxCount(1); return;
    case 62: sms_RefreshMailboxCount(2); return;
    case 64: gs_sms.mbox_selected = GetSelectedIndex(); return;
    // Text-choice lists leave their row in the edit buffer's variable, so this reads it there,
    // unlike task 64 above, which asks for the selected index.
    case 74: gs_sms.mbox_selected = ChosenRow(); return;
    case 72: sms_MboxViewerReset(); return;
    case 73: MboxSlotList(a == 1); return;
    case 111:
      sms6_DeleteAllMboxImages();
      sms6_DeleteAllMmsImages();
      lk3_7WriteVariable(100);
      return;
    case 112:
      SMS_TRACE("TASK_MBOX_DELETE_ALL_SOUND");
      if ((gs_sms.sound_delete & kSoundDeleteVoice) != 0) sms6_DeleteAllMmsVoices();
      if ((gs_sms.sound_delete & kSoundDeleteMelody) != 0) sms6_DeleteAllMmsMelodies(gv_selected_line);
      lk3_7WriteVariable(100);
      return;
    case 113:
      sms6_DeleteAllMboxMelodies();
      sms6_DeleteAllMmsMelodies(gv_selected_line);
      return;
    case 122:
      if (AniGifPlay != 0) sms6_ReleaseMmsImage();
      return;
    case 83: {
      const char* t = lk3_3ReadEditBuffer();
      std::snprintf(gs_sms.entered_service_centre, sizeof gs_sms.entered_service_centre, "%s", t != nullptr ? t : "");
      return;
    }
    case 10:
      if (a == 1) ReminderCheck();
      else if (a == 2) {
        sms2_ResetAlertVibration();
        sms2_CheckMemoryStatus(0);
      } else if (a == 4) sms2_PlayMessageAlert();
      return;
    case 13:
      gs_sms.task13_value = static_cast<uint8_t>(a);
      gs_sms.msg_type = 0;
      return;
    case 17: {
      const uint16_t n = Count(Box());
      if (n == 0) return;
      uint16_t& cur = gs_sms.list_cursor;
      uint16_t& top = gs_sms.window_top;
      if (a == 0) {
        // The cursor wraps at both ends and the window of five rows follows. With 8 messages, up
        // from row 0 gives row 7 with the window at 3; down from row 4 gives row 5 and moves the
        // window from 0 to 1.
        if (cur == 0 || cur >= n) {
          cur = static_cast<uint16_t>(n - 1);
          top = n > kWindowRows ? static_cast<uint16_t>(n - kWindowRows) : 0;
        } else {
          --cur;
          if (cur < top) top = cur;
        }
      } else {
        if (cur + 1u >= n) {
          cur = 0;
          top = 0;
        } else {
          ++cur;
          if (cur >= top + kWindowRows) top = static_cast<uint16_t>(cur - kWindowRows + 1);
        }
      }
      return;
    }
    case 21: Sort(Box()); return;
    case 27: ShowClassZero(); return;
    case 31:
      // Operand 0x10 replaces the whole word, with 0x0F or with 0, and so drops the higher bits
      // too. Other operands set or clear just their own bits.
      if (a == 0x10) gs_sms.casein_write = b != 0 ? 0x0F : 0;
      else if (b != 0) gs_sms.casein_write = static_cast<uint16_t>(gs_sms.casein_write | a);
      else gs_sms.casein_write = static_cast<uint16_t>(gs_sms.casein_write & ~a);
      return;
    case 36: {
      uint8_t packet[kPacketSize];
      if (gs_sms.has_class0 == 0) return;
      if (PacketOf(*reinterpret_cast<const spm::AppiSmsReceiveMsgInd*>(gs_sms.held_class0), packet)) {
        StoreReceived(packet, kStRead);
      }
      return;
    }
    case 37: gs_sms.task37_value = static_cast<uint8_t>(a); return;
    case 38: {
      ViewerHeader();
      char view[160];
      sms5_BuildServiceLinkView(Box(), gs_sms.list_cursor, view, sizeof view);
      ShowText(view);
      return;
    }
    case 39: lk3_7WriteVariable(a); return;
    // Uses the number task 42 counted, so that task has to run first: 3 messages give 2500.
    case 41: lk3_7WriteVariable(500 * gs_sms.sim_to_delete + 1000); return;
    case 42: {
      uint8_t n = 0;
      for (uint8_t box = kInbox; box <= kOutbox; ++box) {
        if (!SimOfBoxSelected(box)) continue;
        // Counts entries and not records: a message with three parts on the SIM adds 1.
        for (uint16_t i = 0; i < Count(box); ++i) n = static_cast<uint8_t>(n + (HasSimPart(i, box) != 0 ? 1 : 0));
      }
      gs_sms.sim_to_delete = n;
      SMS_TRACE("gv_SmsNumSimMsgToDelete : %d", n);
      return;
    }
    case 43: MemoryLines(SimRecordCount() != 0); return;
    case 82: MemoryTexts(" : %d / %d", SimRecordCount() != 0); return;
    case 100: MemoryLines(); return;
    case 78:
      switch (a) {
        case 0:
          std::memset(gs_sms.recipients, 0, sizeof gs_sms.recipients);
          gs_sms.recipient_count = 0;
          return;
        case 1:
          if (gs_sms.recipient_count < 5) {
            const char* t = lk3_3ReadEditBuffer();
            // The count moves on after the number is stored, so it always points at the next free
            // entry. A sixth number is ignored.
            std::snprintf(gs_sms.recipients[gs_sms.recipient_count++], kNumberSize, "%s", t != nullptr ? t : "");
          }
          return;
        default: Recipient(a); return;
      }
    case 80: gs_sms.delete_selection = 0; return;
    case 81: EmptyLists(); return;
    case 84: DeleteHandsetMessages(a == 0 ? kInbox : kOutbox); return;
    case 87: {
      // The SIM record just deleted is the entry's first SIM part.
      const uint8_t box = Box();
      // The part is found anew from the list, so this has to run before anything else removes a
      // part of the same entry.
      const uint16_t first = FirstSimPart(gs_sms.list_cursor, box);
      if (first != kNoIndex) RemovePart(box, gs_sms.list_cursor, first, kOnSim);
      EraseHandsetParts(box, gs_sms.list_cursor);
      return;
    }
    case 88: DeleteEntry(Box(), gs_sms.list_cursor); return;
    case 89: gs_sms.send_index = 0; return;
    case 90: ++gs_sms.send_index; return;
    case 92:
    case 93: {
      const uint8_t box = r->v_attrib2 == 92 ? kInbox : kOutbox;
      RemovePart(box, gs_sms.delete_walk_index, gs_sms.delete_walk_record, kOnSim);
      // The entry leaves the list only when it is no group or its last part has gone: a group of
      // three parts on the SIM stays through two rounds and goes in the third.
      if (HasGroup(gs_sms.delete_walk_index, box) == 0 || GroupEmpty(gs_sms.delete_walk_index, box) != 0) {
        DeleteEntry(box, gs_sms.delete_walk_index);
      }
      return;
    }
    case 95:
      gs_sms.memory_full = 0;
      spm_MemoryAvailIfExceeded();
      return;
    case 1: SaveBit(eep::block::HEE_SETTINGS_BITFIELD, 0, 0x08, (a & 1) != 0); return;
    case 2: {
      char number[kNumberSize] = {};
      tsn_GetSenderNumber(number, sizeof number);
      std::snprintf(gs_sms.reply_number, sizeof gs_sms.reply_number, "%s", number);
      ShowText(number);
      return;
    }
    case 4: gs_sms.edit_flag = static_cast<uint8_t>(a); return;
    case 3:
      WriteSlot(2, gs_sms.extract_count > 0 ? gs_sms.extracted[gs_sms.extract_count - 1] : "");
      return;
    case 9: SavePreset(); return;
    case 11: ShowText(gs_sms.name_text); return;
    case 19: TypeConfirm(); return;
    case 35: LookupResult(); return;
    case 76:
      ShowText(gs_sms.reply_number);
      gs_sms.eb_empty = 0;
      return;
    case 77: gs_sms.send_option = static_cast<uint8_t>(a); return;
    case 79:
      if (a < kLkMenuIndexImageSize) {
        // Picks one of two images for the row by whether its item is selected; the outer check
        // keeps the operand inside the image table.
        gs_lk_Menu.ga_MenuIndexImage[a] = static_cast<char>(a < 8 && (gs_sms.delete_selection >> a & 1) != 0 ? 0x2E : 0x2F);
      }
      return;
    case 85: gs_sms.save_index = 0; return;
    case 86: ++gs_sms.save_index; return;
    case 99: LookupStep(b); return;
    case 102: {
      // The context waiting for the event is cleared first, if there is one; the engine's stored
      // screens go in either case.
      const uint8_t p = lk6_IsUserWaitStored(0, a);
      if (p != 0) lk6_ClearOneContext(0, p);
      ClearEngineContexts();
      return;
    }
    case 103: ReportScreen(a); return;
    case 105: tsn_EndSend(); return;
    case 108: {
      uint8_t sel = 0;
      if (DspList.items != nullptr) {
        // The first row stands for the voice clips and the second for the melodies, so two ticks
        // give 0x06. The list length is checked before a row is read, and an absent list selects
        // nothing.
        if (DspList.count > 0 && DspList.items[0].tick != 0) sel |= kSoundDeleteVoice;
        if (DspList.count > 1 && DspList.items[1].tick != 0) sel |= kSoundDeleteMelody;
      }
      gs_sms.sound_delete = sel;
      return;
    }
    case 123: UpgradeNotice(); return;
    case 23: {
      uint8_t packets[kMaxSendPackets][kPacketSize];
      const uint8_t n = FetchPackets(kMaxSendPackets, packets);
      // FetchPackets fills the array only when the count is within the limit, so a larger count
      // must not reach SaveComposed; the result is then 0.
      gs_sms.store_result = n >= 1 && n <= kMaxSendPackets ? SaveComposed(packets, n, static_cast<uint8_t>(a)) : 0;
      tsn_FreeBuiltMessages();
      return;
    }
    case 26: {
      uint8_t packets[kMaxParts][kPacketSize];
      const uint8_t n = FetchPackets(kMaxParts, packets);
      if (n >= 1 && n <= kMaxParts) CopyPackets(packets, n, Box());
      tsn_FreeBuiltMessages();
      return;
    }
    case 12: EditorEvent(a, b); return;
    case 14: ChooserStep(a); return;
    case 15: lk_StopMmiTimer(MMI_TESSAN_ANIM_TIMER); return;
    case 18:
      if (a == 0) {
        SMS_TRACE("** TASK_SMS_REGISTER_RESTORE_FUNCTION**");
        // Registered under the kind that ClearEngineContexts looks for; with another kind the
        // stored engine screens would no longer be found there.
        lk6_RegisterRestoreProc(kEngineScreenKind, nullptr, 0, Tsn_FuncStoreContext, Tsn_FuncRestoreContext, nullptr);
      }
      return;
    case 20: lk_StopMmiTimer(MMI_TESSAN_TIMER); return;
    case 22:
      if (a == 3) {
        const int8_t at = gs_sms.recipient_count;
        tsn_BuildMessagesToSave(static_cast<uint8_t>(b & 0xFF), at >= 0 && at < 5 ? gs_sms.recipients[at] : "");
        tsn_FreeBuiltMessages();
      } else {
        Defect("sms0_5task 22", a);
      }
      return;
    case 25: LoadSelectedParts(); return;
    case 33: SeedEditor(); return;
    case 30:
      if (a == 0) gs_sms.browser_kind = static_cast<uint8_t>(b);
      else if (a == 1) gs_sms.sub_mode = static_cast<uint8_t>(b);
      else if (a == 2) gs_sms.delete_selection = 0;
      return;
    case 91: return;  // the (box, storage) pairs are read when tested
    // Moves the entry's handset parts from unread to read, or from unsent to sent. In the second
    // case the recipient goes along when one is entered, otherwise null.
    case 94:
      if (a == kStUnread) SetHandsetStatus(Box(), gs_sms.list_cursor, kStUnread, kStRead);
      else if (a == kStUnsent) {
        const int8_t at = gs_sms.recipient_count;
        const bool known = at >= 0 && at < 5 && gs_sms.recipients[at][0] != '\0';
        SetHandsetStatus(Box(), gs_sms.list_cursor, kStUnsent, kStSent, known ? gs_sms.recipients[at] : nullptr);
      }
      return;
    case 96:
      // 1 and 2 record whether the editor was opened outside or during a call, and 0 that it was
      // left; test 0x67 reads the value.
      gs_sms.editor_entered = a == 1 ? (lk_IsInCall() != 0 ? 2 : 1) : 0;
      SMS_TRACE(a == 1 ? "INCALL_TEXT_EDITOR:CHECK[%d]" : "INCALL_TEXT_EDITOR:RESET[%d]", gs_sms.editor_entered);
      return;
    case 104: ShowText(lk_get_text(kConfirmText)); return;
    case 107: lk_SetCurLongList(static_cast<uint8_t>(a), b); return;
    case 110: gs_sms.sound_delete = kSoundDeleteVoice; return;
    case 97: gs_sms.lookup_index = 0; return;
    case 98: ++gs_sms.lookup_index; return;
    case 101: sms2_UpdateMemoryIndicators(static_cast<uint8_t>(a)); return;
    case 106: gs_sms.task106_value = 1; return;
    case 118: gs_sms.task118_value = static_cast<uint8_t>(a); return;
    case 120: sms2_63ControlMemoryFullIcon(); return;
    case 124: gv_sms_record_from_mbox = static_cast<uint8_t>(a); return;
    case 138: gs_sms.stream_rate = a; return;
    case 125: {
      char text[96];
      StreamingField(static_cast<uint8_t>(a), text, sizeof text);
      ShowText(text);
      return;
    }
    case 126:
      // Operand 7 sets the selection from the second operand; any other names the field that takes
      // the text of slot 0.
      if (a == 7) StreamingSetSelection(b);
      else StreamingSetField(static_cast<uint8_t>(a), ReadSlot0());
      return;
    case 127: FillBoxColorInvalid(0, 20, 128, 90, kBodyBack); return;
    case 128: gs_sms.streaming_mask = StreamingSelectionMask(); return;
    case 129:
      if (a < kLkMenuIndexImageSize) {
        gs_lk_Menu.ga_MenuIndexImage[a] = static_cast<char>(a < 8 && (gs_sms.streaming_mask >> a & 1) != 0 ? 0x2E : 0x2F);
      }
      return;
    // The same rules as for the delete selection, here with items 1 to 5 under item 0.
    case 130: ToggleSelection(gs_sms.streaming_mask, static_cast<uint8_t>(GetSelectedIndex()), 0x3F); return;
    case 131: StreamingSetEdited(static_cast<uint8_t>(GetSelectedIndex())); return;
    case 132: {
      static LkTextChoiceEntry names[5];
      static LkTextChoiceList list{};
      for (uint8_t i = 0; i < 5; ++i) names[i] = LkTextChoiceEntry{0, {}, StreamingName(i)};
      list = LkTextChoiceList{5, 0, names};
      lk3_9WritePointer(&list);
      return;
    }
    case 133: StreamingSwitch(static_cast<uint8_t>(a)); return;
    case 134: {
      char text[400];
      StreamingDetails(text, sizeof text);
      ShowText(text);
      return;
    }
    case 135:
      if (a == 1) {
        char band[32] = " ";
        // At 100 the text is a single blank, which takes the buffering line away again.
        if (gs_sms.stream_rate != 100) std::snprintf(band, sizeof band, "Buffering... %u %%", static_cast<unsigned>(gs_sms.stream_rate));
        ShowText(band);
      }
      return;
    case 136: gs_lk_WorldTime.selected = static_cast<uint8_t>(a); return;
    case 137:
      if (a == 0) StreamingUseFirstWithServer();
      return;
    case 5: case 28: case 29: case 34: case 47: case 48: case 49: Defect("sms0_5task", r->v_attrib2); return;
    default:
      // A number up to 138 without a case above is passed over in silence; only higher ones are
      // reported.
      if (r->v_attrib2 > 138) Defect("sms0_5task", r->v_attrib2);
      return;
  }
}

namespace {

// The rows stand in the order of operations 0 to 7 of sms0_1bs and sms0_2rp, so a new pair belongs
// at the place of its number.
constexpr MmiReplyPair kSmsReplies[] = {
    {APPI_SMS_SEND_MSG_CNF, APPI_SMS_SEND_MSG_ERR},
    {APPI_SMS_DELETE_MSG_CNF, APPI_SMS_DELETE_MSG_ERR},
    {APPI_SMS_READ_MSG_CNF, APPI_SMS_READ_MSG_ERR},
    {APPI_SMS_STATUS_MSG_LIST_CNF, APPI_SMS_STATUS_MSG_LIST_ERR},
    {APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_CNF, APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR},
    {APPI_SMS_READ_PARAM_CNF, APPI_SMS_READ_PARAM_ERR},
    {APPI_SMS_SAVE_PARAM_CNF, APPI_SMS_SAVE_PARAM_ERR},
    {APPI_SMS_SAVE_MSG_CNF, APPI_SMS_SAVE_MSG_ERR},
};

uint8_t VoicemailStep() { return gs_sms.voicemail_icon; }
void AlertStep() { sms2_CheckMemoryStatus(1); }
// The header of the message on show: its status, storage and whether it
// is part of a list.
void ViewerHeader() {
  const uint8_t box = Box();
  const uint16_t at = gs_sms.list_cursor;
  ListEntry e{};
  // If the entry cannot be read, the header is drawn as for a message on the SIM.
  const uint8_t storage = GetEntry(box, at, &e) ? e.storage : kOnSim;
  tsn_DrawViewerHeader(static_cast<uint8_t>(EntryStatus(at, box) & 0x07), storage, HasGroup(at, box));
  SMS_TRACE(" Table Index : %d ", at);
}

// The reminder replays the alert from its first step while the memory
// needs attention.
void ReminderStep() {
  ReminderExpired();
  // The indicators are brought up to date first. The vibration is then reset before the memory
  // check, so that the check starts the alert from its beginning.
  sms2_UpdateMemoryIndicators(MemoryStatus() & kMemSimFull);
  sms2_ResetAlertVibration();
  sms2_CheckMemoryStatus(0);
}

}  // namespace

// Connects the module with the rest of the interface by handing over function addresses. The start
// routine is only registered here, not run, so gs_sms keeps its initial values until then.
void sms_BindModule() {
  tsn_BindEditorContexts();
  mel_InstallEmsMelodyPlayer([](const uint8_t* data, uint32_t length) { imy_Play(data, length); });
  tsn_InstallScreenFrames({ViewerHeader, tsn_DrawEditorFrame});
  lk_BindMmiModuleInit("sms0_0init", sms0_0init);
  MmiModuleEntry e{};
  e.bs = sms0_1bs;
  e.rp = sms0_2rp;
  e.ip = sms0_3ip;
  e.cond = sms0_4if;
  e.task = sms0_5task;
  // The number of reply pairs is worked out from the table itself, so adding a row needs no change
  // here.
  e.replies = MmiReplyTable{kSmsReplies, static_cast<uint16_t>(sizeof kSmsReplies / sizeof kSmsReplies[0])};
  lk_BindMmiModule(LK_MOD_SMS, e);
  LkSmsServices s{};
  s.list_entry_text = sms3_GetListEntryText;
  s.find_next_list_entry = sms3_FindNextListEntry;
  s.set_list_entry_no_name = sms3_SetListEntryNoName;
  s.voicemail_step = VoicemailStep;
  s.alert_step = AlertStep;
  s.reminder_expired = ReminderStep;
  s.engine_timer_expired = tsn_EngineTimerExpired;
  s.mbox_animation_step = sms_MboxAnimationStep;
  s.engine_redraw = tsn_SendRefreshEvent;
  s.editor_title = tsn_DrawEditorTitle;
  s.refresh_title = tsn_RefreshTitle;
  s.editor_header = tsn_DrawEditorHeader;
  s.count_bar = sms_DrawCountBar;
  s.chooser_timer_expired = tsn_ChooserTimerExpired;
  // Reads the recipient count when the softkeys are redrawn and not now, so it follows the message
  // being written.
  s.edit_softkeys = [] { tsn_UpdateEditSoftkeys(gs_sms.recipient_count); };
  s.engine_softkey_mode = tsn_IsClientSoftkeyMode;
  lk_BindSmsServices(s);
}
