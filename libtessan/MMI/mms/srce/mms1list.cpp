// The MMS icon table's drawing helpers, text fitting, the title and
// softkey bars, the paged icon lists and the list providers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_common_cnv.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"

// Lays out and draws the MMS lists and bars on a 128 by 128 screen, and hands file names and sizes
// to the list screens. A list lives in one MmsIconList record: the init call sets its counts and
// window, the set-data call its geometry, a scroll call moves the cursor, a fill call loads the
// rows from the picture slots or the sorted message headers, and the view call paints the result.
// The order matters, because the later steps read what the earlier ones stored, and a scroll
// changes the window without refilling the rows. Text is measured with the toolkit's font widths,
// and the line starts found by the line counter stay in a shared table that the rectangle fitting
// reads back.
const char* gp_TextLinePointer[kMmsTextLines] = {};
uint8_t gv_MmsImageDRMFlag = 0;
uint8_t gv_MmsMessageDRMFlag = 0;

namespace {

constexpr uint16_t kPictureFolder = 17, kThumbFolder = 10, kVoiceFolder = 16, kSoundFolder = 19;
constexpr int kScreen = 128;
constexpr uint8_t kNameFont = 4;
constexpr uint16_t kTextKb = 2061;
constexpr uint16_t kSoftOptions = 158, kSoftExit = 152, kSoftAdd = 157;
constexpr uint8_t kExitIcon = 17;

MmsIconList g_pictureList{};
MmsIconList g_msgBoxList{};
// NameOf and SizeOf return pointers to these two buffers, so a result lasts until the next call of
// the same kind. Having two lets a caller hold a row's name and its size at the same time.
char g_providerName[45];
char g_providerSize[45];
LkDisplayText g_shiftText{};

uint16_t Width(const char* text, uint8_t font) {
  return CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), font);
}

// Cuts a copy of the text to the width with "..." and writes it.
void CutText(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, uint16_t option, const char* text) {
  // Works on a copy so that the list record keeps the full text, which is needed again when the
  // row becomes the selected one. 80 bytes hold the longest row text, a 52-byte name.
  char copy[80];
  mms1_Copy(copy, sizeof copy, text);
  // A negative width becomes 0 here; cast straight to unsigned, -1 would turn into 65535 and the
  // text would not be cut at all.
  StringAbbreviation(copy, font, static_cast<uint16_t>(std::max<int16_t>(width, 0)), aFontHeight[font]);
  mms1_WriteText(x, y, width, height, font, option, copy);
}

}  // namespace

MmsIconList* gp_MmsPictureList = &g_pictureList;
MmsIconList* gp_MmsMsgBoxList = &g_msgBoxList;

// Assigns in place, so the two list pointers stay valid. A cleared record has no rows per page and
// no geometry, so it needs the init and set-data calls before it is drawn again.
void mms1_ClearIconLists() {
  g_pictureList = MmsIconList{};
  g_msgBoxList = MmsIconList{};
}

void mms1_WriteText(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, uint16_t option,
                    const char* text) {
  lk4_10WriteWindow1(x, y, width, height, font, text, static_cast<uint16_t>(std::strlen(text)), option, 0, 0, 0);
}

// Gives an empty string for an unknown id, so callers can pass the result to a %s format or to a
// copy without testing it.
const char* mms1_Text(uint16_t id) {
  const char* t = lk_get_text(id);
  return t != nullptr ? t : "";
}

// Leaves the output terminated on every path unless size is 0. Null text and a failed conversion
// both give an empty string.
void mms1_Ucs2ToUtf8(const uint16_t* text, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (text == nullptr) return;
  int units = 0;
  while (text[units] != 0) ++units;
  // One byte is held back from the converter for the terminator, and the returned length is
  // clamped again before it is used as an index.
  const int n = UCS2toUTF8byLen(text, units, reinterpret_cast<uint8_t*>(out), static_cast<int>(size - 1));
  out[n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), size - 1)] = 0;
}

void mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTable(uint8_t index, uint8_t option) {
  if (index >= kMmsIconCount) return;
  const MmsIconRow& r = MmsIconTable[index];
  mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(r.x, r.y, index, option);
}

// Draws a table row at a place of the caller's choosing; the size, depth and format still come
// from the table. An index past the table draws nothing.
void mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(int16_t x, int16_t y, uint8_t index, uint8_t option) {
  if (index >= kMmsIconCount) return;
  const MmsIconRow& r = MmsIconTable[index];
  lk4_8GraphicWindow(0, x, y, static_cast<uint16_t>(r.width), static_cast<uint16_t>(r.height), r.size, r.bitSize,
                     r.format, r.bitmap, option, 0);
}

// Takes a raw bitmap of two bytes per pixel, so a 40 by 39 thumbnail counts as 3120 bytes. The
// byte count is passed in 16 bits; a full 128 by 128 picture needs 32768 and still fits.
void mms1_00MC_LK_GRAPHIC_DSPINVALID(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* bitmap,
                                      uint8_t option) {
  lk4_8GraphicWindow(0, x, y, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                     static_cast<uint16_t>(width * height * 2), 3, 6, bitmap, option, 0);
}

