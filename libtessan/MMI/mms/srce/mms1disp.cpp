// The MMS module's screens: compose, memory status, details and
// notifications, preview frame and cut media; image decoding, GIF frames,
// the retrieving animation and the built-in melodies.
#include "libtessan/MMI/mms/srce/mms1disp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/files/ffs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "platform/msgcodecs/image_common.h"

MmsAnimatedGif gv_MmsAnimatedGif{};
char ga_MmsMsgTitle[56] = {};

namespace {

constexpr int kScreen = 128;
constexpr uint16_t kTextKb = 2061, kTextB = 2062;
constexpr uint16_t kSoftAdd = 157, kSoftOptions = 158, kSoftSave = 166, kSoftExit = 152, kSoftStop = 74,
                   kSoftPlay = 139;
constexpr uint16_t kGifType = 9;
constexpr uint32_t kNoPicture = 22;
constexpr uint8_t kCheckedIcon = 46, kUncheckedIcon = 47;
constexpr uint32_t kGifFrameTimer = MMI_MMS_GIF_FRAME_TIMER;

MmsDetailScreen g_detail{};
uint8_t g_retrievingStep = 0;

uint8_t MmiTask() { return Rtk06_3DetermineTaskNumber(PID_MMI); }

void Fill(int x, int y, int w, int h, uint16_t colour) {
  FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h),
               colour);
}

void Write(int x, int y, int w, int h, uint8_t font, uint16_t option, const char* text) {
  mms1_WriteText(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h),
                 font, option, text);
}

void Icon(int x, int y, uint8_t index, uint8_t option) {
  mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(static_cast<int16_t>(x), static_cast<int16_t>(y), index, option);
}

uint16_t Width(const char* text, uint8_t font) {
  return CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), font);
}

uint32_t Kb(uint32_t bytes) { return mms3_62GetUsedSizeInKB(bytes); }

// A field's name text on the compose screen.
void FieldText(bool current, int y, const char* text, int notCurrentWidth = 81, int notCurrentHeight = 18) {
  if (current) {
    mms1_00TextShiftingForMMSListMenu(39, static_cast<int16_t>(y), 83, 14, 4, text);
    return;
  }
  char copy[80];
  mms1_Copy(copy, sizeof copy, text);
  mms1_00ReduceStringToFitWidth(copy, 4, static_cast<uint16_t>(notCurrentWidth));
  Write(41, y, notCurrentWidth, notCurrentHeight, 4, 129, copy);
}

}  // namespace

MmsDetailScreen* gp_MmsDetailScreen = &g_detail;

uint32_t mms1_GifFrameTicks(uint16_t hundredths) { return (static_cast<uint32_t>(hundredths) * 32 + 24) / 25; }

void mms1_StartGifTimer() {
  RtkStartTimer(kGifFrameTimer, MmiTask(), mms1_GifFrameTicks(gv_MmsAnimatedGif.v_Duration), 0);
}

// ---- Compose screen ----

