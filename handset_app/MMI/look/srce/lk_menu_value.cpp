// The value box and the value providers of the menu screens.
#include "handset_app/MMI/look/srce/lk_menu_value.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_pages.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/lk_sound_settings.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/neighbour_services.h"

// Finds the value text of the highlighted menu item, shows it in a box, and moves texts that are
// too wide. lk_GetMenuItemValue splits the item's id from gv_MenuValueIds into group and case, and
// the provider found in kValueGroups writes v_DefaultDispText. lk_DisplayMenuValue shortens that
// text, and DisplayDefault draws it beside gv_lk_SelectedItemY, so lk_HoldSelectedItemText has to
// run for the row first. Item text and value each have a moving record and a timer of their own,
// which lk_MenuTextScrollStep tells apart. The text buffers are shared, so a new item overwrites
// the previous one's.
char v_DefaultDispText[kLkDefaultDispTextSize] = {};
uint16_t gv_MenuValueIds[kLkMenuValueIds] = {};
char gv_lk_SelectedItemText[kLkSelectedItemTextSize] = {};
int16_t gv_lk_SelectedItemY = 0;
LkMovingText gs_lk_MovingItemText{};
LkMovingText gs_lk_MovingValue{};

namespace {

constexpr uint8_t kValueFont = 4;
constexpr uint8_t kFitFont = 7;
constexpr uint16_t kFitWidth = 256;
constexpr size_t kValueTextMax = 32;
constexpr size_t kItemTextMax = 150;
constexpr int16_t kValueRight = 114;
constexpr int16_t kValueMaxWidth = 84;
constexpr int16_t kItemTextX = 18;
constexpr uint32_t kScrollStartTicks = 13;
constexpr uint16_t kValueBoxOptions = 0x81;
constexpr uint32_t kFlag2NoValueBox = 0x80000;
constexpr uint8_t kSmsMenuType = 8;
constexpr uint16_t kSmsTitleText = 1244;

// ---- Value providers -------------------------------------------------------------
// Each group is a switch over the low byte of the id that reads one
// setting and writes its text; ids inside a group's range are its cases.

struct ValueGroup {
  // The high byte of a value id.
  uint8_t group;
  // The range is inclusive and is the bounds check for the providers: several index their tables
  // with low - 1 or low - 2 and test nothing themselves. Widening a range means extending the
  // provider's table with it.
  uint8_t first;
  uint8_t last;
  // Writes v_DefaultDispText, which is empty on entry. A provider that returns without writing
  // leaves no value to show, and DisplayDefault then draws no box.
  void (*provider)(uint8_t low);
};

void ShowText(uint16_t id) {
  const char* text = gs_lk_TextServices.lk_get_text(id);
  // A missing text becomes an empty one, which DisplayDefault treats as no value.
  std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%s", text != nullptr ? text : "");
}

const uint8_t* Block(uint16_t id) { return hfd2_30ReadBlockNameInRamImage(id); }

// Settings whose owners are not built show nothing.
void NoSetting(uint8_t) {}

// The ring settings: case 16 is the ring volume as one of the five level
// symbols U+E8E8 to U+E8EC, the fifth with a car kit attached.
constexpr uint8_t kRingVolumeCase = 16;
constexpr uint16_t kFirstVolumeSymbol = 0xE8E8;
constexpr uint8_t kVolumeSymbols = 5;
void RingSettings(uint8_t low) {
  if (low != kRingVolumeCase) return;
  uint8_t level = gv_MmiCarKitState.load() != 0 ? kVolumeSymbols - 1 : lk_RingVolumeSetting();
  // A level above 4 is brought down to 4 so that the symbol stays among the five: level 2 gives
  // 0xE8EA, level 9 gives 0xE8EC.
  if (level >= kVolumeSymbols) level = kVolumeSymbols - 1;
  const uint16_t symbol = static_cast<uint16_t>(kFirstVolumeSymbol + level);
  // The conversion's return value places the terminator; a symbol of this range takes three bytes
  // in UTF-8.
  const int n = UCS2toUTF8(&symbol, 1, reinterpret_cast<uint8_t*>(v_DefaultDispText));
  v_DefaultDispText[n] = '\0';
}

// Message, theme, language and display options.
constexpr uint8_t kThemeCase = 3;
constexpr uint16_t kThemeNameText = 861;
void MessageAndDisplayOptions(uint8_t low) {
  // Theme index 2 shows text 863. The other cases of the group write nothing.
  if (low == kThemeCase) ShowText(static_cast<uint16_t>(kThemeNameText + ColorThemeIndex));
}

// Option texts of block 0x0F1D: case 1 byte 0 with text 2884 + value; the
// other cases one byte each over its base text, a value of 0 shown as 1.
constexpr uint16_t kOptionBlock = eep::block::HEE_SETTINGS_WIFI_PARAM;
constexpr uint16_t kOptionFirstText = 2884;
struct OptionCase {
  uint8_t byte;
  uint16_t base;
};
// Indexed by low - 2, so the order is that of the cases and not of the bytes: case 5 is the fourth
// entry and reads byte 1.
constexpr OptionCase kOptionCases[] = {{2, 2887}, {5, 2899}, {6, 2902}, {1, 2885}, {3, 2890}, {4, 2894}};
void BlockOptions(uint8_t low) {
  const uint8_t* block = Block(kOptionBlock);
  if (block == nullptr) return;
  if (low == 1) {
    ShowText(static_cast<uint16_t>(kOptionFirstText + block[0]));
    return;
  }
  const OptionCase& c = kOptionCases[low - 2];
  // For case 3 (byte 5, base 2899) a stored 0 and a stored 1 both show text 2900, and a stored 2
  // shows 2901. Case 1 above has no such rule: its 0 shows 2884 itself.
  const uint8_t value = block[c.byte] == 0 ? 1 : block[c.byte];
  ShowText(static_cast<uint16_t>(c.base + value));
}

// A text field of a settings block (at most the value's 32 bytes, cut
// between characters); a secret one is shown as one '*' a character.
void ShowField(const uint8_t* field, size_t size, bool secret) {
  // The length is bounded by the field's size, since a field filled to its end has no terminator.
  const size_t bytes = strnlen(reinterpret_cast<const char*>(field), size);
  size_t n;
  if (secret) {
    // Characters are counted, not bytes, so a character of two bytes gives one star.
    n = static_cast<size_t>(GetNbUTF8Char(field, static_cast<int>(bytes)));
    if (n > kValueTextMax) n = kValueTextMax;
    std::memset(v_DefaultDispText, '*', n);
  } else {
    // The copy is zero-filled and takes at most 32 bytes, so it is terminated even when the field
    // is not, as the fitting call below needs. That call then gives a length that does not split a
    // character.
    char text[kLkDefaultDispTextSize] = {};
    std::memcpy(text, field, bytes < kValueTextMax ? bytes : kValueTextMax);
    n = cnv_Utf8FitLength(text, kValueTextMax);
    std::memcpy(v_DefaultDispText, text, n);
  }
  v_DefaultDispText[n] = '\0';
}
void ShowBlockString(uint16_t id, size_t size, bool secret = false) {
  const uint8_t* block = Block(id);
  if (block != nullptr) ShowField(block, size, secret);
}
// The high byte comes first: 0x01, 0x2C reads as 300. A missing block reads as 0, which callers
// can't tell from a stored 0.
uint16_t BlockBe16(uint16_t id) {
  const uint8_t* block = Block(id);
  return block == nullptr ? 0 : static_cast<uint16_t>(block[0] << 8 | block[1]);
}

// The used entries of the three 20-entry call lists (an entry counts when
// its byte 49 is set), then the last call's and the outgoing and incoming
// totals as money texts of the advice of charge.
constexpr uint16_t kCallListBlocks[] = {eep::block::HEE_MCL_ID_1, eep::block::HEE_LNR_ID_1, eep::block::HEE_LND_ID_1};
constexpr uint8_t kCallListEntries = 20;
constexpr size_t kCallListUsedAt = 49;
constexpr uint16_t kCallMeterBlocks[] = {eep::block::HEE_SETTINGS_LASTCALLTIMEL1, eep::block::HEE_SETTINGS_TOTALOUTGTIMERL1, eep::block::HEE_SETTINGS_TOTALICOMTIMERL1};
void CallLists(uint8_t low) {
  if (low > std::size(kCallListBlocks)) {
    // Cases 1 to 3 are the lists and 4 to 6 the meters: case 4 gives index 4 - 1 - 3 = 0, the last
    // call.
    const uint8_t* b = Block(kCallMeterBlocks[low - 1 - std::size(kCallListBlocks)]);
    if (b == nullptr) return;
    // The cast comes before the shift because a byte above 127 shifted by 24 would not fit a
    // signed int. Reading byte by byte also makes the result independent of the processor's byte
    // order.
    const uint32_t units = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                           static_cast<uint32_t>(b[2]) << 8 | b[3];
    char text[kAocCostTextSize];
    // When the cost can't be formatted, the value stays empty and no raw number is shown.
    if (aoc_FormatCost(units, text, sizeof text) == 1) {
      std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%s", text);
    }
    return;
  }
  unsigned used = 0;
  for (uint8_t i = 0; i < kCallListEntries; ++i) {
    // The entries of a list have consecutive block ids, counted up from the list's first one. An
    // entry that can't be read counts as unused, and an empty list shows \"0\" rather than no
    // value.
    const uint8_t* entry = Block(static_cast<uint16_t>(kCallListBlocks[low - 1] + i));
    if (entry != nullptr && entry[kCallListUsedAt] != 0) ++used;
  }
  std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%u", used);
}

// The streaming service's profiles: the name, server address, port, user
// id and password (masked) of the profile in use, then the shared text and
// the number.
struct FieldCase {
  size_t at;
  size_t size;
};
constexpr FieldCase kStreamingCases[] = {{kSmsStreamingNameAt, kSmsStreamingNameSize},
                                         {kSmsStreamingServerAt, kSmsStreamingServerSize},
                                         {kSmsStreamingPortAt, kSmsStreamingPortSize},
                                         {kSmsStreamingUserAt, kSmsStreamingUserSize},
                                         {kSmsStreamingPasswordAt, kSmsStreamingPasswordSize}};
constexpr uint8_t kStreamingPasswordCase = 5;
void StreamingSettings(uint8_t low) {
  const uint8_t* block = Block(kSmsStreamingBlock);
  if (block == nullptr) return;
  if (low <= std::size(kStreamingCases)) {
    for (size_t p = 0; p < kSmsStreamingProfiles; ++p) {
      const uint8_t* profile = block + p * kSmsStreamingProfileSize;
      // The first profile whose active byte is exactly 1 is used; later ones are not looked at.
      // With none active the value stays empty.
      if (profile[kSmsStreamingActiveAt] != 1) continue;
      const FieldCase& c = kStreamingCases[low - 1];
      ShowField(profile + c.at, c.size, low == kStreamingPasswordCase);
      return;
    }
    return;
  }
  // Case 6, the shared text, and case 7, the number, lie outside the profiles, so they are shown
  // even when no profile is active.
  if (low == std::size(kStreamingCases) + 1) {
    ShowField(block + kSmsStreamingSharedAt, kSmsStreamingSharedSize, false);
    return;
  }
  const uint8_t* b = block + kSmsStreamingNumberAt;
  const uint32_t number = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                          static_cast<uint32_t>(b[2]) << 8 | b[3];
  std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%u", number);
}

// The network addresses: IP address, gateway, netmask, provisioning
// server and upgrade server.
struct StringCase {
  uint16_t block;
  size_t size;
};
constexpr StringCase kAddressCases[] = {{0x2104, 64}, {0x2106, 64}, {0x2105, 64}, {0x210A, 64}, {0x2001, 64}};
// Case n uses entry n - 1; the range 1 to 5 in kValueGroups matches the five entries.
void NetworkAddresses(uint8_t low) { ShowBlockString(kAddressCases[low - 1].block, kAddressCases[low - 1].size); }

// The software upgrade: its protocol, then the configuration file, local
// file, login, password (masked) and directory.
constexpr uint16_t kUpgradeProtocolBlock = eep::block::HEE_UPGRADE_PROTOCOL;
constexpr uint16_t kProtocolTexts[] = {2845, 2846};
constexpr StringCase kUpgradeCases[] = {{0x2009, 256}, {0x200A, 256}, {0x2006, 64}, {0x2007, 64}, {0x2008, 256}};
// A case number, not a table index: case 5 is entry 5 - 2 = 3, block 0x2007. Inserting an entry
// before it means moving this number too, or the wrong field is masked.
constexpr uint8_t kUpgradePasswordCase = 5;
void UpgradeSettings(uint8_t low) {
  if (low == 1) {
    const uint16_t protocol = BlockBe16(kUpgradeProtocolBlock);
    // Only 0 and 1 have a text. A missing block reads as 0 and so shows text 2845, not the message
    // for an unknown protocol.
    if (protocol < std::size(kProtocolTexts)) {
      ShowText(kProtocolTexts[protocol]);
    } else {
      std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%s", "Unknown protocol");
    }
    return;
  }
  const StringCase& c = kUpgradeCases[low - 2];
  ShowBlockString(c.block, c.size, low == kUpgradePasswordCase);
}

// The browser: two profile values, the feature bit 3 of block 0x1301
// (text 2925 + bit) and the inactivity time-out of block 0x1306.
constexpr uint8_t kBrowserItems[] = {TPW_HOMEPAGE_URL, TPW_APN};
constexpr uint16_t kBrowserFeatureBlock = eep::block::HEE_WAP_DATA_USER_FEATURES;
constexpr uint16_t kBrowserFeatureText = 2925;
constexpr uint16_t kBrowserTimeoutBlock = eep::block::HEE_WAP_INACTIVITY_TIMEOUT;
void BrowserSettings(uint8_t low) {
  if (low <= std::size(kBrowserItems)) {
    const char* text = wap1_0ReadEeprom(kBrowserItems[low - 1], 0);
    std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%s", text != nullptr ? text : "");
  } else if (low == 3) {
    const uint8_t* block = Block(kBrowserFeatureBlock);
    // The shift binds tighter than the mask, so this is (block[0] >> 3) & 1: a byte of 0x08 shows
    // text 2926, and 0x07 shows 2925.
    if (block != nullptr) ShowText(static_cast<uint16_t>(kBrowserFeatureText + (block[0] >> 3 & 1)));
  } else {
    // A missing block shows \"0\" here, as BlockBe16 gives 0 for it.
    std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%u", BlockBe16(kBrowserTimeoutBlock));
  }
}

// A value whose settings the settings module owns, asked through the
// service table.
template <uint8_t kGroup>
void SettingsValue(uint8_t low) {
  // lk_GetMenuItemValue passes on only the low byte, so the template argument puts the group back:
  // group 0x0C with case 5 asks for 0x0C05.
  gs_lk_TextServices.set_GetMenuItemValue(static_cast<uint16_t>(kGroup << 8 | low), v_DefaultDispText,
                                      sizeof v_DefaultDispText);
}

// The network options: DHCP, provisioning and the upgrade's signature
// check, each text 1110 + its value; the Wi-Fi and provisioning cases
// after them are the settings module's.
constexpr uint16_t kNetworkOptionBlocks[] = {eep::block::HEE_NETWORK_DHCP, eep::block::HEE_NETWORK_PROVISION, eep::block::HEE_UPGRADE_DIGITAL_SIGNATURE};
constexpr uint16_t kNetworkOptionText = 1110;
void NetworkOptions(uint8_t low) {
  // Cases 1 to 3 have blocks here; 4 to 9 are passed on under the group number 0x08, which has to
  // match this provider's entry in kValueGroups.
  if (low > std::size(kNetworkOptionBlocks)) {
    SettingsValue<0x08>(low);
    return;
  }
  ShowText(static_cast<uint16_t>(kNetworkOptionText + BlockBe16(kNetworkOptionBlocks[low - 1])));
}

// The Wi-Fi profile's values, asked of the Wi-Fi supervisor's services.
void WifiProfileValue(uint8_t low) {
  // Unlike SettingsValue, this hands over the case alone, without its group.
  hs_Services<HsWifiServices>().wifi_GetMenuItemValue(low, v_DefaultDispText, sizeof v_DefaultDispText);
}

// The search stops at the first entry with the right group, even if the case is out of its range,
// so a group needs to be a single entry; a second one would not be reached.
constexpr ValueGroup kValueGroups[] = {
    {0x00, 1, 25, NoSetting},   {0x01, 1, 6, CallLists},    {0x02, 1, 7, StreamingSettings},
    {0x03, 1, 16, RingSettings},   {0x05, 1, 7, MessageAndDisplayOptions},
    {0x06, 1, 6, NoSetting},    {0x07, 1, 15, SettingsValue<0x07>},   {0x08, 1, 9, NetworkOptions},
    {0x09, 1, 5, NetworkAddresses}, {0x0A, 1, 7, BlockOptions}, {0x0B, 1, 6, UpgradeSettings},
    {0x0C, 1, 44, SettingsValue<0x0C>}, {0x0D, 1, 15, WifiProfileValue}, {0x0E, 1, 4, BrowserSettings},
    {0x40, 1, 10, SettingsValue<0x40>},
};

// Gives the text options of the highlighted row: they follow the theme in force, and an index past
// 3 takes 0.
int16_t ThemeOptions() {
  if (ColorThemeIndex == 2 || ColorThemeIndex == 3) return 0x91;
  if (ColorThemeIndex == 0 || ColorThemeIndex == 1) return 0x81;
  return 0;
}

void StartMoving(LkMovingText& m, int16_t x, int16_t y, int16_t width, int16_t height, int excess, const char* text,
                 uint8_t kind, uint32_t timer) {
  // The excess is held in one byte: 300 is capped at 255, where a plain cast would wrap it to 44.
  // Assigning the whole record also drops the progress of an earlier movement.
  m = LkMovingText{x, y, width, height, 0, static_cast<uint8_t>(excess > 255 ? 255 : excess), 0};
  // The strip is drawn before the timer starts, so it is there for the first step.
  lk_DrawScrollTextStrip(text, kValueFont, kind);
  lk_StartMmiTimerTicks(timer, kScrollStartTicks, 1, 100);
}

uint16_t Width(const char* text, size_t max) {
  return CountImagLength(text, static_cast<uint16_t>(strnlen(text, max)), kValueFont);
}

}  // namespace