// Picks the arrow pair from the position. With mode 1 the position is ignored and both arrows are
// lit unless there is a single item, which suits a list that wraps at its ends. Otherwise the left
// arrow goes off on item 1 and the right one on the last: 1 of 5 gives off and on, 5 of 5 gives on
// and off.
void mms1_27LeftRightArrowTitle(const char* text, uint16_t current, uint16_t total, uint8_t mode) {
  // With null or empty text the title band is left as it stands and just the arrows and the line
  // are drawn again.
  if (text != nullptr && text[0] != 0) {
    FillBoxColor(0, 0, kScreen, 20, TitleColor);
    Reg_Draw_Title(text, 4, 0);
  }
  uint8_t left, right;
  if (total == 1 || (mode != 1 && current != 1 && current == total)) {
    left = total == 1 ? kMmsIconArrowLeftOff : kMmsIconArrowLeftOn;
    right = kMmsIconArrowRightOff;
  } else {
    left = (mode != 1 && current == 1) ? kMmsIconArrowLeftOff : kMmsIconArrowLeftOn;
    right = kMmsIconArrowRightOn;
  }
  mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTable(left, 7);
  mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTable(right, 7);
  // Drawn last because the title fill covers rows 0 to 19 and would wipe out a line drawn earlier.
  DrawHLine(0, 19, kScreen, 1, TitleBottomLineColor);
}

namespace {

// A softkey label cut to fit beside the centre text.
void SoftLabel(uint16_t id, int centre, char* out, size_t size) {
  const char* label = lk_get_sofk(id);
  mms1_Copy(out, size, label != nullptr ? label : "");
  if (Width(out, 4) <= centre - 12) return;
  // This label is cut to a fixed 28, whatever room the counter leaves.
  if (id == kSoftOptions) {
    lk_PackedString(out, 28, 7);
  } else {
    lk_PackedString(out, static_cast<uint16_t>(std::max(centre - 12, 0)), 4);
  }
  const size_t n = std::strlen(out);
  // The dot marks a shortened label and is added if the buffer has room for it and the terminator.
  if (n + 1 < size) {
    out[n] = '.';
    out[n + 1] = 0;
  }
}

}  // namespace

// Returns the x that centres the counter and writes its text, which needs a buffer of at least 6
// bytes. A counter 20 pixels wide starts at (128 - 20) / 2 = 54. With no pages the text is empty
// and the middle of the screen, 64, is returned as the limit for the labels.
int mms1_PageCounterX(uint16_t page, uint16_t pages, char* text) {
  text[0] = 0;
  if (pages == 0) return kScreen / 2;
  // The remainders keep both numbers to two digits, so the longest text, "99/99", fits in 6 bytes
  // with its terminator. Page 100 therefore shows as 0.
  std::snprintf(text, 6, "%u/%u", static_cast<unsigned>(page % 100), static_cast<unsigned>(pages % 100));
  return (kScreen - Width(text, 1)) / 2;
}

// The counter's place is worked out first because both labels are cut against it, though the
// counter is drawn last. Unless invalidate is 1, the caller has to mark the bar for refresh
// itself.
void mms1_1DisplayPageSoftKey(uint16_t left, uint16_t right, uint16_t page, uint16_t pages, uint8_t invalidate) {
  FillBoxColor(0, 110, kScreen, 18, SoftColor);
  char centreText[6];
  const int centre = mms1_PageCounterX(page, pages, centreText);
  char label[64];
  SoftLabel(left, centre, label, sizeof label);
  mms1_WriteText(4, 111, static_cast<int16_t>(Width(label, 4)), 14, 4, 145, label);
  if (right == kSoftExit) {
    const LkIconRow& icon = kLkIconTable[kExitIcon];
    // Aligned to end at x 124, which mirrors the 4 pixel margin of the left label.
    lk4_8GraphicWindow(0, static_cast<int16_t>(124 - icon.width), 112, icon.width, icon.height, icon.size,
                       icon.bit_size, icon.format, icon.bitmap, 8, 0);
  } else {
    // The buffer can be reused here because the left label has already been written out.
    SoftLabel(right, centre, label, sizeof label);
    const int16_t w = static_cast<int16_t>(Width(label, 4));
    mms1_WriteText(static_cast<int16_t>(124 - w), 111, w, 14, 4, 145, label);
  }
  if (centreText[0] != 0) {
    mms1_WriteText(static_cast<int16_t>(centre), 113, static_cast<int16_t>(Width(centreText, 1)), 12, 1, 145,
                   centreText);
  }
  if (invalidate == 1) lk4_InvalidateRect(0, 110, kScreen, 18, 0);
}

// ---- Text helpers ----

uint16_t mms1_00CountTextLineNumber(const char* text, uint8_t font, uint16_t width) {
  std::fill(std::begin(gp_TextLinePointer), std::end(gp_TextLinePointer), nullptr);
  if (text == nullptr) return 0;
  gp_TextLinePointer[0] = text;
  uint16_t starts = 1;
  uint32_t sum = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p != 0 && starts < kMmsTextLines) {
    uint16_t code = 0;
    // At least one byte is consumed, so a sequence that decodes to nothing cannot hold the loop in
    // place.
    const uint8_t n = std::max<uint8_t>(UTF8DecodeOneChar(p, &code), 1);
    const uint16_t w = CountImagLength(reinterpret_cast<const char*>(p), n, font);
    sum += w;
    if (sum >= width) {
      // The character fills the line exactly and stays on it; the next line starts after it. If
      // the text ends here no further line is opened, so an empty last line is not counted.
      if (sum == width) {
        p += n;
        if (*p == 0) break;
        gp_TextLinePointer[starts++] = reinterpret_cast<const char*>(p);
        sum = 0;
        continue;
      }
      // The pointer must move past such a character. If it were left to open the next line it
      // would overflow that line too, and the loop would use up the table without advancing.
      if (w >= width) {
        // A character wider than the line takes a line of its own.
        p += n;
        if (*p == 0) break;
        gp_TextLinePointer[starts++] = reinterpret_cast<const char*>(p);
        sum = 0;
        continue;
      }
      // The character is not consumed: it becomes the first of the new line and is measured again
      // there with the sum at 0.
      gp_TextLinePointer[starts++] = reinterpret_cast<const char*>(p);
      sum = 0;
      continue;
    }
    p += n;
  }
  return starts;
}