void mms1_0EditScreen() {
  MmsEditPage* page = gp_MmsEditPage;
  if (page == nullptr) return;
  const MmsSlide* s = page->slide;
  RtkStopTimer(MMI_DISP_TIMER);
  const auto rowColour = [&](uint8_t field) { return page->currentField == field ? ListActiveColor : ListNormalColor; };
  // Subject.
  Fill(0, 19, 122, 18, rowColour(0));
  Icon(3, 21, page->subjectPresent != 0 ? 12 : 11, 7);
  FieldText(page->currentField == 0, 21, page->subjectPresent != 0 ? page->a_Title : mms1_Text(1851));
  DrawHLine(0, 19, kScreen, 1, ListOneLineColor);
  DrawHLine(0, 37, kScreen, 1, ListOneLineColor);
  // Picture.
  const bool pictureCurrent = page->currentField == 1;
  Fill(0, 38, 122, 36, rowColour(1));
  const bool picture = s != nullptr && s->picturePresent != 0;
  if (picture) {
    const uint8_t* thumb = gp_MmsPictureList->ap_RowImage[0];
    if (s->pictureData != 0 && thumb == MmsIconTable[kMmsIconNoImage].bitmap) {
      // The no-image icon in its own size: the thumbnail size would read past it.
      mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(3, 38, kMmsIconNoImage, 0);
      Icon(3, 39, 7, 7);
    } else if (s->pictureData != 0 && thumb != nullptr) {
      mms1_00MC_LK_GRAPHIC_DSPINVALID(0, 38, 40, 35, thumb, 0);
      Fill(0, 38, 40, 1, rowColour(1));
      Fill(0, 38, 4, 35, rowColour(1));
      Fill(36, 38, 4, 35, rowColour(1));
      Icon(3, 39, 7, 7);
    } else {
      Icon(3, 39, 5, 7);
    }
    FieldText(pictureCurrent, 39, s->pictureName);
    char size[40];
    mms1_00SetFileSizeToSizeString(size, s->pictureSize);
    mms1_00ReduceStringToFitWidth(size, 4, 81);
    Write(41, 57, 81, 18, 4, 129, size);
  } else {
    Icon(3, 39, 4, 7);
    FieldText(pictureCurrent, 46, mms1_Text(1852), 80, 36);
    gp_MmsPictureList->v_CurIndex = 0;
    if (s != nullptr) page->slide->pictureIndex = 0;
  }
  DrawHLine(0, 37, kScreen, 1, ListOneLineColor);
  DrawHLine(0, 73, kScreen, 1, ListOneLineColor);
  // Sound.
  Fill(0, 73, 122, 18, rowColour(2));
  const bool sound = s != nullptr && s->soundPresent != 0;
  Icon(3, 75, sound ? 9 : 8, 7);
  FieldText(page->currentField == 2, 75, sound ? s->soundName : mms1_Text(1853), sound ? 81 : 80);
  DrawHLine(0, 73, kScreen, 1, ListOneLineColor);
  DrawHLine(0, 91, kScreen, 1, ListOneLineColor);
  // Text.
  Fill(0, 91, 122, 18, rowColour(3));
  const bool text = s != nullptr && s->textPresent != 0;
  Icon(3, 93, text ? 3 : 2, 7);
  char shown[65];
  mms1_Copy(shown, sizeof shown, text ? s->text : mms1_Text(1854));
  FieldText(page->currentField == 3, 93, shown);
  DrawHLine(0, 91, kScreen, 1, ListOneLineColor);
  DrawHLine(0, 109, kScreen, 1, ListOneLineColor);
  ScrollbarState bar{1, 4, 4, page->currentField, 0};
  DisplayScrollbar(LkListRect{122, 18, 6, 90}, bar);
  lk4_InvalidateRect(0, 20, kScreen, 90, 0);
  char title[64];
  std::snprintf(title, sizeof title, "%s [%luKB]", mms1_Text(1857),
                static_cast<unsigned long>(Kb(mms_PageSize(page))));
  mms1_27LeftRightArrowTitle(title, page->currentSlide, page->slideCount, 0);
  lk4_InvalidateRect(0, 0, kScreen, 20, 0);
  mms1_1DisplayPageSoftKey(kSoftAdd, kSoftOptions, page->currentSlide, page->slideCount, 1);
}

// ---- Memory status ----

int mms1_MemoryRatio() {
  const MmsMemoryStatusScreen& m = gs_MmsMemoryStatusScreen;
  uint32_t used = 0;
  for (uint32_t bytes : m.used) used += Kb(bytes);
  const uint32_t freeKb = Kb(m.freeSpace);
  if (freeKb == 0) return 100;
  int ratio = static_cast<int>(std::min<uint64_t>(uint64_t{used} * 100 / (freeKb + used), 100));
  if (ratio == 0 && m.totalUsed != 0) ratio = 1;
  return ratio;
}

namespace {

// A line that fits 122 pixels at x 6; a wider one split at its first ":".
void MemLine(int y, const char* line) {
  if (Width(line, 0) <= 122) {
    Write(6, y, 122, 8, 0, 129, line);
    return;
  }
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr) {
    Write(6, y, 122, 8, 0, 129, line);
    return;
  }
  char label[64];
  std::snprintf(label, sizeof label, "%.*s", static_cast<int>(colon - line + 1), line);
  const char* value = colon + 1;
  while (*value == ' ') ++value;
  Write(6, y, 74, 8, 0, 129, label);
  Write(80, y + 7, 48, 8, 0, 129, value);
}

