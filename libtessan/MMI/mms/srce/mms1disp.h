// The MMS module's screen drawing: the icon table and its drawing
// helpers, text fitting, the title bar with page arrows, the softkey bar
// with a page counter, the paged icon lists (picture folders and message
// boxes) and the list providers of the handset's list screens; and the
// screens built on them (compose, memory status, details, preview, cut
// media) with image decoding, GIF frames and the retrieving animation.
// Everything draws into the display toolkit's screen memory.
#pragma once

#include <cstdint>

inline constexpr int kMmsIconCount = 51;
struct MmsIconRow {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  uint16_t size;
  uint8_t bitSize;
  uint8_t format;
  const uint8_t* bitmap;
};
extern const MmsIconRow MmsIconTable[kMmsIconCount];

// Icon rows the screens name.
inline constexpr uint8_t kMmsIconNoImage = 0;
inline constexpr uint8_t kMmsIconThumbCursor = 1;
inline constexpr uint8_t kMmsIconMemoryBar = 35;
inline constexpr uint8_t kMmsIconMemoryTotal = 36;
inline constexpr uint8_t kMmsIconRetrieving1 = 37;
inline constexpr uint8_t kMmsIconEnvelope = 45;
inline constexpr uint8_t kMmsIconArrowLeftOff = 46;
inline constexpr uint8_t kMmsIconArrowLeftOn = 47;
inline constexpr uint8_t kMmsIconArrowRightOff = 48;
inline constexpr uint8_t kMmsIconArrowRightOn = 49;

void mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTable(uint8_t index, uint8_t option);
void mms1_00MC_LK_GRAPHIC_DSPINVALID_MmsIconTableXY(int16_t x, int16_t y, uint8_t index, uint8_t option);
void mms1_00MC_LK_GRAPHIC_DSPINVALID(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* bitmap,
                                      uint8_t option);
void mms1_27LeftRightArrowTitle(const char* text, uint16_t current, uint16_t total, uint8_t mode);
void mms1_1DisplayPageSoftKey(uint16_t left, uint16_t right, uint16_t page, uint16_t pages, uint8_t invalidate);

// ---- Text helpers ----
inline constexpr int kMmsTextLines = 33;
extern const char* gp_TextLinePointer[kMmsTextLines];
uint16_t mms1_00CountTextLineNumber(const char* text, uint8_t font, uint16_t width);
void mms1_00ReduceStringToFitWidth(char* text, uint8_t font, uint16_t width);
void mms1_00ReduceStringToFitRect(char* text, uint8_t font, uint16_t width, uint16_t height);
void mms1_00SetFileSizeToSizeString(char* buffer, uint32_t bytes);
uint32_t mms1_00GetFileSizeFromAsciiFileName(uint16_t directory, const char* name, char* buffer);
void mms1_00Extract_FileName_N_Extension_From_FileString(const char* name, char* base, char* extension);
void mms1_00TextShiftingForMMSListMenu(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                                       const char* text);
void mms1_00gv_ApplicationId_Image_n_Thumb(uint8_t selector);

// ---- Icon lists ----
inline constexpr int kMmsListRows = 4;
struct MmsIconList {
  uint8_t v_ListKind;
  uint8_t v_RowsPerPage;
  char a_ListTitle[55];
  uint8_t listX, listY, listWidth, listHeight;
  uint8_t barX, barY, barWidth, barHeight;
  uint8_t highX, highY, highWidth, rowHeight;
  uint8_t imageX, imageY, imageWidth, imageHeight, imageOffsetX, imageOffsetY;
  const uint8_t* ap_RowImage[kMmsListRows];
  uint8_t v_NameOn;
  char a_RowName[kMmsListRows][52];
  uint8_t v_SizeOn;
  char a_RowSize[kMmsListRows][33];
  uint8_t v_InfoOn;
  char a_RowInfo[kMmsListRows][33];
  uint8_t v_DrmOn;
  uint8_t a_RowDrm[kMmsListRows];
  uint8_t v_LastMove;
  uint16_t v_CurIndex;
  uint16_t v_ItemCount;
  uint16_t v_FirstIndex;
  uint8_t v_RowsShown;
  uint8_t v_CursorRow;
  uint8_t v_PageChange;
};
inline constexpr uint8_t kMmsMoveUp = 8;
inline constexpr uint8_t kMmsMoveDown = 9;
extern MmsIconList* gp_MmsPictureList;
extern MmsIconList* gp_MmsMsgBoxList;
// Clears both records (the module's init).
void mms1_ClearIconLists();