void mms1_00ReduceStringToFitWidth(char* text, uint8_t font, uint16_t width) {
  StringAbbreviation(text, font, width, aFontHeight[font]);
}

// Shortens the text in place when it needs more lines than the height holds. With a height of 30
// and a font height of 14, held is 2, and the text is cut near the start of the third line. The
// text must be writable, and the call replaces the shared table of line starts.
void mms1_00ReduceStringToFitRect(char* text, uint8_t font, uint16_t width, uint16_t height) {
  const uint16_t lines = mms1_00CountTextLineNumber(text, font, width);
  const uint16_t h = aFontHeight[font];
  if (h == 0 || lines * h < height) return;
  const uint16_t held = static_cast<uint16_t>(height / h);
  // With no whole line to keep, or with all lines fitting exactly, the text stays as it is. This
  // also keeps the index below the count of lines just recorded.
  if (held == 0 || held >= lines) return;
  const size_t bytes = static_cast<size_t>(gp_TextLinePointer[held] - text);
  // Steps back from the first line that does not fit to make room for the dots, turning the dot's
  // pixel width into a rough count of bytes. A dot 4 pixels wide gives 4 * 3 / 8 = 1, so the cut
  // falls 2 bytes before that line.
  const long cut = static_cast<long>(bytes) - Width(".", font) * 3 / 8 - 1;
  const size_t at = static_cast<size_t>(std::max(cut, 0L));
  // Four bytes, so the terminator is copied along with the dots.
  std::memcpy(text + at, "...", 4);
}

// No size is passed, so the caller's buffer must have room for the number, a space and the unit
// text.
void mms1_00SetFileSizeToSizeString(char* buffer, uint32_t bytes) {
  std::sprintf(buffer, "%d %s", static_cast<int>(mms3_62GetUsedSizeInKB(bytes)), mms1_Text(kTextKb));
}

// Widens the name byte by byte to the 16-bit units the file system call takes. At most 44
// characters are copied, which leaves the last unit zero as the terminator. A failed lookup counts
// as size 0, and the size text is still written.
uint32_t mms1_00GetFileSizeFromAsciiFileName(uint16_t directory, const char* name, char* buffer) {
  uint16_t ucs[45] = {};
  for (int i = 0; i < 44 && name != nullptr && name[i] != 0; ++i) ucs[i] = static_cast<uint8_t>(name[i]);
  uint32_t size = 0;
  if (mmscommon0_7TFSGetFileSize(directory, ucs, &size) != 0) size = 0;
  if (buffer != nullptr) mms1_00SetFileSizeToSizeString(buffer, size);
  return size;
}

// Splits at the last dot, so "a.b.mid" gives "a.b" and "mid". The base is copied without a
// terminator: the caller must pass a zeroed buffer longer than the name. Without a dot the
// extension is left untouched.
void mms1_00Extract_FileName_N_Extension_From_FileString(const char* name, char* base, char* extension) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) {
    std::memcpy(base, name, std::strlen(name));
    return;
  }
  std::memcpy(base, name, static_cast<size_t>(dot - name));
  if (extension != nullptr) std::strcpy(extension, dot + 1);
}

void mms1_00TextShiftingForMMSListMenu(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                                       const char* text) {
  lk6_look_dsptext_register();
  // The record is shared by all shifted names, so it is reset before a new text is handed to the
  // display.
  g_shiftText = LkDisplayText{};
  lk_TextDisplay(x, y, width, height, 0, &g_shiftText, font, text, 10);
}

// Only selector 0 has an effect; it points the image and thumbnail ids at the two picture folders.
void mms1_00gv_ApplicationId_Image_n_Thumb(uint8_t selector) {
  if (selector != 0) return;
  gv_ApplicationIdImage = kPictureFolder;
  gv_ApplicationIdThumb = kThumbFolder;
}

// ---- Icon lists ----

void mms1_24IconListMenuInit(MmsIconList* list, uint8_t keep, uint16_t count, uint8_t rowsPerPage, uint8_t nameOn,
                             uint8_t sizeOn, uint8_t infoOn, uint8_t drmOn, uint16_t start) {
  // Saved before the wipe, so that a kept list returns to the same item and window.
  const uint16_t current = list->v_CurIndex, first = list->v_FirstIndex;
  *list = MmsIconList{};
  if (keep != 0) {
    list->v_CurIndex = current;
    list->v_FirstIndex = first;
  } else {
    list->v_CurIndex = start;
    list->v_FirstIndex = start;
  }
  list->listX = 0;
  list->listY = 20;
  // From y 20 the list reaches down to 110, where the softkey bar begins.
  list->listHeight = 90;
  list->v_ItemCount = count;
  // Clamped to the size of the row arrays; at least 1 keeps the window arithmetic meaningful.
  list->v_RowsPerPage = static_cast<uint8_t>(std::clamp<int>(rowsPerPage, 1, kMmsListRows));
  list->v_NameOn = nameOn;
  list->v_SizeOn = sizeOn;
  list->v_InfoOn = infoOn;
  list->v_DrmOn = drmOn;
  mms1_21IconListMenuRoundMenu(list);
}