void TwoLines(const char* first, const char* second) {
  const bool wide1 = Width(first, 0) > 122, wide2 = second[0] != 0 && Width(second, 0) > 122;
  int y1, gap;
  if (!wide1 && !wide2) {
    y1 = 70;
    gap = 20;
  } else if (wide1 && wide2) {
    y1 = 67;
    gap = 19;
  } else {
    y1 = 71;
    gap = wide1 ? 21 : 14;
  }
  MemLine(y1, first);
  if (second[0] != 0) MemLine(y1 + gap, second);
}

}  // namespace

void mms1_2DisplayMsgMemoryStatus() {
  const MmsMemoryStatusScreen& m = gs_MmsMemoryStatusScreen;
  Fill(0, 20, kScreen, 90, kLcdWhite);
  const char* kb = mms1_Text(kTextKb);
  const auto k = [](int i) { return Kb(gs_MmsMemoryStatusScreen.used[i]); };
  const int ratio = mms1_MemoryRatio();
  mms3_207GetNumberOfMsg();
  char line[96], second[96];
  std::snprintf(line, sizeof line, "%s: %d %s", mms1_Text(2059), static_cast<int>(Kb(m.freeSpace)), kb);
  Write(3, 20, kScreen, 14, 4, 129, line);
  switch (m.page) {
    case 0:
    case 1: {
      Write(3, 50, kScreen, 12, 1, 129, mms1_Text(1821));
      const int a = m.page == 0 ? 0 : 2;
      std::snprintf(line, sizeof line, "%s: %d%s", mms1_Text(m.page == 0 ? 2699 : 1826), static_cast<int>(k(a)), kb);
      std::snprintf(second, sizeof second, "%s: %d%s", mms1_Text(m.page == 0 ? 2700 : 1827),
                    static_cast<int>(k(a + 1)), kb);
      TwoLines(line, second);
      break;
    }
    case 2:
      Write(3, 50, kScreen, 12, 1, 129, mms1_Text(1821));
      std::snprintf(line, sizeof line, "%s : %d%s", mms1_Text(2058), static_cast<int>(k(0) + k(1) + k(2) + k(3)), kb);
      MemLine(72, line);
      break;
    case 3:
      Write(3, 50, kScreen, 12, 1, 129, mms1_Text(1356));
      std::snprintf(line, sizeof line, "%s: %d%s", mms1_Text(1358), static_cast<int>(k(6) + k(8)), kb);
      TwoLines(line, "");
      break;
    default:
      Write(3, 50, kScreen, 12, 1, 129, mms1_Text(1356));
      std::snprintf(line, sizeof line, "%s: %d%s", mms1_Text(2590), static_cast<int>(k(7) + k(9)), kb);
      MemLine(68, line);
      break;
  }
  DrawBoxColor(6, 34, 102, 16, 1, 0);
  Icon(7, 35, kMmsIconMemoryTotal, 0);
  for (int x = 0; x < ratio; ++x) Icon(7 + x, 35, kMmsIconMemoryBar, 0);
  std::snprintf(line, sizeof line, "%3d %%", ratio);
  // The text's box ends inside the bar (a box of 100 from x 42 would leave
  // the screen).
  Write(42, 35, 64, 12, 1, 385, line);
  lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
  mms1_27LeftRightArrowTitle(mms1_Text(2047), static_cast<uint16_t>(m.page + 1),
                             static_cast<uint16_t>(m.lastPage + 1), 1);
  lk4_InvalidateRect(0, 0, kScreen, 20, 0);
}

// ---- Details ----