void lk_GetMenuItemValue(uint16_t index) {
  // Clearing comes before the early returns; otherwise an item without an id, or one whose block
  // is missing, would show the value of the item before it.
  v_DefaultDispText[0] = '\0';
  // The value table holds one id per item; a window past it shows nothing.
  if (index >= kLkMenuValueIds) return;
  const uint16_t id = gv_MenuValueIds[index];
  if (id == 0) return;
  // The theme entry's id 0x0503 splits into group 0x05 and case 3, which leads to
  // MessageAndDisplayOptions and the name of the current theme.
  const uint8_t group = static_cast<uint8_t>(id >> 8);
  const uint8_t low = static_cast<uint8_t>(id & 0xFF);
  for (const ValueGroup& g : kValueGroups) {
    if (g.group != group) continue;
    if (low >= g.first && low <= g.last) g.provider(low);
    return;
  }
}

void DisplayDefault(int16_t y, int16_t max_width) {
  // The timer is stopped before the test for an empty value, so the movement of a former value
  // ends even when no new box is drawn.
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  if ((gs_look.v_flag2.load() & kFlag2NoValueBox) != 0 || v_DefaultDispText[0] == '\0') return;
  const int16_t length = static_cast<int16_t>(Width(v_DefaultDispText, kValueTextMax));
  const int16_t w = length < max_width ? length : max_width;
  // The box grows to the left from a fixed right side: a text 50 wide gives x = 64 and is written
  // from 68 to 117, just before the right end piece at 119.
  const int16_t x = static_cast<int16_t>(kValueRight - w);
  int16_t by;
  // The box goes below the row while there is room and above it otherwise. On a list level, y 75
  // gives by = 93, while the last row's y 93 gives 76, so the box covers y 73 to 91 and ends just
  // above the highlighted bar.
  if (gs_lk_Menu.CurrentMenu == 0) {
    by = static_cast<int16_t>(y <= 94 ? y + 17 : y - 16);
  } else {
    by = static_cast<int16_t>(y <= 92 ? y + 18 : y - 17);
  }
  // Only the excess over the box is moved: a text 100 wide in a box of 84 moves by 16. The record
  // holds the same place and size as the text written at the end, so the movement starts from what
  // is already on screen.
  if (length > max_width) {
    StartMoving(gs_lk_MovingValue, static_cast<int16_t>(x + 4), by, w, 14, length - max_width, v_DefaultDispText, 3,
                MMI_DEFAULT_TIMER);
  }
  lk_DrawIconAt(ValueBoxLeftImage, x, static_cast<int16_t>(by - 3), 7);
  lk_DrawIconAt(ValueBoxRightImage, 119, static_cast<int16_t>(by - 3), 7);
  const int16_t fx = static_cast<int16_t>(x + 2);
  const int16_t fw = static_cast<int16_t>(w + 4);
  // The four fills stack without a gap: upper line at by - 3, body from by - 2 to by + 13, lower
  // line at by + 14 and shadow at by + 15. The text is written last, since the body would cover
  // it.
  FillBoxColorInvalid(fx, static_cast<int16_t>(by - 3), fw, 1, ValueBoxLineColor);
  FillBoxColorInvalid(fx, static_cast<int16_t>(by - 2), fw, 16, ValueBoxColor);
  FillBoxColorInvalid(fx, static_cast<int16_t>(by + 14), fw, 1, ValueBoxLineColor);
  FillBoxColorInvalid(fx, static_cast<int16_t>(by + 15), fw, 1, ValueBoxShadowColor);
  lk4_10WriteWindow1(static_cast<int16_t>(x + 4), by, w, 14, kValueFont, v_DefaultDispText,
                     static_cast<uint16_t>(strnlen(v_DefaultDispText, kValueTextMax)), kValueBoxOptions, 0, 0, 0);
}