// Kinds 1 and 3 use the full width without a scrollbar; the others give 6 of the 128 pixels to it.
// It reads the position and height stored by the init call, so it has to follow that call.
void mms1_25IconListMenuSetData(MmsIconList* list, uint8_t kind) {
  list->v_ListKind = kind;
  if (kind == 1 || kind == 3) {
    list->listWidth = kScreen;
    list->barX = list->barY = list->barWidth = list->barHeight = 0;
  } else {
    list->listWidth = 122;
    list->barX = 122;
    list->barY = list->listY;
    list->barWidth = 6;
    list->barHeight = list->listHeight;
  }
  list->highX = list->listX;
  list->highY = list->listY;
  list->highWidth = 122;
  // With the 4 pixel divider a row takes 43 pixels, so two rows and a closing divider fill the 90
  // pixel list: 2 * 43 + 4.
  list->rowHeight = 39;
}

void mms1_22IconListMenuScrollUp(MmsIconList* list) {
  // An empty list has nowhere to move, and wrapping would set the index to 65535.
  if (list->v_ItemCount == 0) return;
  list->v_CurIndex = list->v_CurIndex == 0 ? static_cast<uint16_t>(list->v_ItemCount - 1)
                                           : static_cast<uint16_t>(list->v_CurIndex - 1);
  // Set before the window is worked out, because the direction decides which end of the window the
  // cursor lands on.
  list->v_LastMove = kMmsMoveUp;
  mms1_21IconListMenuRoundMenu(list);
}

void mms1_23IconListMenuScrollDown(MmsIconList* list) {
  if (list->v_ItemCount == 0) return;
  list->v_CurIndex = list->v_CurIndex + 1 >= list->v_ItemCount ? 0 : static_cast<uint16_t>(list->v_CurIndex + 1);
  list->v_LastMove = kMmsMoveDown;
  mms1_21IconListMenuRoundMenu(list);
}

// Moves the window of p rows so that it holds the current item. v_PageChange records how: 0 not at
// all, 1 a jump to the first or last page, 2 a slide with the cursor on the top row, 3 a slide
// with it on the bottom row. With 5 items and 2 rows, stepping down from item 1 to 2 moves the
// first index from 0 to 1; stepping up from item 0 wraps to 4, and the window jumps to 3.
uint16_t mms1_21IconListMenuRoundMenu(MmsIconList* list) {
  const int p = list->v_RowsPerPage, n = list->v_ItemCount;
  int c = list->v_CurIndex, f = list->v_FirstIndex;
  list->v_RowsShown = static_cast<uint8_t>(std::min(n, p));
  // Fewer items than rows: the window starts at 0 and the cursor row equals the index. Here the
  // return value is the rows per page; otherwise it is the current index.
  if (n < p) {
    list->v_FirstIndex = 0;
    list->v_CursorRow = static_cast<uint8_t>(c);
    list->v_PageChange = 0;
    return static_cast<uint16_t>(p);
  }
  // Pulls the window back when it would run past the last item, as after the count has shrunk.
  if (f + p - 1 > n - 1) f = n - p;
  if (c >= f && c <= f + p - 1) {
    list->v_PageChange = 0;
  } else if (list->v_LastMove == kMmsMoveUp) {
    if (c > n - p) {
      f = n - p;
      list->v_PageChange = 1;
    } else {
      f = c;
      list->v_PageChange = 2;
    }
  } else {
    if (c > p - 1) {
      f = c - p + 1;
      list->v_PageChange = 3;
    } else {
      f = 0;
      list->v_PageChange = 1;
    }
  }
  list->v_FirstIndex = static_cast<uint16_t>(f);
  list->v_CursorRow = static_cast<uint8_t>(c - f);
  return static_cast<uint16_t>(c);
}

namespace {

// A row's picture: the no-image icon in its own size, else a thumbnail of
// the list's image size.
void DrawRowImage(const MmsIconList* list, int16_t x, int16_t y, const uint8_t* image, uint8_t option) {
  // Compared by address, as the no-image bitmap has its own size and format in the icon table and
  // must not be drawn with the thumbnail's dimensions.
  if (image == MmsIconTable[kMmsIconNoImage].bitmap) {
    mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(x, y, kMmsIconNoImage, option);
    return;
  }
  mms1_00MC_LK_GRAPHIC_DSPINVALID(x, y, list->imageWidth, list->imageHeight, image, option);
}

}  // namespace