namespace {

void AddLine(MmsDetailScreen* d, uint16_t attribute, const char* text) {
  if (d->lineCount >= kMmsDetailLines) return;
  d->attribute[d->lineCount] = attribute;
  mms1_Copy(d->text[d->lineCount], sizeof d->text[0], text);
  ++d->lineCount;
}

// A value wrapped at 118 pixels in font 7: one line whole, else a segment a line.
void AddWrapped(MmsDetailScreen* d, uint16_t attribute, const char* text) {
  const uint16_t lines = mms1_00CountTextLineNumber(text, 7, 118);
  if (lines <= 1) {
    AddLine(d, attribute, text);
    return;
  }
  const char* starts[kMmsTextLines];
  std::copy(std::begin(gp_TextLinePointer), std::end(gp_TextLinePointer), starts);
  for (uint16_t i = 0; i < lines; ++i) {
    const char* end = i + 1 < lines ? starts[i + 1] : starts[i] + std::strlen(starts[i]);
    char seg[33];
    std::snprintf(seg, sizeof seg, "%.*s", static_cast<int>(end - starts[i]), starts[i]);
    AddLine(d, attribute, seg);
  }
}

void SizeText(uint32_t bytes, char* out, size_t size) {
  if (bytes < 1024) std::snprintf(out, size, "%lu %s", static_cast<unsigned long>(bytes), mms1_Text(kTextB));
  else std::snprintf(out, size, "%lu %s", static_cast<unsigned long>(Kb(bytes)), mms1_Text(kTextKb));
}

const EngineDateTime& Now() {
  static EngineDateTime now{};
  return now;
}

void DateText(const EngineDateTime& date, char* out) {
  mms1_20ComputeDateAndTimeToString(out, static_cast<uint8_t>(date.kind), &date, &Now());
}

bool Set(uint8_t v) { return v == 1 || v == 128; }

}  // namespace

void mms1_3InitMultimediaDetail(MmsDetailScreen* d) {
  *d = MmsDetailScreen{};
  const MessageHeader* h = gs_MmsContext.p_MM_SelectedMessageHeader;
  if (h == nullptr) return;
  char text[96];
  AddLine(d, kMmsLineHeading, mms1_Text(1997));
  DateText(h->date, text);
  AddLine(d, kMmsLineValue, text);
  const bool inbox = gv_MmsMsgBoxLocation == kMmsBoxInbox;
  AddLine(d, kMmsLineHeading, mms1_Text(inbox ? 1995 : 1996));
  char address[65] = {};
  const uint16_t* a = inbox ? h->part.mms.from : h->part.mms.to;
  if (a != nullptr) mms3_14GetAddressExceptType(a, address, sizeof address);
  AddWrapped(d, kMmsLineValue, address);
  if (gs_Recipients.entry[0].address[0] != 0) {
    char name[52];
    mms1_Copy(name, sizeof name, gs_Recipients.entry[0].address);
    AddWrapped(d, kMmsLinePlain, name);
  }
  AddLine(d, kMmsLineHeading, mms1_Text(1896));
  SizeText(h->part.mms.messageSize, text, sizeof text);
  AddLine(d, kMmsLineValue, text);
  AddLine(d, kMmsLineHeading, mms1_Text(1834));
  const uint32_t p = h->part.mms.priority;
  AddLine(d, kMmsLineValue, mms1_Text(p == 128 ? 2009 : p == 130 ? 2011 : 2010));
  AddLine(d, kMmsLineHeading, mms1_Text(2012));
  const uint32_t c = h->part.mms.messageClass;
  AddLine(d, kMmsLineValue, mms1_Text(c == 128 ? 2013 : c == 129 ? 2014 : c == 130 ? 2015 : c == 131 ? 2016 : 2017));
  d->firstCheckBox = d->lineCount;
  if (gv_MmsMsgBoxLocation == kMmsBoxOutbox) {
    d->checked[0] = Set(h->part.mms.deliveryReport) ? 1 : 0;
    AddLine(d, kMmsLinePlain, mms1_Text(1839));
    const uint8_t flags[] = {h->deferred, h->rejected, h->expired, h->delivered};
    const uint16_t names[] = {2124, 2125, 2126, 2127};
    for (int i = 0; i < 4; ++i) {
      if (!Set(flags[i])) continue;
      d->checked[1] = 1;
      AddLine(d, kMmsLinePlain, mms1_Text(names[i]));
      break;
    }
  }
}