void lk_DisplayMenuValue(uint8_t flag) {
  // Flag 1 drops the value and stops its movement but draws nothing, so a box already on screen
  // stays until that area is drawn again.
  if (flag == 1) {
    v_DefaultDispText[0] = '\0';
    lk_StopMmiTimer(MMI_DEFAULT_TIMER);
    return;
  }
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  // Not reduced modulo the count: the window can pass the table.
  const uint16_t index = gs_lk_Menu.CurrentMenu == 0 ? lk_IconMenuEntry(lk_CurrentIconMenuTab())
                                                     : static_cast<uint16_t>(l.MenuId + l.ScrollDspIndex);
  lk_GetMenuItemValue(index);
  // Cuts to 32 bytes without splitting a character, because the drawing further on counts bytes
  // with the same limit.
  v_DefaultDispText[cnv_Utf8FitLength(v_DefaultDispText, kValueTextMax)] = '\0';
  // The width allowed here is 256, well above the box's 84, so a text can still be wider than the
  // box and then moves.
  dir2_FitTextWithEllipsis(v_DefaultDispText, kFitWidth, kFitFont);
  DisplayDefault(gv_lk_SelectedItemY, kValueMaxWidth);
  // For menu type 8 the title is drawn again here, after the one from lk_DrawSubMenuTitle, and so
  // replaces it.
  if (lk_GetMenuType() == kSmsMenuType) {
    const char* title = lk_get_text(kSmsTitleText);
    DrawTitle(title != nullptr ? title : "", 0, 0);
  }
}