// Paints from the record without loading rows, so the matching fill call must have run for the
// current window. Kind 3 merely refreshes the screen, kind 1 shows a single picture, and the rest
// draw rows in layers: background, dividers, highlight, images, then text over them.
void mms1_26IconListMenuView(MmsIconList* list, uint8_t option, uint8_t scroll) {
  if (list->v_ListKind == 3) {
    lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
    return;
  }
  const int lx = list->listX, ly = list->listY, lw = list->listWidth, lh = list->listHeight;
  if (list->v_ListKind == 1) {
    mms1_27LeftRightArrowTitle(list->a_ListTitle, 0, list->v_ItemCount, 1);
    const char* size = mms_GetImageListSize(list->v_CurIndex);
    char centre[48] = {};
    // When the size cannot be read, the softkey bar is drawn without a centre text instead of
    // empty brackets.
    if (size != nullptr) std::snprintf(centre, sizeof centre, "[%s]", size);
    Reg_Draw_Softkey(lk_get_sofk(kSoftAdd), 0, nullptr, kExitIcon, size != nullptr ? centre : nullptr, 0, 0);
    FillBoxColor(static_cast<int16_t>(lx), static_cast<int16_t>(ly), static_cast<int16_t>(lw + list->barWidth),
                 static_cast<int16_t>(lh), kLcdWhite);
    // The preview fill leaves its picture in the last row slot, not in the cursor's row.
    if (list->ap_RowImage[3] != nullptr) {
      DrawRowImage(list, static_cast<int16_t>(lx + list->imageOffsetX), static_cast<int16_t>(ly + list->imageOffsetY),
                   list->ap_RowImage[3], option);
    }
    if (gv_MmsAnimatedGif.v_GifActive == 1 && gv_MmsAnimatedGif.v_NumOfFrames > 1) {
      // The frame number is set before the timer starts, since the timer runs for the current
      // frame's duration. A picture with a single frame needs no timer.
      gv_MmsAnimatedGif.v_FrameNo = 1;
      gv_MmsMsgStatus |= kMmsMsgStatusAnimated;
      mms1_StartGifTimer();
    }
    lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
    return;
  }
  Reg_Draw_Title(list->a_ListTitle, 0, 0);
  FillBoxColor(static_cast<int16_t>(lx), static_cast<int16_t>(ly), static_cast<int16_t>(lw + list->barWidth),
               static_cast<int16_t>(lh), ListNormalColor);
  const int rh = list->rowHeight;
  // With a row height of 39 the dividers lie at y 20, 63 and 106, and the rows fill the gaps from
  // 24 and 67.
  for (int i = 0; i < 3; ++i) DrawHLine(static_cast<int16_t>(lx), static_cast<int16_t>(ly + i * (rh + 4)),
                                        static_cast<int16_t>(lw), 4, ListOneLineColor);
  FillBoxColor(static_cast<int16_t>(list->highX), static_cast<int16_t>(ly + list->v_CursorRow * (rh + 4) + 4),
               static_cast<int16_t>(list->highWidth), static_cast<int16_t>(rh), ListActiveColor);
  for (int i = 0; i < list->v_RowsShown && i < kMmsListRows; ++i) {
    if (list->ap_RowImage[i] == nullptr) continue;
    DrawRowImage(list, static_cast<int16_t>(list->imageX),
                 static_cast<int16_t>(ly + list->imageOffsetY + (rh + 4) * i + 4), list->ap_RowImage[i], option);
  }
  if (list->v_ListKind == 0) {
    mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(static_cast<int16_t>(list->imageX),
                                                   static_cast<int16_t>(ly + list->v_CursorRow * (rh + 4) + 4),
                                                   kMmsIconThumbCursor, 7);
  }
  RtkStopTimer(MMI_DISP_TIMER);
  // Text starts to the right of the image with a gap of at least 1 pixel, 2 if no offset is set.
  // For 40 pixel thumbnails at x 0, s is 42 and u is 122 - 42 - 6 = 74.
  const int s = list->imageX + list->imageWidth + (list->imageOffsetX != 0 ? list->imageOffsetX : 2);
  const int u = 122 - s - list->barWidth;
  const int nameHeight = list->v_SizeOn != 0 ? rh / 2 : rh;
  for (int i = 0; i < list->v_RowsShown && i < kMmsListRows; ++i) {
    const int top = ly + (rh + 4) * i + 4;
    if (list->v_NameOn != 0) {
      if (i == list->v_CursorRow) {
        // The selected name is written uncut, because it can be shifted to show its whole length;
        // the other rows get a shortened copy.
        mms1_WriteText(static_cast<int16_t>(s), static_cast<int16_t>(top), static_cast<int16_t>(u),
                       static_cast<int16_t>(nameHeight), kNameFont, 129, list->a_RowName[i]);
        if (scroll == 1) {
          mms1_00TextShiftingForMMSListMenu(static_cast<int16_t>(s - 2), static_cast<int16_t>(top),
                                            static_cast<int16_t>(u + 2), 14, kNameFont, list->a_RowName[i]);
        }
      } else {
        CutText(static_cast<int16_t>(s), static_cast<int16_t>(top), static_cast<int16_t>(u),
                static_cast<int16_t>(nameHeight), kNameFont, 129, list->a_RowName[i]);
      }
    }
    if (list->v_SizeOn != 0) {
      // An image lower than the name's half row leaves space beneath it, so the second text starts
      // at the image's left edge. With nameHeight 19, a 39 pixel thumbnail fails the test and the
      // text stays beside it.
      const int x = list->imageHeight < nameHeight ? list->imageX : s;
      CutText(static_cast<int16_t>(x), static_cast<int16_t>(top + nameHeight - 1),
              static_cast<int16_t>(122 - x - list->barWidth), static_cast<int16_t>(rh / 2), kNameFont, 129,
              list->a_RowSize[i]);
    }
    if (list->v_InfoOn != 0 && i == list->v_CursorRow) {
      DisplayDefault(i + 1 < list->v_RowsShown ? 47 : 33, 84);
    }
  }
  ScrollbarState bar{1, list->v_ItemCount, list->v_RowsShown, list->v_CurIndex, list->v_FirstIndex};
  DisplayScrollbar(LkListRect{list->barX, list->barY, list->barWidth, list->barHeight}, bar);
  lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
}