void mms1_7InitMsgNotification(MmsDetailScreen* d) {
  *d = MmsDetailScreen{};
  const MessageHeader* h = gs_MmsContext.p_MM_SelectedMessageHeader;
  if (h == nullptr) return;
  char text[96];
  AddLine(d, kMmsLineHeading, mms1_Text(1851));
  char subject[33];
  mms1_Ucs2ToUtf8(h->part.mms.subject, subject, sizeof subject);
  if (subject[0] != 0) AddWrapped(d, kMmsLineValue, subject);
  else AddLine(d, kMmsLineValue, "");
  AddLine(d, kMmsLineHeading, mms1_Text(1896));
  SizeText(h->part.mms.messageSize, text, sizeof text);
  AddLine(d, kMmsLineValue, text);
  AddLine(d, kMmsLineHeading, mms1_Text(1995));
  char address[65] = {};
  if (h->part.mms.from != nullptr) mms3_14GetAddressExceptType(h->part.mms.from, address, sizeof address);
  AddWrapped(d, kMmsLineValue, address);
  AddLine(d, kMmsLineHeading, mms1_Text(1997));
  DateText(h->date, text);
  AddLine(d, kMmsLineValue, text);
  AddLine(d, kMmsLineHeading, mms1_Text(2018));
  mms1_20ComputeDateAndTimeToString(text, static_cast<uint8_t>(h->part.mms.expiry.kind), &h->part.mms.expiry,
                                    &h->date);
  AddLine(d, kMmsLineValue, text);
  d->firstCheckBox = d->lineCount;
}

void mms1_4DisplayMultimediaDetail(MmsDetailScreen* d) {
  Fill(0, 20, kScreen, 90, ListNormalColor);
  for (int row = 0; row < 5; ++row) {
    const int i = d->firstShown + row;
    if (i >= d->lineCount) break;
    const int y = 20 + row * 18;
    if (i >= d->firstCheckBox && d->firstCheckBox != 0) {
      const int box = std::min(i - d->firstCheckBox, 2);
      const LkIconRow& icon = kLkIconTable[d->checked[box] != 0 ? kCheckedIcon : kUncheckedIcon];
      lk4_8GraphicWindow(0, 0, static_cast<int16_t>(y), 16, 16, icon.size, icon.bit_size, icon.format, icon.bitmap, 7,
                         0);
      Write(17, y + 1, 105, 14, 4, 129, d->text[i]);
      continue;
    }
    uint16_t attribute = d->attribute[i];
    if ((attribute & 8) != 0) {
      Fill(0, y, 122, 18, ListActiveColor);
      attribute = static_cast<uint16_t>(attribute & ~8);
    }
    const int x = (attribute & ~0x100) == 0 ? 0 : 2;
    Write(x, y + 1, 120, 14, 4, attribute, d->text[i]);
  }
  ScrollbarState bar{1, d->lineCount, 5, d->firstShown, d->firstShown};
  DisplayScrollbar(LkListRect{122, 20, 6, 90}, bar);
  lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
}

void mms1_8DisplayMsgNotification(MmsDetailScreen*) { mms1_4DisplayMultimediaDetail(gp_MmsDetailScreen); }

void mms1_20ComputeDateAndTimeToString(char* out, uint8_t kind, const EngineDateTime* date,
                                       const EngineDateTime* base) {
  EngineDateTime d = *date;
  if (kind == 1 && base != nullptr) {
    uint32_t baseSeconds = 0;
    TIM_ConvertDateToSeconds(&baseSeconds, base);
    // A relative date holds its offset as days, hours, minutes and seconds.
    const uint32_t offset = uint32_t{date->day} * 86400u + uint32_t{date->hour} * 3600u +
                            uint32_t{date->minute} * 60u + date->second;
    TIM_ConvertTimeStamp(&d, baseSeconds + offset);
  }
  std::snprintf(out, 17, "%04u.%02u.%02u %02u:%02u", static_cast<unsigned>(d.year % 10000),
                static_cast<unsigned>(d.month % 100), static_cast<unsigned>(d.day % 100),
                static_cast<unsigned>(d.hour % 100), static_cast<unsigned>(d.minute % 100));
}

// ---- Preview and cut media ----

void mms1_6PreviewScreen() {
  Fill(0, 20, kScreen, 90, kLcdWhite);
  mms1_Copy(ga_MmsMsgTitle, sizeof ga_MmsMsgTitle, mms1_Text(1875));
  gv_MmsMsgStatus |= kMmsMsgStatusPreview;
}

