/*
 * Paints the fixed surroundings of an opened message, for normal and for push messages. Both entry
 * points work in the same order: the coloured band, the icons and two text lines on it, then the
 * client area, separator and softkeys through Below. The status picks the icon and the texts; the
 * date and time come from TsnDateText and TsnTimeText, which must be filled before the header is
 * drawn.
 */
#include "handset_app/MMI/sms/tsn/tsn_viewer.h"

#include <cstring>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

constexpr int16_t kBandHeight = 38;  // up to the viewer's top less 2
constexpr int16_t kStorageX = 12, kStorageY = 20;
constexpr int16_t kStatusX = 14, kStatusY = 1;
constexpr uint16_t kListIcon = 185;
constexpr int16_t kTextX = 32, kTextWidth = 87;
constexpr int16_t kUnreadDateX = 34;
constexpr int16_t kFirstLineY = 1, kSecondLineY = 21;
constexpr uint8_t kTextFont = 4, kPushFont = 7;
constexpr int16_t kTextHeight = 14, kPushHeight = 16;
constexpr uint16_t kSentText = 1318, kToSendText = 1319;
constexpr uint8_t kSoftkeySelector = 0;
constexpr uint16_t kSoftkeyOptions = 49, kSoftkeyExit = 89, kSoftkeyConnect = 146, kSoftkeyDelete = 147;

void Icon(uint8_t which, int16_t x, int16_t y) {
  const LkImageFrame& i = TsnViewerIcons[which];
  lk4_8GraphicWindow(0, x, y, static_cast<uint16_t>(i.width), static_cast<uint16_t>(i.height), i.size, i.bit_size,
                     i.format, i.bitmap, 0, 0);
}

void Text(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, const char* text) {
  // A null text leaves its line blank, so a push message may lack either of its two.
  if (text == nullptr) return;
  lk4_10WriteWindow1(x, y, width, height, font, text, static_cast<uint16_t>(std::strlen(text)), 0, 0, 0, 0);
}

void Band() {
  FillBoxColorInvalid(0, 0, kLcdWidth, kBandHeight, HeaderBandColor);
}

void StatusIcon(uint8_t status, uint8_t inList) {
  // A message in a list shows the list icon in place of the read or unread one. The date position
  // is chosen apart from this, by the status alone.
  if (inList == 1) {
    lk_DrawIconAt(kListIcon, kStatusX, kStatusY, 0);
    return;
  }
  Icon(status == kTsnStatusUnread ? kTsnIconUnread : kTsnIconRead, kStatusX, kStatusY);
}

// The client area, the separator and the softkeys.
void Below(uint16_t left, uint16_t right) {
  const TsnLayoutRect& l = TsnWindowLayout[TSN_LAYOUT_VIEWER];
  FillBoxColorInvalid(l.x, l.y, static_cast<int16_t>(l.width), static_cast<int16_t>(l.height), ListNormalColor);
  // The band fills rows 0 to 37, so the separator on row 38 lies directly under it.
  FillBoxColorInvalid(0, kBandHeight, kLcdWidth, 1, TitleBottomLineColor);
  SoftkeyDisplayInvalid(kSoftkeySelector, left, right);
}

}  // namespace

void tsn_DrawViewerHeader(uint8_t status, uint8_t storage, uint8_t inList) {
  // The band is a filled box and has to come first: drawn later it would cover the icons and
  // texts.
  Band();
  Icon(storage == 1 ? kTsnIconStorageHandset : kTsnIconStorageSim, kStorageX, kStorageY);
  switch (status) {
    case kTsnStatusRead:
    case kTsnStatusUnread: {
      StatusIcon(status, inList);
      int16_t x = kTextX, width = kTextWidth;
      if (status == kTsnStatusUnread) {
        x = kUnreadDateX;
        // The unread date starts at 34, not 32, and its box is as wide as the measured text, cut
        // at the screen edge: on a screen 128 wide the limit would be 94.
        const int w = kreGetTextWidth(kTextFont, 0, TsnDateText, 0, static_cast<uint16_t>(std::strlen(TsnDateText)));
        width = static_cast<int16_t>(w < kLcdWidth - x ? w : kLcdWidth - x);
      }
      Text(x, kFirstLineY, width, kTextHeight, kTextFont, TsnDateText);
      Text(kTextX, kSecondLineY, kTextWidth, kTextHeight, kTextFont, TsnTimeText);
      break;
    }
    case kTsnStatusSent:
      Icon(kTsnIconSent, kStatusX, kStatusY);
      Text(kTextX, kFirstLineY, kTextWidth, kTextHeight, kTextFont, lk_get_text(kSentText));
      break;
    case kTsnStatusToSend:
      Icon(kTsnIconWaiting, kStatusX, kStatusY);
      Text(kTextX, kFirstLineY, kTextWidth, kTextHeight, kTextFont, lk_get_text(kToSendText));
      break;
    // Another status gets no status icon or text, but Below still runs for it.
    default: break;
  }
  Below(kSoftkeyOptions, kSoftkeyExit);
}

void tsn_DrawPushHeader(uint8_t kind, const char* first, const char* second) {
  Band();
  Icon(kTsnIconStorageHandset, kStorageX, kStorageY);
  // Every kind other than unread gets the read icon.
  Icon(kind == kTsnStatusUnread ? kTsnIconUnread : kTsnIconRead, kStatusX, kStatusY);
  Text(kTextX, kFirstLineY, kTextWidth, kPushHeight, kPushFont, first);
  Text(kTextX, kSecondLineY, kTextWidth, kPushHeight, kPushFont, second);
  Below(kSoftkeyConnect, kSoftkeyDelete);
}