// Expects the picture slots to hold the files of the current window, slot 0 being the top row. The
// record points at the slot buffers instead of copying them, so they must stay loaded until the
// list has been drawn.
void mms1_31PictureIconListMenuInitialize(MmsIconList* list) {
  const int row = std::min<int>(list->v_CursorRow, kMmsPictureSlots - 1);
  std::snprintf(list->a_ListTitle, sizeof list->a_ListTitle, "%s [%d/%d]", ga_MmsDefaultPictureName[row],
                list->v_CurIndex + 1, list->v_ItemCount);
  list->imageWidth = 40;
  list->imageHeight = 39;
  list->imageOffsetX = list->imageOffsetY = 0;
  for (int i = 0; i < kMmsPictureSlots; ++i) {
    const bool empty = ga_MmsDefaultPicture[i] == nullptr;
    list->ap_RowImage[i] = empty ? MmsIconTable[kMmsIconNoImage].bitmap : ga_MmsDefaultPicture[i];
    if (list->v_NameOn != 0) {
      std::memset(list->a_RowName[i], 0, sizeof list->a_RowName[i]);
      if (empty) {
        mms1_Copy(list->a_RowName[i], sizeof list->a_RowName[i], mms1_Text(1939));
      } else {
        // Zeroed because the split copies the base without a terminator.
        char base[kMmsPictureNameBytes + 1] = {};
        mms1_00Extract_FileName_N_Extension_From_FileString(ga_MmsDefaultPictureName[i], base, nullptr);
        mms1_Copy(list->a_RowName[i], sizeof list->a_RowName[i], base);
      }
    }
    if (list->v_SizeOn != 0) {
      if (empty) mms1_Copy(list->a_RowSize[i], sizeof list->a_RowSize[i], mms1_Text(613));
      else mms1_00SetFileSizeToSizeString(list->a_RowSize[i], gv_MmsDefaultPictureSize[i]);
    }
    list->a_RowInfo[i][0] = 0;
    list->a_RowDrm[i] = gv_MmsDefaultPictureDRM[i];
  }
}

// Prepares the single-picture view from slot 3. The no-image icon is the starting choice and
// remains when the slot is empty or the decoding fails. The list width and height must already be
// set, as the picture is centred in them.
void mms1_32PicturePreviewIconListMenuInitialize(MmsIconList* list) {
  mms1_Copy(list->a_ListTitle, sizeof list->a_ListTitle, ga_MmsDefaultPictureName[3]);
  uint32_t w = static_cast<uint32_t>(MmsIconTable[kMmsIconNoImage].width);
  uint32_t h = static_cast<uint32_t>(MmsIconTable[kMmsIconNoImage].height);
  const uint8_t* image = MmsIconTable[kMmsIconNoImage].bitmap;
  if (ga_MmsDefaultPicture[3] != nullptr) {
    char name[kMmsPictureNameBytes + 1] = {};
    uint32_t size = 0;
    // The name is read for its file type, which the decoder needs. If either call fails the size
    // becomes 0, so the decoder is offered no bytes.
    if (mmscommon0_35TFSGetAsciiFileName(gv_ApplicationIdImage, list->v_CurIndex, name) != 0 ||
        mmscommon0_34TFSGetFileSize(gv_ApplicationIdImage, list->v_CurIndex, &size) != 0) {
      size = 0;
    }
    // The file's size, as far as the slot's buffer reaches.
    size_t capacity = 0;
    // The file may be longer than what was loaded, so the length is limited to the buffer's own
    // size; a pointer that is not a live block counts as 0 bytes.
    if (!RtkIsLiveBlock(ga_MmsDefaultPicture[3], &capacity)) capacity = 0;
    const auto held = static_cast<uint32_t>(std::min<size_t>(size, capacity));
    uint32_t status = 1;
    uint32_t dw = 0, dh = 0;
    uint8_t* decoded = ConvertImageToBMP(ga_MmsDefaultPicture[3], held,
                                         static_cast<uint16_t>(GetObjectFileType(name)), &dw, &dh, &status);
    if (status == 0) {
      image = decoded;
      w = dw;
      h = dh;
    }
  }
  list->ap_RowImage[3] = image;
  list->imageWidth = static_cast<uint8_t>(std::min<uint32_t>(w, 255));
  list->imageHeight = static_cast<uint8_t>(std::min<uint32_t>(h, 255));
  // Centres a picture smaller than the list: 100 by 60 in 128 by 90 gives offsets 14 and 15. A
  // larger one starts at the list's corner.
  list->imageOffsetX = static_cast<uint8_t>(w < list->listWidth ? list->listX + (list->listWidth - w) / 2 : 0);
  list->imageOffsetY = static_cast<uint8_t>(h < list->listHeight ? (list->listHeight - h) / 2 : 0);
  list->a_RowName[3][0] = list->a_RowSize[3][0] = list->a_RowInfo[3][0] = 0;
  if (list->v_DrmOn != 0) {
    gv_MmsImageDRMFlag = gv_MmsDefaultPictureDRM[3];
    list->a_RowDrm[3] = gv_MmsDefaultPictureDRM[3];
  }
}