void mms1_9MediaScreen() {
  MmsCutMedia& m = gs_CutMedia;
  if (gv_MmsMediaType == 1) {
    const int i = std::min<int>(m.selected, kMmsCutEntries - 1);
    Fill(0, 20, kScreen, 90, kLcdWhite);
    char title[33];
    mms1_Copy(title, sizeof title, m.picture.name[i]);
    Reg_Draw_Title(title, 0, 0);
    SoftkeyDisplayInvalid(0, kSoftSave, kSoftExit);
    uint32_t w = 0, h = 0, status = 0;
    const uint8_t* image = ConvertImageToBMP(m.picture.data[i], m.picture.size[i],
                                             static_cast<uint16_t>(m.picture.type[i]), &w, &h, &status);
    if (status != 0 && w == 34 && h == 34) image = MmsIconTable[kMmsIconNoImage].bitmap;
    mms1_00MC_LK_GRAPHIC_DSPINVALID(static_cast<int16_t>((kScreen - static_cast<int>(w)) / 2),
                                    static_cast<int16_t>(65 - (static_cast<int>(h) + 1) / 2),
                                    static_cast<int16_t>(w), static_cast<int16_t>(h), image, 0);
    if (gv_MmsAnimatedGif.v_GifActive == 1 && gv_MmsAnimatedGif.v_NumOfFrames > 1) {
      gv_MmsAnimatedGif.v_FrameNo = 1;
      gv_MmsMsgStatus |= kMmsMsgStatusAnimated;
      mms1_StartGifTimer();
      AniGifPlay = 1;
    }
  } else {
    const int i = std::min<int>(m.selected, kMmsCutEntries - 1);
    char title[33];
    mms1_Copy(title, sizeof title, m.sound.name[i]);
    Reg_Draw_Title(title, 0, 0);
    if (m.sound.type[i] == 10) {
      SoftkeyDisplayInvalid(0, m.soundPlaying != 0 ? kSoftStop : kSoftPlay, kSoftSave);
    } else {
      SoftkeyDisplayInvalid(0, kSoftSave, kSoftExit);
    }
  }
  lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
}

// ---- Images ----

namespace {

// Decodes one frame into the decode buffer at its own size, the decoder's
// state in the shared record gp_ImageCodecInfo; 0 when done.
uint32_t ConvertFrame(const uint8_t* data, uint32_t length, uint16_t type, uint16_t frame, uint16_t* width,
                      uint16_t* height, uint16_t* delay) {
  ImageSize size{};
  uint16_t disposal = 0, frames = 0, repeat = 0;
  uint32_t status = DeviceImageGetParameters(data, type, &size, &disposal, &frames, &repeat, length);
  if (status == 0) {
    ImagePosition pos{0, 0};
    ImageOutRect out{};
    uint8_t* pixels = nullptr;
    // Frames count from 1 here and from 0 in the codecs.
    const uint16_t index = frame > 0 ? static_cast<uint16_t>(frame - 1) : 0;
    status = DeviceImageGet(data, type, &size, &pos, index, 0, delay, &out, &gp_ImageCodecInfo, length, &pixels);
    if (status == 0 && pixels != nullptr) {
      // The codec's picture: its header, then pixels in its byte order.
      const uint32_t count = std::min<uint32_t>(uint32_t{size.width} * size.height, sizeof ga_GraphicBuffer2 / 2);
      for (uint32_t i = 0; i < count; ++i) {
        const uint16_t p = msgimg::GetPixel(pixels, i);
        ga_GraphicBuffer2[2 * i] = static_cast<uint8_t>(p);
        ga_GraphicBuffer2[2 * i + 1] = static_cast<uint8_t>(p >> 8);
      }
      *width = size.width;
      *height = size.height;
      return 0;
    }
    if (status == 0) status = kNoPicture;
  }
  mms1_48GetMmsDecodingErrorImage(ga_GraphicBuffer2);
  *width = 34;
  *height = 34;
  return status;
}

uint32_t Release(uint16_t type) { return DeviceImageDeallocate(&gp_ImageCodecInfo, type); }

}  // namespace