void mms1_24IconListMenuInit(MmsIconList* list, uint8_t keep, uint16_t count, uint8_t rowsPerPage, uint8_t nameOn,
                             uint8_t sizeOn, uint8_t infoOn, uint8_t drmOn, uint16_t start);
void mms1_25IconListMenuSetData(MmsIconList* list, uint8_t kind);
void mms1_22IconListMenuScrollUp(MmsIconList* list);
void mms1_23IconListMenuScrollDown(MmsIconList* list);
uint16_t mms1_21IconListMenuRoundMenu(MmsIconList* list);
void mms1_26IconListMenuView(MmsIconList* list, uint8_t option, uint8_t scroll);
void mms1_31PictureIconListMenuInitialize(MmsIconList* list);
void mms1_32PicturePreviewIconListMenuInitialize(MmsIconList* list);
void mms1_35MsgBoxIconListMenuInitialize(MmsIconList* list);
void mms1_36MsgBoxPreviewIconListMenuInitialize(MmsIconList* list);

// Redraws the shown inbox or outbox list when an update is pending and the
// script waits for a key of the message box.
void mms3_90UpdateMsgBoxIcon();

// ---- List providers ----
// The melody and voice counts are the message store's (gv_NbMMSMelody,
// gv_NbMMSVoice).
extern uint8_t gv_MmsImageDRMFlag;
extern uint8_t gv_MmsMessageDRMFlag;
const char* mms_GetImageListName(uint16_t row);
const char* mms_GetImageListSize(uint16_t row);
uint8_t mms_GetImageListIndex(uint16_t row);
const char* mms_GetMelodyListName(uint16_t row);
const char* mms_GetMelodyListSize(uint16_t row);
uint8_t mms_GetMelodyListIndex(uint16_t row);
const char* mms_GetVoiceListName(uint16_t row);
const char* mms_GetVoiceListSize(uint16_t row);
uint8_t mms_GetVoiceListIndex(uint16_t row);

// ---- Screens ----
inline constexpr int kMmsDetailLines = 32;
inline constexpr uint16_t kMmsLineHeading = 0x49D;
inline constexpr uint16_t kMmsLineValue = 0x181;
inline constexpr uint16_t kMmsLinePlain = 0x81;
struct MmsDetailScreen {
  uint8_t lineCount;
  uint8_t firstShown;
  uint8_t firstCheckBox;
  uint8_t checked[3];
  uint16_t attribute[kMmsDetailLines];
  char text[kMmsDetailLines][33];
};
extern MmsDetailScreen* gp_MmsDetailScreen;

struct MmsAnimatedGif {
  uint32_t v_DataLength;
  uint16_t v_ImageType;
  uint16_t v_NumOfFrames;
  uint16_t v_Duration;
  uint16_t v_FrameNo;
  uint8_t* p_GifData;
  uint8_t v_GifActive;
};
extern MmsAnimatedGif gv_MmsAnimatedGif;
extern char ga_MmsMsgTitle[56];
// The GIF frame timer's ticks (1/128 s) for a delay in hundredths.
uint32_t mms1_GifFrameTicks(uint16_t hundredths);
// Starts the GIF frame timer for the current frame's duration.
void mms1_StartGifTimer();

void mms1_0EditScreen();
void mms1_2DisplayMsgMemoryStatus();
// The memory-status page's ratio (0 to 100) of the record.
int mms1_MemoryRatio();
void mms1_3InitMultimediaDetail(MmsDetailScreen* detail);
void mms1_4DisplayMultimediaDetail(MmsDetailScreen* detail);
void mms1_7InitMsgNotification(MmsDetailScreen* detail);
void mms1_8DisplayMsgNotification(MmsDetailScreen* detail);
void mms1_6PreviewScreen();
void mms1_9MediaScreen();
struct EngineDateTime;
void mms1_20ComputeDateAndTimeToString(char* out, uint8_t kind, const EngineDateTime* date,
                                       const EngineDateTime* base);
uint8_t* ConvertImageToBMP(const uint8_t* data, uint32_t length, uint16_t type, uint32_t* width, uint32_t* height,
                           uint32_t* status);
void mms1_46DisplayAnimatedGif();
void mms1_47StopAnimatedGif();
void mms1_44RetrievingAnimation();
void mms1_43EnvelopIconDisplay();
void mms1_48GetMmsDecodingErrorImage(uint8_t* destination);
// The built-in iMelody sounds of the MMS sound folder (data the handset
// ships), each under its file name.
struct MmsBuiltInMelody {
  const char* name;
  const char* text;
};
inline constexpr int kMmsBuiltInMelodyCount = 6;
extern const MmsBuiltInMelody kMmsBuiltInMelodies[kMmsBuiltInMelodyCount];
void mms_create_imelody();