namespace {

// The icon is a base plus a priority step of 0 to 2. The base depends on whether the message is
// retrieved and read: 20 or 23 when retrieved, 13 or 16 when not, the higher one for unread. An
// unread message not yet retrieved with priority 128 gives 16 + 1 = 17. A retrieval in progress
// overrides all of this.
uint8_t InboxIcon(const MessageHeader& h) {
  if (mms3_74GetRetrievingStatusById(&h) == 1) return 19;
  const uint32_t p = h.part.mms.priority;
  const int by = p == 130 ? 0 : p == 128 ? 1 : 2;
  if (h.retrieved != 0) return static_cast<uint8_t>((h.read != 0 ? 20 : 23) + by);
  return static_cast<uint8_t>((h.read != 0 ? 13 : 16) + by);
}

uint8_t RowIcon(const MessageHeader& h) {
  switch (gv_MmsMsgBoxLocation) {
    case kMmsBoxInbox: return InboxIcon(h);
    case kMmsBoxOutbox:
      // The delivery state is tested first, so it wins over whatever the send status says.
      if (h.delivered == 1 || h.delivered == 128) return 30;
      return (h.sentStatus == 0 || h.sentStatus == 3 || h.sentStatus == 4) ? 31 : 29;
    case kMmsBoxDraft: return 32;
    default: return 22;
  }
}

void NoText(char* out, size_t size, uint16_t id) { std::snprintf(out, size, "(%s)", mms1_Text(id)); }

// The subject header field of the message, asked of the controller.
void AskSubject(const MessageHeader& h, char* out) {
  char text[33] = {};
  uint32_t word = 0;
  // The message is chosen through the shared context, so the id has to be set before the query.
  // Afterwards it goes to -1 and not back to its earlier value, so an id set by a caller is lost.
  gs_MmsContext.s_MMIEventHandle.v_MessageId = static_cast<uint32_t>(h.id);
  mms3_82GetChangedFieldOfMessage(13, &word, text);
  gs_MmsContext.s_MMIEventHandle.v_MessageId = static_cast<uint32_t>(-1);
  mms1_Copy(out, 33, text);
}

}  // namespace

// Fills the rows of the current window from the sorted headers. Some fields carry other content
// than in the picture list: a_RowSize holds the subject and a_RowInfo the message size. The window
// must be up to date, as v_FirstIndex and v_RowsShown select the headers.
void mms1_35MsgBoxIconListMenuInitialize(MmsIconList* list) {
  static const uint16_t kTitles[] = {1824, 1825, 1826, 1827};
  const int box = gv_MmsMsgBoxLocation == kMmsBoxInbox    ? 0
                  : gv_MmsMsgBoxLocation == kMmsBoxOutbox ? 1
                  : gv_MmsMsgBoxLocation == kMmsBoxDraft  ? 2
                                                          : 3;
  std::snprintf(list->a_ListTitle, sizeof list->a_ListTitle, "%s [%d/%d]", mms1_Text(kTitles[box]),
                list->v_CurIndex + 1, list->v_ItemCount);
  // Icon 13 sets the drawing size for all rows, whichever icon a row then gets.
  list->imageWidth = static_cast<uint8_t>(MmsIconTable[13].width);
  list->imageHeight = static_cast<uint8_t>(MmsIconTable[13].height);
  list->imageOffsetX = list->imageOffsetY = 2;
  for (int i = 0; i < kMmsListRows; ++i) {
    // Rows are cleared before the checks, so one without a header keeps a null image, which the
    // view skips, and shows nothing left from an earlier page.
    list->ap_RowImage[i] = nullptr;
    list->a_RowName[i][0] = list->a_RowSize[i][0] = list->a_RowInfo[i][0] = 0;
    list->a_RowDrm[i] = 0;
    const uint32_t item = list->v_FirstIndex + static_cast<uint32_t>(i);
    if (i >= list->v_RowsShown || gp_SortingMessageHeaderList == nullptr || item >= gv_SortingMessageHeaderNumber) {
      continue;
    }
    const MessageHeader* h = gp_SortingMessageHeaderList[item];
    if (h == nullptr) continue;
    list->ap_RowImage[i] = MmsIconTable[RowIcon(*h)].bitmap;
    if (list->v_NameOn != 0) {
      // The inbox shows the sender, the other boxes the recipient. A missing recipient gets a
      // bracketed placeholder, while a missing sender leaves the name empty.
      const uint16_t* address = box == 0 ? h->part.mms.from : h->part.mms.to;
      if (address != nullptr && address[0] != 0) {
        mms3_14GetAddressExceptType(address, list->a_RowName[i], sizeof list->a_RowName[i]);
      } else if (box != 0) {
        NoText(list->a_RowName[i], sizeof list->a_RowName[i], 1976);
      }
    }
    if (list->v_SizeOn != 0) {
      mms1_Ucs2ToUtf8(h->part.mms.subject, list->a_RowSize[i], 33);
      // In the inbox an empty subject is first asked of the controller; the placeholder is used if
      // that brings nothing either.
      if (list->a_RowSize[i][0] == 0 && box == 0) AskSubject(*h, list->a_RowSize[i]);
      if (list->a_RowSize[i][0] == 0) NoText(list->a_RowSize[i], sizeof list->a_RowSize[i], 1975);
    }
    if (list->v_InfoOn != 0) {
      const uint32_t bytes = h->part.mms.messageSize;
      // Anything below 1024 bytes, 0 included, is shown as 1.
      if (bytes < 1024) {
        std::snprintf(list->a_RowInfo[i], 33, " 1%s ", mms1_Text(kTextKb));
      } else {
        std::snprintf(list->a_RowInfo[i], 33, " %lu%s ", static_cast<unsigned long>(mms3_62GetUsedSizeInKB(bytes)),
                      mms1_Text(kTextKb));
      }
    }
  }
}

