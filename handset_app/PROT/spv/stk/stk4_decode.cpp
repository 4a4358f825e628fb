// The table-driven decoder of proactive commands and control answers, its
// store routines per command and its value converters.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/stk/stk_decode.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/ids/message_ids.h"

namespace {

// The top bit of a tag byte decides what happens to an object that cannot be used. If set,
// decoding fails; if clear, the object is passed over. It is masked off before the tag is
// compared.
constexpr uint8_t kCrBit = 0x80;
constexpr uint8_t kTagDetails = 0x01;
constexpr uint8_t kTagAlpha = 0x05;
constexpr uint8_t kTagAddress = 0x06;
constexpr uint8_t kTagCapability = 0x07;
constexpr uint8_t kTagSubaddress = 0x08;
constexpr uint8_t kTagSs = 0x09;
constexpr uint8_t kTagUssd = 0x0A;
constexpr uint8_t kTagTpdu = 0x0B;
constexpr uint8_t kTagText = 0x0D;
constexpr uint8_t kTagTone = 0x0E;
constexpr uint8_t kTagItem = 0x0F;
constexpr uint8_t kTagItemId = 0x10;
constexpr uint8_t kTagResponseLength = 0x11;
constexpr uint8_t kTagFileList = 0x12;
constexpr uint8_t kTagDefaultText = 0x17;
constexpr uint8_t kTagNextAction = 0x18;
constexpr uint8_t kTagIcon = 0x1E;
constexpr uint8_t kTagItemIcons = 0x1F;
constexpr uint8_t kTagTimerId = 0x24;
constexpr uint8_t kTagTimerValue = 0x25;
constexpr uint8_t kTagBcRepeat = 0x2A;
constexpr uint8_t kTagImmediate = 0x2B;
constexpr uint8_t kTagDtmf = 0x2C;
constexpr uint8_t kTagDuration = 0x04;

bool Has(const StkDecoder* d, StkFacility f) {
  // The table numbers profile bytes from 1, hence the subtraction. Without a profile each facility
  // counts as absent.
  const StkProfileBit& b = kStkFacilityBits[static_cast<int>(f)];
  return d->profile != nullptr && (d->profile[b.byte - 1] & b.bit) != 0;
}

const StkCommandEntry* FindCommand(uint8_t type) {
  for (int i = 0; i < kStkCommandCount; ++i)
    if (kStkCommands[i].type == type) return &kStkCommands[i];
  return nullptr;
}

template <class T>
T* As(StkDecoder* d) {
  // Reinterprets the record without a check, so T has to be the layout that belongs to
  // d->command_id. Store and StoreDetails ensure this by switching on that id first.
  return reinterpret_cast<T*>(d->record);
}

void TrimSpaces(uint8_t* text, size_t size) {
  // The length is bounded by the field, as a full field may lack a closing zero. Trailing spaces
  // are then replaced by zeros from the end.
  size_t n = strnlen(reinterpret_cast<const char*>(text), size);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

}  // namespace

// The first byte of the value is the coding scheme and is not counted. Six octets give 48 / 7 = 6
// characters. Seven octets have room for eight, but if the last septet is a carriage return it is
// taken as filler and the result is 7.
size_t stk_Gsm7Characters(const uint8_t* value, size_t length) {
  if (length < 2) return 0;
  const size_t octets = length - 1;
  size_t n = octets * 8 / 7;
  if (octets % 7 == 0 && (value[length - 1] >> 1) == 0x0D) --n;
  return n;
}

namespace {

// A text string value (DCS, text) into a text field of `size` bytes
// (coding byte included), cut to the field.
void StoreText(StkDecoder* d, const uint8_t* v, size_t len, uint8_t* field, size_t size) {
  std::memset(field, 0, size);
  // An empty value is a valid text with its own coding, and returning here also keeps v[0] from
  // being read.
  if (len == 0) {
    field[0] = kStkTextNone;
    return;
  }
  // Applies just to fields of 275 bytes, which shrink to 161 including the coding byte when the
  // profile lacks extension text. Resizing such a record field would silently turn this limit off.
  if (size == 275 && !Has(d, StkFacility::kExtensionText)) size = 161;
  uint8_t dcs[2] = {};
  spm2_12DecodeDCS(v[0], dcs, 0);
  uint8_t* text = field + 1;
  const size_t room = size - 1;
  if (dcs[0] == 2) {
    field[0] = kStkTextUcs2;
    // The text is stored all the same; the flag leaves it to the caller to decide whether the
    // result is acceptable.
    if (!Has(d, StkFacility::kUcs2Display)) d->ucs2_text = true;
    uint8_t tmp[256];
    tmp[0] = kUpvUcs2Type80;
    const size_t n = std::min(len - 1, sizeof tmp - 1);
    std::memcpy(tmp + 1, v + 1, n);
    // Counts whole characters, so an odd last byte is dropped. Because of the type byte in tmp[0],
    // character number `chars` sits at 2 * chars - 1 and 2 * chars: the third at bytes 5 and 6.
    // Trailing zero characters are then removed.
    size_t chars = n / 2;
    while (chars > 0 && tmp[2 * chars - 1] == 0 && tmp[2 * chars] == 0) --chars;
    upv5_3Ucs2StrToAppi(text, room, tmp, 1 + 2 * chars, kUpvUcs2Type80);
    return;
  }
  if (dcs[0] == 0) {
    field[0] = kStkTextGsm7;
    // One byte of the room is held back for the closing zero.
    const size_t chars = std::min(stk_Gsm7Characters(v, len), room - 1);
    upv_Gsm7BitToPcc(v + 1, chars, text, room);
  } else {
    field[0] = kStkText8Bit;
    upv_Gsm8BitToPcc(v + 1, std::min(len - 1, room - 1), text, room);
  }
  TrimSpaces(text, room);
}

void StoreAlpha(StkDecoder* d, const uint8_t* v, size_t len, StkAlphaField* a) {
  // An empty alpha still counts as present, with coding kStkTextNone, so it can be told apart from
  // an alpha that was not sent.
  a->present = 1;
  std::memset(a->text, 0xFF, sizeof a->text);
  if (len == 0) {
    a->coding = kStkTextNone;
    return;
  }
  len = std::min(len, kStkAlphaUsed);
  // Here the first byte of the text itself tells the UCS2 form. The bytes are copied as received,
  // type byte included, whereas StoreText converts its UCS2 text. Unused bytes keep the 0xFF fill.
  if (v[0] == kUpvUcs2Type80 || v[0] == kUpvUcs2Type81 || v[0] == kUpvUcs2Type82) {
    a->coding = kStkTextUcs2;
    if (!Has(d, StkFacility::kUcs2Display)) d->ucs2_text = true;
    std::memcpy(a->text, v, len);
    return;
  }
  a->coding = upv0_8DecodGsmFormat(v, len, a->text, sizeof a->text);
}

void StoreIcon(const uint8_t* v, size_t len, StkIconField* i) {
  // A value too short for qualifier and identifier leaves the icon field as it was.
  if (len < 2) return;
  i->qualifier = v[0];
  i->id = v[1];
}

// Address value: TON/NPI, BCD digits; the digits up to a pause into
// `digits`, the rest into `dtmf`.
bool StoreAddress(const uint8_t* v, size_t len, uint8_t* ton_npi, uint8_t* digits, size_t digits_size,
                  uint8_t* dtmf, size_t dtmf_size) {
  if (len < 1) return false;
  *ton_npi = v[0] & 0x7F;
  char text[96] = {};
  upv3_2BcdToStr(v + 1, (len - 1) * 2, text, sizeof text);
  // The pause character stays with the second part: "123P45" is split into digits "123" and dtmf
  // "P45". Without a dtmf buffer the second part is dropped.
  const char* pause = std::strpbrk(text, "PpWw");
  const size_t n = pause == nullptr ? std::strlen(text) : static_cast<size_t>(pause - text);
  // A number that does not fit with its closing zero is refused, not cut, since a shortened number
  // would reach someone else.
  if (n >= digits_size) return false;
  std::memcpy(digits, text, n);
  digits[n] = 0;
  if (pause != nullptr && dtmf != nullptr) {
    const size_t m = std::strlen(pause);
    if (m >= dtmf_size) return false;
    std::memcpy(dtmf, pause, m + 1);
  }
  return true;
}

// Each file path of the list walked through the SIM access process's file
// index table; the first identifier that names a file is stored.
void StoreFileList(StkDecoder* d, const uint8_t* v, size_t len) {
  auto* r = As<StkRefreshRecord>(d);
  // Set even for an empty list, so the caller can tell an empty list from a missing one.
  d->has_file_list = true;
  if (len < 1) return;
  const uint8_t files = v[0];
  size_t at = 1;
  for (uint8_t f = 0; f < files && at + 1 < len && r->count < kStkRefreshFilesMax; ++f) {
    // A path starts with 3F 00; the next 3F 00 begins the next path.
    size_t end = at + 2;
    while (end + 1 < len && !(v[end] == 0x3F && v[end + 1] == 0x00)) end += 2;
    // Identifiers with an index up to 5 are stepped over as the path descends. The first higher
    // one ends the path and is stored if below 64. For 3F00 7F20 6F07, with the first two at 5 or
    // less, the index of 6F07 is the one tested for storing.
    for (size_t p = at; p + 1 < end && p + 1 < len; p += 2) {
      const uint16_t id = static_cast<uint16_t>(v[p] << 8 | v[p + 1]);
      const uint8_t index = sap_FileIndexOf(id);
      if (index <= 5) continue;
      if (index < 64) r->files[r->count++] = index;
      break;
    }
    at = end;
  }
}

// The TPDU after the service centre address; the RP length counts the
// address length byte, the address and the TPDU as stored.
bool StoreTpdu(StkDecoder* d, const uint8_t* v, size_t len, StkSendSmsRecord* r) {
  // The TPDU is placed right behind the address, so the address object must have been stored
  // before. Without one, address_length is 0 and the TPDU starts the data.
  size_t at = r->address_length;
  if (!d->sms_pack) {
    if (at + len > kStkSmsDataMax) return false;
    std::memcpy(r->data + at, v, len);
    r->rp_length = static_cast<uint8_t>(1 + at + len);
    return true;
  }
  // first octet, message reference, destination address, PID, DCS, VP, UD.
  if (len < 4) return false;
  // Offset of the protocol identifier: first octet, reference, digit count and address type make
  // four bytes, then two digits to a byte, rounded up. With 11 digits it is 4 + 6 = 10, and the
  // coding scheme is at 11.
  const size_t da = 2 + 2 + (v[2] + 1) / 2;
  if (da + 2 > len) return false;
  // Bits 0x18 of the first octet give the size of the validity period: 0x18 and 0x08 mean seven
  // bytes, 0x10 one byte, 0x00 none. The user data length follows it.
  size_t vp = (v[0] & 0x18) == 0x18 || (v[0] & 0x18) == 0x08 ? 7 : (v[0] & 0x10) != 0 ? 1 : 0;
  const size_t ud_at = da + 2 + vp;
  if (ud_at + 1 > len) return false;
  const uint8_t dcs = v[da + 1];
  // Two coding groups can mark 8-bit data: 0x04 matches the first test, 0xF6 the second. Other
  // codings are stored unpacked below, exactly as received.
  const bool eight_bit = (dcs & 0xCC) == 0x04 || (dcs & 0xF4) == 0xF4;
  if (!eight_bit) {
    if (at + len > kStkSmsDataMax) return false;
    std::memcpy(r->data + at, v, len);
    r->rp_length = static_cast<uint8_t>(1 + at + len);
    return true;
  }
  // The stated user data length is cut to the bytes actually present in the object.
  size_t ud_len = std::min<size_t>(v[ud_at], len - ud_at - 1);
  if (at + ud_at + 1 > kStkSmsDataMax) return false;
  std::memcpy(r->data + at, v, ud_at);
  // The two alphabet bits are cleared to announce the default alphabet that the text is packed
  // into: 0xF6 becomes 0xF2.
  r->data[at + da + 1] = dcs & static_cast<uint8_t>(~0x0C);
  uint8_t pcc[256] = {};
  upv_Gsm8BitToPcc(v + ud_at + 1, ud_len, pcc, sizeof pcc);
  uint8_t packed[141] = {};
  const size_t septets = std::min<size_t>(upv_PccToGsm7Bit(pcc, packed, 140), 160);
  // Septets are rounded up to whole octets: 160 give (1120 + 7) / 8 = 140, and 9 give 8. The
  // length byte written below counts septets, while rp_length counts octets.
  const size_t octets = (septets * 7 + 7) / 8;
  if (at + ud_at + 1 + octets > kStkSmsDataMax) return false;
  r->data[at + ud_at] = static_cast<uint8_t>(septets);
  std::memcpy(r->data + at + ud_at + 1, packed, octets);
  r->rp_length = static_cast<uint8_t>(1 + at + ud_at + 1 + octets);
  return true;
}

// Stores one simple object of the current command; `slot` is the
// descriptor index. False: the value cannot be held (0x32).
bool Store(StkDecoder* d, uint8_t slot, uint8_t tag, const uint8_t* v, size_t len) {
  // The command id, set by StoreDetails, selects the record layout; with id 0 the object is
  // ignored. The decoder has checked `len` against the descriptor's limits before the call, and
  // the fixed reads such as v[1] depend on those limits.
  const RtkMessageId id = d->command_id;
  uint8_t* rec = d->record;
  switch (id) {
    case APPI_STK_DISPLAY_TEXT_IND: {
      auto* r = As<StkDisplayTextRecord>(d);
      if (tag == kTagText) StoreText(d, v, len, &r->text.coding, sizeof r->text), d->has_text = true;
      if (tag == kTagImmediate) r->immediate = 1;
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      return true;
    }
    case APPI_STK_GET_INKEY_IND: {
      auto* r = As<StkGetInkeyRecord>(d);
      if (tag == kTagText) StoreText(d, v, len, &r->text.coding, sizeof r->text);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      return true;
    }
    case APPI_STK_GET_INPUT_IND: {
      auto* r = As<StkGetInputRecord>(d);
      if (tag == kTagText) StoreText(d, v, len, &r->text.coding, sizeof r->text);
      if (tag == kTagResponseLength) r->min_length = v[0], r->max_length = v[1];
      if (tag == kTagDefaultText) StoreText(d, v, len, &r->default_text.coding, sizeof r->default_text);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      return true;
    }
    case APPI_STK_PLAY_TONE_IND: {
      auto* r = As<StkPlayToneRecord>(d);
      if (tag == kTagAlpha) StoreAlpha(d, v, len, &r->alpha);
      if (tag == kTagTone) r->tone = v[0];
      if (tag == kTagDuration) r->duration = stk4_10DurationToTenths(v[0], v[1]);
      return true;
    }
    case MOBI_SAP_PROACTIVE_POLLING_REQ: {
      // The conversion may raise a short interval and writes it back, so poll_unit and
      // poll_interval afterwards hold the values in effect, not the ones received.
      d->poll_unit = v[0], d->poll_interval = v[1];
      As<StkPollRecord>(d)->word = stk4_11DurationToTicks(&d->poll_unit, &d->poll_interval);
      return true;
    }
    case APPI_STK_SETUP_MENU_IND:
    case APPI_STK_SELECT_ITEM_IND: {
      auto* r = As<StkMenuRecord>(d);
      // An empty alpha is passed over here, which leaves the field as StoreDetails preset it, not
      // marked as present.
      if (tag == kTagAlpha && len > 0) StoreAlpha(d, v, len, &r->alpha);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      if (tag == kTagItemId) r->default_item = v[0], d->has_default_item = true;
      if (tag == kTagItem) {
        // Items beyond the limit are dropped without failing the command.
        if (d->item_count >= kStkItemsMax) return true;
        auto* node = static_cast<StkItem*>(RtkGetDynMemory(sizeof(StkItem)));
        if (node == nullptr) return false;
        *node = StkItem{};
        node->coding = kStkText8Bit;
        if (len == 0) {
          // An empty item still becomes a node without text, because the next-action and icon
          // lists are matched to items by position.
          d->has_empty_item = true;
        } else {
          node->id = v[0];
          // An item with an identifier but no text gets a single space, so its text is a non-empty
          // string.
          if (len == 1) {
            node->text = static_cast<uint8_t*>(RtkGetDynMemory(2));
            if (node->text != nullptr) node->text[0] = ' ', node->text[1] = 0;
          } else if (v[1] == kUpvUcs2Type80 || v[1] == kUpvUcs2Type81 || v[1] == kUpvUcs2Type82) {
            node->coding = kStkTextUcs2;
            if (!Has(d, StkFacility::kUcs2Display)) d->ucs2_text = true;
            const size_t size = 2 * (len - 1) + 2 + 4;
            node->text = static_cast<uint8_t*>(RtkGetDynMemory(static_cast<uint32_t>(size)));
            if (node->text != nullptr) upv5_3Ucs2StrToAppi(node->text, size, v + 1, len - 1, v[1]);
          } else {
            const size_t size = 2 * (len - 1) + 1;
            node->text = static_cast<uint8_t*>(RtkGetDynMemory(static_cast<uint32_t>(size)));
            if (node->text != nullptr) node->coding = upv0_8DecodGsmFormat(v + 1, len - 1, node->text, size);
          }
        }
        // Appending at the tail keeps the card's order, which the position-based lists below rely
        // on.
        StkItem** tail = &d->items;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = node;
        ++d->item_count;
        r->count = d->item_count;
      }
      if (tag == kTagNextAction || tag == kTagItemIcons) {
        // Items take list bytes in order until either runs out. An icon list of 1, 5, 6 gives the
        // first item icon 5 and the second icon 6, both with qualifier 1; a next-action list has
        // no leading byte and starts at index 0.
        size_t k = tag == kTagItemIcons ? 1 : 0;  // the icon list starts with its qualifier
        for (StkItem* n = d->items; n != nullptr && k < len; n = n->next, ++k) {
          if (tag == kTagNextAction) {
            n->next_action = v[k];
          } else {
            n->icon_qualifier = v[0];
            n->icon_id = v[k];
          }
        }
      }
      return true;
    }
    case APPI_SMS_SEND_MSG_PDU_REQ: {
      auto* r = As<StkSendSmsRecord>(d);
      if (tag == kTagAlpha) StoreAlpha(d, v, len, &r->alpha);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      if (tag == kTagAddress) {
        // A second address is refused, because the TPDU's position is derived from the length of
        // the first.
        if (len > kStkSmsDataMax || r->address_length != 0) return false;
        std::memcpy(r->data, v, len);
        r->address_length = static_cast<uint8_t>(len);
        // Covers the case of the address alone; StoreTpdu replaces it with the length including
        // the TPDU.
        r->rp_length = static_cast<uint8_t>(len + 1);
      }
      if (tag == kTagTpdu) return StoreTpdu(d, v, len, r);
      return true;
    }
    case APPI_SS_CHECK_GSM_STRING_REQ: {
      auto* r = As<StkSendSsRecord>(d);
      if (tag == kTagAlpha) StoreAlpha(d, v, len, &r->alpha);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      if (tag == kTagSs) {
        r->ton_npi = v[0];
        r->spare = 0xFF;
        char text[kStkSsStringMax + 1] = {};
        upv3_2BcdToStr(v + 1, (len - 1) * 2, text, sizeof text);
        std::memcpy(r->ss, text, std::min(std::strlen(text), sizeof r->ss - 1));
      }
      return true;
    }
    case APPI_SS_UNSTRUCTURED_SEND_REQ: {
      auto* r = As<StkSendUssdRecord>(d);
      if (tag == kTagAlpha) StoreAlpha(d, v, len, &r->alpha);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      if (tag == kTagUssd) StoreText(d, v, len, &r->text.coding, sizeof r->text);
      return true;
    }
    case APPI_CALL_MO_SETUP_REQ: {
      auto* r = As<StkSetUpCallRecord>(d);
      // Alpha and icon can occur twice in this command under the same tag, so the descriptor index
      // tells them apart: alpha 10 and icon 15 belong to the confirmation, other indices to the
      // set-up.
      const bool first = slot <= 10 + 5;
      if (tag == kTagAlpha) StoreAlpha(d, v, len, first && slot == 10 ? &r->confirm_alpha : &r->setup_alpha);
      if (tag == kTagIcon) StoreIcon(v, len, slot == 15 ? &r->confirm_icon : &r->setup_icon);
      if (tag == kTagAddress)
        return StoreAddress(v, len, &r->ton_npi, r->digits, sizeof r->digits, r->dtmf, sizeof r->dtmf);
      if (tag == kTagCapability) {
        r->capability_length = static_cast<uint8_t>(std::min(len, sizeof r->capability));
        std::memcpy(r->capability, v, r->capability_length);
      }
      if (tag == kTagDuration) r->redial = stk4_10DurationToTenths(v[0], v[1]);
      return true;
    }
    case APPI_ACC_REFRESH_REQ:
      if (tag == kTagFileList) StoreFileList(d, v, len);
      return true;
    case APPI_STK_SETUP_EVENT_LIST_IND: {
      auto* r = As<StkEventListRecord>(d);
      r->count = static_cast<uint8_t>(std::min(len, kStkEventsMax));
      std::memcpy(r->events, v, r->count);
      return true;
    }
    case APPI_STK_TIMER_MANAGEMENT_IND: {
      auto* r = As<StkTimerRecord>(d);
      if (tag == kTagTimerId) r->timer = v[0];
      if (tag == kTagTimerValue) r->hours = v[0], r->minutes = v[1], r->seconds = v[2], d->has_timer_value = true;
      return true;
    }
    case APPI_STK_LANGUAGE_NOTIFICATION_IND: {
      auto* r = As<StkLanguageRecord>(d);
      d->has_language = true;
      uint16_t letters = static_cast<uint16_t>(v[0] << 8 | v[1]);
      // The two letters are combined high byte first, "en" giving 0x656E. The language is preset
      // to 0xFF ahead of the translation.
      r->language = 0xFF;
      upv_TranslateStkCode(&letters, &r->language, kUpvStkLettersToCode);
      return true;
    }
    case APPI_STK_SEND_DTMF_IND: {
      auto* r = As<StkSendDtmfRecord>(d);
      if (tag == kTagAlpha) StoreAlpha(d, v, len, &r->alpha);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      if (tag == kTagDtmf) {
        // The filler after the digits ends the string.
        std::memset(r->dtmf, 0xFF, sizeof r->dtmf);
        std::memcpy(r->dtmf, v, std::min(len, kStkDtmfMax));
      }
      return true;
    }
    case APPI_STK_SET_UP_IDLE_MODE_TEXT_IND: {
      auto* r = As<StkIdleTextRecord>(d);
      if (tag == kTagText) StoreText(d, v, len, &r->text.coding, sizeof r->text);
      if (tag == kTagIcon) StoreIcon(v, len, &r->icon);
      return true;
    }
    default:
      (void)rec;
      return true;
  }
}

// The command details: type and message id; the fields every command's
// record takes from them.
void StoreDetails(StkDecoder* d, const uint8_t* v, size_t len) {
  // Runs before the command's other objects are stored, since these need the command id, and it
  // presets fields whose objects may be absent. Later objects overwrite the presets.
  d->has_details = true;
  std::memcpy(d->details, v, std::min<size_t>(len, 3));
  d->command_number = v[0];
  d->command_type = v[1];
  d->qualifier = v[2];
  const StkCommandEntry* c = FindCommand(d->command_type);
  // An unknown type leaves the id at 0. The failure is reported later, when the walk reaches the
  // command list and finds no entry for the type.
  d->command_id = c == nullptr ? 0 : c->id;
  uint8_t* rec = d->record;
  const uint8_t q = d->qualifier;
  switch (d->command_id) {
    case APPI_STK_DISPLAY_TEXT_IND:
      rec[12] = d->command_number, rec[13] = q & 1, rec[14] = q >> 7 & 1;
      break;
    case APPI_STK_GET_INKEY_IND:
      rec[12] = d->command_number;
      // Bit 0x04 overrides the lower two bits and sets the alphabet to 0xFF. A qualifier of 0x03
      // gives 1 and UCS2, whereas 0x04 gives 2 and 0xFF.
      rec[13] = (q & 0x04) != 0 ? 2 : q & 1;
      rec[14] = (q & 0x04) != 0 ? 0xFF : (q & 0x02) != 0 ? kStkTextUcs2 : kStkText8Bit;
      rec[15] = q >> 7 & 1;
      break;
    case APPI_STK_GET_INPUT_IND: {
      auto* r = As<StkGetInputRecord>(d);
      r->number = d->command_number, r->alphabet_input = q & 1;
      r->alphabet = (q & 0x02) != 0 ? kStkTextUcs2 : kStkText8Bit;
      r->hidden = q >> 2 & 1, r->help = q >> 7 & 1;
      r->default_text.coding = kStkTextNone;
      break;
    }
    case APPI_STK_PLAY_TONE_IND: {
      auto* r = As<StkPlayToneRecord>(d);
      r->number = d->command_number, r->tone = 0x10;
      r->alpha.coding = kStkTextNone;
      std::memset(r->alpha.text, 0xFF, sizeof r->alpha.text);
      break;
    }
    case APPI_STK_SETUP_MENU_IND:
    case APPI_STK_SELECT_ITEM_IND: {
      auto* r = As<StkMenuRecord>(d);
      r->number = d->command_number, r->help = q >> 7 & 1;
      r->alpha.coding = kStkTextNone;
      std::memset(r->alpha.text, 0xFF, sizeof r->alpha.text);
      // Frees items left over from an earlier command held by the same decoder, so the new list
      // starts empty.
      stk5_3ReleaseItemsStructure(d);
      break;
    }
    case APPI_STK_LANGUAGE_NOTIFICATION_IND:
      rec[12] = d->command_number, rec[13] = q & 1, rec[14] = 0xEE;
      break;
    case APPI_STK_SET_UP_IDLE_MODE_TEXT_IND:
      rec[12] = d->command_number;
      break;
    case APPI_ACC_REFRESH_REQ:
      rec[12] = q;
      break;
    case APPI_STK_TIMER_MANAGEMENT_IND: {
      auto* r = As<StkTimerRecord>(d);
      // The two-bit qualifier is kept for 0 to 2, and 3 is stored as 0xFF. The time fields start
      // at 0xFF, which marks a timer value that was not sent.
      r->qualifier = (q & 3) == 3 ? 0xFF : q & 3;
      r->hours = r->minutes = r->seconds = 0xFF;
      break;
    }
    case APPI_STK_SEND_DTMF_IND:
      rec[12] = d->command_number, rec[13] = d->command_type, rec[14] = 1;
      As<StkSendDtmfRecord>(d)->alpha.coding = kStkTextNone;
      break;
    case APPI_SS_CHECK_GSM_STRING_REQ:
    case APPI_SS_UNSTRUCTURED_SEND_REQ:
    case APPI_SMS_SEND_MSG_PDU_REQ:
    case APPI_CALL_MO_SETUP_REQ:
      rec[8] = d->command_number, rec[9] = d->command_type;
      rec[10] = d->command_id == APPI_SS_CHECK_GSM_STRING_REQ ? 0 : 1;
      // Has to be known before the TPDU object arrives, because StoreTpdu chooses between plain
      // copying and packing by it.
      if (d->command_id == APPI_SMS_SEND_MSG_PDU_REQ) d->sms_pack = (q & 1) != 0;
      break;
    default: break;
  }
}

// Mode 1: the answer's values into the control answer.
void StoreControl(StkDecoder* d, uint8_t slot, uint8_t tag, const uint8_t* v, size_t len) {
  StkControlAnswer* c = d->control;
  if (c == nullptr) return;
  // Values longer than their field are cut, and the stored length is the cut one, so readers can
  // rely on it.
  auto put = [&](uint8_t* n, uint8_t* to, size_t size) {
    *n = static_cast<uint8_t>(std::min(len, size));
    std::memcpy(to, v, *n);
  };
  switch (tag) {
    case kTagAddress:
      // Both addresses of a short message carry the same tag; descriptor 187 is the second of the
      // range 186 to 188.
      if (slot == 187) put(&c->address2_length, c->address2, sizeof c->address2);
      else put(&c->address_length, c->address, sizeof c->address);
      break;
    case kTagCapability:
      if (slot == 181) {
        // A second configuration counts if the profile supports it and a non-empty first one came
        // before. Otherwise its length stays 0 and the answer is treated as having none.
        if (Has(d, StkFacility::kSecondCapability) && c->capability_length != 0)
          put(&c->capability2_length, c->capability2, sizeof c->capability2);
      } else {
        put(&c->capability_length, c->capability, sizeof c->capability);
      }
      break;
    case kTagSubaddress: put(&c->subaddress_length, c->subaddress, sizeof c->subaddress); break;
    case kTagSs: put(&c->ss_length, c->ss, sizeof c->ss); break;
    case kTagUssd: put(&c->ussd_length, c->ussd, sizeof c->ussd); break;
    case kTagAlpha:
      if (Has(d, StkFacility::kAlphaInControlAnswer)) {
        c->alpha_present = 1;
        put(&c->alpha_length, c->alpha, sizeof c->alpha);
      }
      break;
    case kTagBcRepeat: c->bc_repeat = v[0]; break;
    default: break;
  }
}

// State of one nesting level. A search for an object starts at `current`, which goes back to
// `resume` after an unknown object, and ends at `last`. The two skipped fields remember mandatory
// descriptors that were passed over, with kStkNoDescriptor meaning free.
struct Level {
  uint8_t constructed;
  uint8_t current;
  uint8_t resume;
  uint8_t skipped1, skipped2;
  uint8_t last;
  uint16_t length;    // of the object's value
  uint16_t consumed;  // at this level
  size_t start;       // offset of the value in the data
};

// Returns the last descriptor index and sets the first. The bounds must agree with the descriptor
// table and with the indices 181 and 187 that StoreControl tests.
uint8_t ControlRange(uint8_t kind, uint8_t* first) {
  switch (kind) {
    case kStkControlSs: *first = 182; return 183;
    case kStkControlUssd: *first = 184; return 185;
    case kStkControlSms: *first = 186; return 188;
    default: *first = 176; return 181;
  }
}

// Reads tag and length at data[*at]; false on a long form other than 0x81.
bool ReadLength(const uint8_t* data, size_t end, size_t* at, size_t* length) {
  // Expects *at behind the tag and leaves it at the value. A byte of 0x05 means 5, the pair 0x81
  // 0x90 means 144, and 0x82 is refused.
  if (*at >= end) return false;
  const uint8_t b = data[(*at)++];
  if (b < 0x80) {
    *length = b;
    return true;
  }
  if (b != 0x81 || *at >= end) return false;
  *length = data[(*at)++];
  return true;
}

// Two places are kept, and an index already noted is not entered twice. Further ones are not
// recorded.
void Mark(Level* l, uint8_t index) {
  if (l->skipped1 == kStkNoDescriptor) l->skipped1 = index;
  else if (l->skipped2 == kStkNoDescriptor && l->skipped1 != index) l->skipped2 = index;
}

// Called when an object does match, so a descriptor noted earlier as missing no longer counts
// against the level.
void Unmark(Level* l, uint8_t index) {
  if (l->skipped1 == index) l->skipped1 = kStkNoDescriptor;
  if (l->skipped2 == index) l->skipped2 = kStkNoDescriptor;
}

// Marks the mandatory descriptors from `from` to the level's end that no
// object matched.
void MarkRest(Level* l, uint8_t from) {
  // The command list entry is a placeholder for the command's own descriptors and is not itself an
  // object, so it is left out.
  if (l->last == kStkNoDescriptor) return;
  for (int i = from; i <= l->last; ++i)
    if ((kStkDescriptors[i].flags & kStkDescMandatory) != 0 && kStkDescriptors[i].tag != kStkTagCommandList)
      Mark(l, static_cast<uint8_t>(i));
}

}  // namespace

void stk4_StoreAlpha(StkDecoder* d, const uint8_t* v, size_t len, StkAlphaField* a) { StoreAlpha(d, v, len, a); }

void stk4_StoreText(StkDecoder* d, const uint8_t* v, size_t len, uint8_t* field, size_t size) {
  StoreText(d, v, len, field, size);
}

// Unit 0 is minutes, 1 is seconds, and other values are taken as tenths already: unit 0 with
// interval 2 gives 1200.
uint32_t stk4_10DurationToTenths(uint8_t unit, uint8_t interval) {
  switch (unit) {
    case 0: return interval * 600u;
    case 1: return interval * 10u;
    default: return interval;
  }
}

uint32_t stk4_11DurationToTicks(uint8_t* unit, uint8_t* interval) {
  if (*interval == 0) return 0;
  // Intervals up to 3 seconds or 33 tenths are raised to 34 tenths before the conversion, and the
  // caller's values change with them. An interval of 0 has returned above and stays 0.
  if ((*unit == 1 && *interval <= 3) || (*unit == 2 && *interval <= 33)) *unit = 2, *interval = 34;
  const uint32_t tenths = stk4_10DurationToTenths(*unit, *interval);
  // Integer form of the factor 12.8, since 64 / 5 = 12.8. For 34 tenths it is (2176 + 4) / 5 =
  // 436, where the exact product is 435.2.
  return (tenths * 64 + 4) / 5;  // x 12.8, rounded up
}

void stk5_3ReleaseItemsStructure(StkDecoder* d) {
  StkItem* n = d->items;
  while (n != nullptr) {
    // The successor has to be read before the node is released. Resetting head and count
    // afterwards lets the decoder collect a new list.
    StkItem* next = n->next;
    if (n->text != nullptr) RtkReleaseMemory(n->text);
    RtkReleaseMemory(n);
    n = next;
  }
  d->items = nullptr;
  d->item_count = 0;
}

// Mode 1 decodes a control answer in one flat pass and does not track mandatory objects. Other
// modes walk nested objects against the descriptor table with a stack of levels. An object is
// matched forward from the last match, so one that comes out of order is treated as unknown.
uint8_t stk4_DecodeObject(StkDecoder* d, const uint8_t* data, size_t length, uint8_t mode) {
  d->command_id = 0;
  if (data == nullptr || length == 0 || d->record == nullptr) return kStkResultValuesMissing;
  uint8_t result = kStkResultOk;
  Level levels[kStkLevelsMax];
  int depth = 0;
  size_t at = 0;
  size_t end = length;

  if (mode == 1) {
    // The control result byte, then the length of the data objects.
    if (d->control != nullptr) d->control->result = data[0];
    at = 1;
    size_t n = 0;
    if (!ReadLength(data, length, &at, &n)) return kStkResultDataUnknown;
    // Too few bytes gives a different result from a malformed length. Bytes behind the announced
    // length are ignored, since the loop stops at `end`.
    if (at + n > length) return kStkResultValuesMissing;
    end = at + n;
    Level& l = levels[0];
    l = Level{kStkRootControl, 0, 0, kStkNoDescriptor, kStkNoDescriptor, 0, static_cast<uint16_t>(n), 0, at};
    l.last = ControlRange(d->control_kind, &l.current);
    l.resume = l.current;
    bool first_object = true;
    while (at < end) {
      if (data[at] == 0x00 || data[at] == 0xFF) {
        ++at;
        continue;
      }
      const uint8_t raw = data[at++];
      const uint8_t tag = raw & 0x7F;
      size_t len = 0;
      if (!ReadLength(data, end, &at, &len)) return kStkResultDataUnknown;
      if (at + len > end) return kStkResultValuesMissing;
      // The first object tells whether the card changed the kind of request. If an SS request is
      // answered with an address first, the kind becomes a call and the range moves from 182 to
      // 183 over to 176 to 181 before the search below.
      if (first_object) {
        first_object = false;
        uint8_t kind = d->control_kind;
        if (tag == kTagAddress && (kind == kStkControlSs || kind == kStkControlUssd)) kind = kStkControlCall;
        if (tag == kTagSs && kind != kStkControlSs) kind = kStkControlSs;
        if (tag == kTagUssd && kind != kStkControlUssd) kind = kStkControlUssd;
        if (kind != d->control_kind) {
          d->control_kind = kind;
          d->control_changed = true;
          l.last = ControlRange(kind, &l.current);
          l.resume = l.current;
        }
      }
      int match = -1;
      for (int i = l.current; i <= l.last; ++i)
        if (kStkDescriptors[i].tag == tag) {
          match = i;
          break;
        }
      if (match < 0) {
        if ((raw & kCrBit) != 0) return kStkResultDataUnknown;
        result = kStkResultPartial;
        at += len;
        l.current = l.resume;
        continue;
      }
      const StkDescriptor& ds = kStkDescriptors[match];
      // Moving past the match means that a descriptor is used once, so a repeated tag has to find
      // a later descriptor with the same tag.
      l.current = l.resume = static_cast<uint8_t>(match + 1);
      // With the top tag bit clear, an object of wrong length is passed over and the result stays
      // unchanged, unlike an unknown object, which makes it partial.
      if (len < ds.min || len > ds.max) {
        if ((raw & kCrBit) != 0) return kStkResultDataUnknown;
      } else {
        StoreControl(d, static_cast<uint8_t>(match), tag, data + at, len);
      }
      at += len;
    }
    return result;
  }

  levels[0] = Level{kStkNoDescriptor, kStkRootCommand, kStkRootCommand, kStkNoDescriptor, kStkNoDescriptor,
                    kStkRootCommand, static_cast<uint16_t>(std::min<size_t>(length, 0xFFFF)), 0, 0};
  bool ran_past = false;
  for (;;) {
    Level& l = levels[depth];
    const size_t level_end = depth == 0 ? end : l.start + l.length;
    // Padding between objects.
    while (at < level_end && (data[at] == 0x00 || data[at] == 0xFF)) ++at;
    if (at >= level_end) {
      // A command list not reached yet: the command's own descriptors.
      for (int i = l.current; l.last != kStkNoDescriptor && i <= l.last; ++i) {
        if (kStkDescriptors[i].tag != kStkTagCommandList) continue;
        const StkCommandEntry* c = FindCommand(d->command_type);
        if (c == nullptr) return kStkResultTypeUnknown;
        // The rest of the current range must be marked before the range is replaced by the
        // command's own, or its missing mandatory objects would be lost.
        MarkRest(&l, l.current);
        if (c->first == kStkNoDescriptor) {
          l.last = kStkNoDescriptor;
        } else {
          l.current = c->first;
          l.last = c->last;
        }
        break;
      }
      MarkRest(&l, l.current);
      if (depth == 0) return ran_past ? kStkResultValuesMissing : result;
      if (at != level_end) return kStkResultDataUnknown;
      // A nested level that ends with a mandatory descriptor still noted fails the whole decoding;
      // otherwise the parent continues behind the object, its position having been advanced before
      // the descent.
      if (l.skipped1 != kStkNoDescriptor || l.skipped2 != kStkNoDescriptor) return kStkResultValuesMissing;
      --depth;
      continue;
    }
    const uint8_t raw = data[at++];
    const uint8_t tag = raw & 0x7F;
    size_t len = 0;
    if (!ReadLength(data, level_end, &at, &len)) return kStkResultDataUnknown;
    if (at + len > length) {
      // The object runs past the received data.
      if (depth == 0) return kStkResultValuesMissing;
      return kStkResultValuesMissing;
    }
    // The object fits the received data but not its parent. With a parent ending at 20 and 30
    // bytes received, an object ending at 25 fails here, while one ending at 35 has already
    // returned as values missing.
    if (at + len > level_end) return kStkResultDataUnknown;
    int match = -1;
    for (int i = l.current; l.last != kStkNoDescriptor && i <= l.last; ++i) {
      const StkDescriptor& ds = kStkDescriptors[i];
      if (ds.tag == kStkTagCommandList) {
        const StkCommandEntry* c = FindCommand(d->command_type);
        if (c == nullptr) return kStkResultTypeUnknown;
        if (c->first == kStkNoDescriptor) {
          l.last = kStkNoDescriptor;
          break;
        }
        // The walk goes on over the command's own descriptors.
        l.current = c->first;
        // The restart point moves along with the range, so after an unknown object the search
        // begins again among the command's descriptors. Setting `i` to one below the first lets
        // the loop's increment land on it.
        l.resume = c->first;
        l.last = c->last;
        i = c->first - 1;
        continue;
      }
      if (ds.tag == tag) {
        match = i;
        break;
      }
      if ((ds.flags & kStkDescMandatory) != 0) Mark(&l, static_cast<uint8_t>(i));
    }
    if (match < 0) {
      // Unknown here.
      if ((raw & kCrBit) != 0) return kStkResultDataUnknown;
      // A tolerated unknown object lowers a clean result to partial, and decoding goes on behind
      // it.
      result = result == kStkResultOk ? kStkResultPartial : result;
      // Marks the failed walk set are taken back: it restarts at the resume index.
      if (l.skipped1 != kStkNoDescriptor && l.skipped1 >= l.resume) l.skipped1 = kStkNoDescriptor;
      if (l.skipped2 != kStkNoDescriptor && l.skipped2 >= l.resume) l.skipped2 = kStkNoDescriptor;
      l.current = l.resume;
      at += len;
      continue;
    }
    const StkDescriptor& ds = kStkDescriptors[match];
    Unmark(&l, static_cast<uint8_t>(match));
    l.current = l.resume = static_cast<uint8_t>(match + 1);
    if ((ds.flags & kStkDescConstructed) != 0) {
      if (depth + 1 >= kStkLevelsMax) return kStkResultDataUnknown;
      if (at + len > length) ran_past = true;
      // For a constructed descriptor min and max are not lengths but the first and last index of
      // its children. `at` stays at the start of the value, so the next turn of the loop reads the
      // first inner object.
      levels[++depth] = Level{static_cast<uint8_t>(match), ds.min, ds.min, kStkNoDescriptor, kStkNoDescriptor,
                              ds.max, static_cast<uint16_t>(len), 0, at};
      continue;
    }
    const uint8_t* v = data + at;
    at += len;
    // The descriptor was already unmarked, so a mandatory object of wrong length with the top tag
    // bit clear is dropped without being reported as missing.
    if (len < ds.min || len > ds.max) {
      if ((raw & kCrBit) != 0) return kStkResultDataUnknown;
      continue;
    }
    // The details go ahead of Store because the type in them selects the descriptors for what
    // follows, and the id selects the record layout.
    if (tag == kTagDetails && mode == 0) {
      StoreDetails(d, v, len);
      continue;
    }
    if (match >= 172) continue;  // device identities
    if (!Store(d, static_cast<uint8_t>(match), tag, v, len)) return kStkResultDataUnknown;
  }
}