uint8_t* ConvertImageToBMP(const uint8_t* data, uint32_t length, uint16_t type, uint32_t* width, uint32_t* height,
                           uint32_t* status) {
  std::memset(ga_GraphicBuffer2, 0, sizeof ga_GraphicBuffer2);
  if (data == nullptr || length == 0) {
    *width = *height = 34;
    *status = kNoPicture;
    return ga_GraphicBuffer2;
  }
  uint16_t w = 0, h = 0, delay = 0;
  const uint32_t decoded = ConvertFrame(data, length, type, 1, &w, &h, &delay);
  *width = w;
  *height = h;
  if (decoded != 0 || type != kGifType) {
    const uint32_t released = Release(type);
    *status = decoded != 0 ? decoded : released;
    return ga_GraphicBuffer2;
  }
  ImageSize size{};
  uint16_t disposal = 0, frames = 0, repeat = 0;
  const uint32_t asked = DeviceImageGetParameters(data, type, &size, &disposal, &frames, &repeat, length);
  gv_MmsAnimatedGif.v_NumOfFrames = frames;
  if (asked != 0 || frames < 2) {
    *status = Release(type);
    return ga_GraphicBuffer2;
  }
  gv_MmsAnimatedGif.v_ImageType = kGifType;
  gv_MmsAnimatedGif.v_GifActive = 1;
  gv_MmsAnimatedGif.v_DataLength = length;
  gv_MmsAnimatedGif.v_Duration = delay;
  std::free(gv_MmsAnimatedGif.p_GifData);
  gv_MmsAnimatedGif.p_GifData = static_cast<uint8_t*>(std::malloc(length + 1));
  if (gv_MmsAnimatedGif.p_GifData != nullptr) {
    std::memcpy(gv_MmsAnimatedGif.p_GifData, data, length);
    gv_MmsAnimatedGif.p_GifData[length] = 0;
  }
  AniGifPlay = 1;
  *status = asked;
  return ga_GraphicBuffer2;
}

void mms1_46DisplayAnimatedGif() {
  MmsAnimatedGif& g = gv_MmsAnimatedGif;
  g.v_FrameNo = g.v_FrameNo >= g.v_NumOfFrames ? 1 : static_cast<uint16_t>(g.v_FrameNo + 1);
  std::memset(ga_GraphicBuffer2, 0, sizeof ga_GraphicBuffer2);
  if (g.p_GifData == nullptr) return;
  uint16_t w = 0, h = 0, delay = g.v_Duration;
  if (ConvertFrame(g.p_GifData, g.v_DataLength, kGifType, g.v_FrameNo, &w, &h, &delay) != 0) {
    mms1_47StopAnimatedGif();
    return;
  }
  g.v_Duration = delay;
  const int x = (kScreen - w) / 2, y = 65 - (h + 1) / 2;
  mms1_00MC_LK_GRAPHIC_DSPINVALID(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                                  static_cast<int16_t>(h), ga_GraphicBuffer2, 0);
  lk4_InvalidateRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), w, h, 0);
  mms1_StartGifTimer();
}

void mms1_47StopAnimatedGif() {
  MmsAnimatedGif& g = gv_MmsAnimatedGif;
  if (g.v_GifActive != 1) return;
  g.v_GifActive = 0;
  std::free(g.p_GifData);
  g.p_GifData = nullptr;
  Release(kGifType);
  AniGifPlay = 0;
  RtkStopTimer(kGifFrameTimer);
}

void mms1_44RetrievingAnimation() {
  g_retrievingStep = static_cast<uint8_t>(g_retrievingStep % 3);
  Fill(9, 94, 110, 16, kLcdBlack);
  Fill(10, 95, 109, 15, kLcdWhite);
  mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTable(static_cast<uint8_t>(kMmsIconRetrieving1 + g_retrievingStep), 0);
  g_retrievingStep = static_cast<uint8_t>((g_retrievingStep + 1) % 3);
}

void mms1_43EnvelopIconDisplay() { mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTable(kMmsIconEnvelope, 33); }

void mms1_48GetMmsDecodingErrorImage(uint8_t* destination) {
  const MmsIconRow& r = MmsIconTable[kMmsIconNoImage];
  std::memcpy(destination, r.bitmap, static_cast<size_t>(r.width) * r.height * 2);
}

// ---- Built-in melodies ----

void mms_create_imelody() {
  for (const MmsBuiltInMelody& m : kMmsBuiltInMelodies) {
    char path[64];
    std::snprintf(path, sizeof path, "/mms/mmssound/%s", m.name);
    int handle = -1;
    if (ffsOpenFile(&handle, path, 5) != 0) {
      std::printf("ffsOpenFile(%s) error !\n", path);
      return;
    }
    const int written = ffsWriteFile(handle, m.text, static_cast<uint32_t>(std::strlen(m.text)));
    if (written != 0) std::printf("Write File(%s) error code = %d\n", path, written);
    ffsCloseFile(handle);
  }
}