// Takes the title of the opened message from the row's subject text, so the list must have been
// filled before.
void mms1_36MsgBoxPreviewIconListMenuInitialize(MmsIconList* list) {
  const int row = std::min<int>(list->v_CursorRow, kMmsListRows - 1);
  char noSubject[40];
  NoText(noSubject, sizeof noSubject, 1975);
  mms1_Copy(ga_MmsMsgTitle, sizeof ga_MmsMsgTitle, list->a_RowSize[row]);
  // The placeholder is built the same way as in the list, so a match means the row had no subject,
  // and the controller is asked once more. The header is checked again because the sorted list may
  // be gone or shorter by now.
  if (gv_MmsMsgBoxLocation == kMmsBoxInbox &&
      (ga_MmsMsgTitle[0] == 0 || std::strcmp(ga_MmsMsgTitle, noSubject) == 0)) {
    const uint32_t item = list->v_FirstIndex + static_cast<uint32_t>(row);
    if (gp_SortingMessageHeaderList != nullptr && item < gv_SortingMessageHeaderNumber &&
        gp_SortingMessageHeaderList[item] != nullptr) {
      char subject[33];
      AskSubject(*gp_SortingMessageHeaderList[item], subject);
      mms1_Copy(ga_MmsMsgTitle, sizeof ga_MmsMsgTitle, subject);
    }
  }
  if (ga_MmsMsgTitle[0] == 0) mms1_Copy(ga_MmsMsgTitle, sizeof ga_MmsMsgTitle, noSubject);
  gv_MmsMessageDRMFlag = list->v_DrmOn != 0 ? list->a_RowDrm[row] : 0;
}

// ---- List providers ----

namespace {

// Gives null for a row past the count or a failed lookup, so callers must test the result before
// using it.
const char* NameOf(uint16_t dir, uint16_t row, uint16_t count) {
  if (row >= count) return nullptr;
  std::memset(g_providerName, 0, sizeof g_providerName);
  if (mmscommon0_35TFSGetAsciiFileName(dir, row, g_providerName) != 0) return nullptr;
  g_providerName[sizeof g_providerName - 1] = 0;
  return g_providerName;
}

const char* SizeOf(uint16_t dir, uint16_t row, uint16_t count) {
  if (row >= count) return nullptr;
  uint32_t size = 0;
  if (mmscommon0_34TFSGetFileSize(dir, row, &size) != 0) return nullptr;
  mms1_00SetFileSizeToSizeString(g_providerSize, size);
  return g_providerSize;
}

}  // namespace

const char* mms_GetImageListName(uint16_t row) { return NameOf(kPictureFolder, row, gp_MmsPictureList->v_ItemCount); }
const char* mms_GetImageListSize(uint16_t row) {
  return SizeOf(gv_ApplicationIdImage, row, gp_MmsPictureList->v_ItemCount);
}
// Gives 44 for the picture already used by the slide being edited, matched by folder and index,
// and 45 for the others. Without an edit page or slide, no row is marked.
uint8_t mms_GetImageListIndex(uint16_t row) {
  const MmsSlide* slide = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  if (slide != nullptr && slide->pictureFolder == gv_ApplicationIdImage && slide->pictureIndex == row) return 44;
  return 45;
}
const char* mms_GetMelodyListName(uint16_t row) { return NameOf(kSoundFolder, row, gv_NbMMSMelody); }
const char* mms_GetMelodyListSize(uint16_t row) { return SizeOf(kSoundFolder, row, gv_NbMMSMelody); }
uint8_t mms_GetMelodyListIndex(uint16_t) { return 45; }
const char* mms_GetVoiceListName(uint16_t row) { return NameOf(kVoiceFolder, row, gv_NbMMSVoice); }
const char* mms_GetVoiceListSize(uint16_t row) { return SizeOf(kVoiceFolder, row, gv_NbMMSVoice); }
uint8_t mms_GetVoiceListIndex(uint16_t) { return 43; }

// Outside the message box's key wait the update stays pending and is handled by a later call. In
// that state the flag is cleared even for boxes that are not redrawn. The rows are filled again
// before drawing, while the cursor and the window stay as they were.
void mms3_90UpdateMsgBoxIcon() {
  if (gv_MsgboxRealTimeUpdate == 0) return;
  if (get_current_me_state() != MCC_GETKEY_MSGBOX_IN_MMS_S) return;
  if (gv_MmsMsgBoxLocation == kMmsBoxInbox || gv_MmsMsgBoxLocation == kMmsBoxOutbox) {
    mms1_35MsgBoxIconListMenuInitialize(gp_MmsMsgBoxList);
    mms1_26IconListMenuView(gp_MmsMsgBoxList, 7, 0);
  }
  gv_MsgboxRealTimeUpdate = 0;
}