void lk_HoldSelectedItemText(int16_t x, int16_t y, int16_t width, const char* text) {
  // The pointers are compared, not the texts: lk_ScrollSelectedItemText passes the global buffer
  // itself, and printing a buffer into itself is undefined.
  if (text != gv_lk_SelectedItemText) {
    std::snprintf(gv_lk_SelectedItemText, sizeof gv_lk_SelectedItemText, "%s", text != nullptr ? text : "");
  }
  // Set for short texts too, since the value box takes its position from here whether or not the
  // item text moves.
  gv_lk_SelectedItemY = y;
  lk_StopMmiTimer(MMI_DISP_TIMER);
  // Cuts the text at the 150 bytes that measuring and drawing use as their limit.
  gv_lk_SelectedItemText[kItemTextMax] = '\0';
  const int16_t length = static_cast<int16_t>(Width(gv_lk_SelectedItemText, kItemTextMax));
  const int16_t height = static_cast<int16_t>(GetFontMetrics(kValueFont).height);
  if (length > width) {
    StartMoving(gs_lk_MovingItemText, x, y, width, height, length - width, gv_lk_SelectedItemText, 2, MMI_DISP_TIMER);
  } else {
    // A text that fits clears the record, so nothing of the former item's movement is left in it.
    gs_lk_MovingItemText = LkMovingText{};
  }
}

void lk_ScrollSelectedItemText(int16_t y, int16_t width) {
  lk_HoldSelectedItemText(kItemTextX, y, width, gv_lk_SelectedItemText);
  const int16_t height = static_cast<int16_t>(GetFontMetrics(kValueFont).height);
  // Shows the beginning of the text at once; a long one stands still like this until the first
  // timer step. The window is 6 wider than the width used to decide on moving, 110 for a list
  // row's 104.
  lk4_10WriteWindow1(kItemTextX, y, static_cast<int16_t>(width + 6), height, kValueFont, gv_lk_SelectedItemText,
                     static_cast<uint16_t>(strnlen(gv_lk_SelectedItemText, kItemTextMax)),
                     static_cast<uint16_t>(ThemeOptions()), 0, 0, 0);
}

void lk_MenuTextScrollStep(uint32_t timer_id) {
  // An id other than MMI_DEFAULT_TIMER is taken as the item text's. As record and timer are
  // separate, item text and value can move at the same time.
  const bool value = timer_id == MMI_DEFAULT_TIMER;
  LkMovingText& m = value ? gs_lk_MovingValue : gs_lk_MovingItemText;
  lk_SlideTextStep(m.offset, m.limit, m.step, LkListRect{m.x, m.y, m.width, m.height}, value ? 1 : 0, timer_id);
}
