// The display manager: the geometry of the slide shown by the editor and
// the viewer. Text is broken into laid-out runs (segments) in a text
// region; the cursor bar, the scroll position, the visible lines, the
// highlight and the navigation flags are worked out on top of them.
// Text is measured through the device table's DeviceMMSTextMeasure.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"

// Directions of runs and paragraphs, and the character class that counts
// as right to left and makes the following weak characters so.
inline constexpr uint32_t kDmLeftToRight = 3;
inline constexpr uint32_t kDmRightToLeft = 4;
inline constexpr uint32_t kDmStrongArabic = 5;
// Layout types: text above the image, image above the text.
inline constexpr uint32_t kDmTextFirst = 1;
inline constexpr uint32_t kDmImageFirst = 3;
// The editor's object order that puts the image first.
inline constexpr uint32_t kDmImageFirstOrder = 2;
// The edit slide's image layout states.
inline constexpr uint32_t kDmImagePresent = 0;
inline constexpr uint32_t kDmImageRemoved = 1;
inline constexpr uint32_t kDmImageReplaced = 2;
inline constexpr uint32_t kDmImageLaidOut = 3;  // also: no image
// Editor modes.
inline constexpr uint32_t kDmEditMode = 0;
inline constexpr uint32_t kDmPlayMode = 1;
inline constexpr uint32_t kDmPreviewMode = 2;
// The play state of a stopped viewer.
inline constexpr uint32_t kDmPlayStopped = 3;
// Statuses.
inline constexpr uint32_t EDmSegmentMemory = 46;
inline constexpr uint32_t EDmNoMessageTree = 63;
// The characters after which a line is never broken.
inline constexpr uint16_t kNoBreakSpace = 0x00A0;
inline constexpr uint16_t kNonBreakingHyphen = 0x2011;
inline constexpr uint16_t kZeroWidthNoBreak = 0xFEFF;

// Navigation flags.
inline constexpr uint16_t kNavNoSlide = 0x03;
inline constexpr uint16_t kNavTextStart = 0x04;
inline constexpr uint16_t kNavFirstSlideStart = 0x05;
inline constexpr uint16_t kNavTextEnd = 0x08;
inline constexpr uint16_t kNavLastSlideEnd = 0x0A;
inline constexpr uint16_t kNavTextEmpty = 0x0C;
inline constexpr uint16_t kNavLastSlideEmpty = 0x0E;
inline constexpr uint16_t kNavFirstLine = 0x10;
inline constexpr uint16_t kNavLastLine = 0x20;
inline constexpr uint16_t kNavLineStart = 0x40;
inline constexpr uint16_t kNavLineEnd = 0x80;

// One run of text on one line.
struct TextSegment {
  const uint16_t* text;
  uint16_t length;
  uint8_t paragraph;  // a line feed precedes the run
  int16_t x;
  int16_t y;
  uint16_t line;  // from 1
  int16_t highlightX;
  int16_t highlightY;
  uint16_t highlightHeight;
  uint16_t highlightWidth;
  uint8_t highlighted;
  uint32_t runDirection;
  uint32_t paragraphDirection;
};

// A region of the slide: height, width, top, left.
struct DmRegion {
  int16_t height;
  int16_t width;
  int16_t top;
  int16_t left;
};

// The layout of the slide shown.
struct DmLayout {
  int16_t contentHeight;
  int16_t contentWidth;
  DmRegion image;
  DmRegion boundary;  // a horizontal line of height 0 between the regions
  DmRegion text;
};

struct DmScrollBar {
  uint16_t contentHeight;
  uint16_t viewHeight;
  uint16_t position;
};

struct DmTitleInfo {
  uint16_t slideCount;
  uint16_t slideNumber;
  uint32_t mediaStatus;
  uint32_t durationFlag;
  uint32_t textState;
  uint32_t imageState;
  uint32_t audioState;
  uint8_t attachment;
  uint16_t navigation;
  uint32_t messageSize;
};

// The highlighted extractable item: the visible-text bounds, then the item.
struct DmExtractHighlight {
  uint16_t visibleStart;
  uint16_t visibleEnd;
  uint16_t lowerBound;
  uint16_t upperBound;
  int16_t position;
  int16_t length;
  uint16_t index;
  uint16_t end;
  uint16_t start;
};

struct DisplayInfo {
  void (*release)(DisplayInfo* info);
  uint16_t cursorLineCopy;
  int16_t cursorLeft;
  int16_t cursorTop;
  int16_t cursorX;
  uint16_t cursorBottom;
  uint16_t cursorLine;  // from 1; 0 before any layout
  SmilSlide* playSlide;
  LLNode* segments;  // nodes of TextSegment
  uint32_t paragraphDirection;
  uint16_t lineHeight;
  uint16_t averageCharWidth;
  uint16_t lineCount;
  uint16_t firstVisibleLine;
  uint16_t lastVisibleLine;
  int32_t scrollPosition;
  uint8_t scrollable;
  uint32_t fullRedraw;
  DmScrollBar scrollBar;
  uint16_t viewHeight;
  uint16_t viewWidth;
  int16_t viewTop;
  int16_t viewLeft;
  uint8_t viewReset;
  DmTitleInfo title;
  DmExtractHighlight extract;
  void* extractList;
  uint16_t defaultImageHeight;
};

// What the display manager reads of the editor.
struct DmEditor {
  DisplayInfo display;
  DmLayout layout;
  uint32_t mode;        // kDmEditMode, kDmPlayMode, kDmPreviewMode
  uint32_t layoutType;   // kDmTextFirst or kDmImageFirst
  uint32_t objectOrder;  // kDmImageFirstOrder puts the image region above the text
  // What became of the edit slide's image since the last layout; the
  // layout takes it and leaves kDmImageLaidOut.
  uint32_t imageLayoutState;
  MsgTree* tree;
  SmilSlide* cursorSlide;
  uint16_t slideNumber;
  uint32_t cursorPosition;
  uint32_t lastEvent;
  uint8_t objectSelected;
  uint8_t selecting;
  uint32_t selectionAnchor;
  uint32_t playState;
  // Drawing (the view manager): draw states 0 draw, 1 drawn, 2 hidden.
  uint8_t textDrawState;
  uint8_t imageDrawState;
  uint8_t offscreenCleared;
  uint8_t clearBeforeDraw;
  uint8_t cursorDrawMode;  // 0 highlight, 1 leave, 2 clear
  uint8_t suspended;
  uint8_t titleUpdate;
  // The parse session of the message shown; none without one.
  uint8_t hasSession;
  uint16_t session;
  // The image of the play slide: its data (a parser record or an object
  // manager item, released through its first field), type and decoder.
  void* imageRecord;
  const uint8_t* imageData;
  uint32_t imageLength;
  uint32_t imageType;
  void* imageDecoder;
  uint16_t imageFrame;
  uint16_t frameDelay;
  // The default picture's width (its height is the display's).
  uint16_t defaultImageWidth;
  // The estimated size of the message, in bytes.
  uint32_t messageSize;
};

// The text segment a node holds.
inline TextSegment* dm_Segment(const LLNode* node) { return static_cast<TextSegment*>(RetrieveInfoLLNode(node)); }

// The style byte of a slide text: small 8, large 4, bold 16, italic 32,
// underline 64, strike-through 128; 0 without a text object.
uint8_t DM_TextStyle(const SmilTextObject* text);
// Width and height of the first `count` characters in the text's style.
void DM_TextMeasure(const uint16_t* text, uint16_t count, const SmilTextObject* style, uint16_t* width,
                    uint16_t* height);
// The line height and average width of "ABCD" in the slide's style.
void DM_MeasureFont(DisplayInfo* info, const SmilTextObject* style);
// The client rectangle into the view fields.
void DM_TakeClientRect(DisplayInfo* info);

// Frees every segment.
void DM_FreeSegments(DisplayInfo* info);
// Lays out the text of `slide` in the region; writes the line count.
// `fromCursor` lays out edit-mode text; play mode lays out one view more.
uint32_t DM_SetTextNode(DmEditor* editor, SmilSlide* slide, const DmRegion& region, bool fromCursor,
                        uint16_t* lineCount);
// The number of characters of `count` that fit in `width` pixels.
uint16_t DM_FitCharacters(const uint16_t* text, uint16_t count, int width, uint16_t averageWidth,
                          const SmilTextObject* style);
// True when a line may be broken after the character at `index`.
bool DM_IsBreakOpportunity(const uint16_t* text, uint32_t index);

// First and last visible text lines.
void DM_SetTextBoundary(DisplayInfo* info, uint32_t layoutType, const DmRegion& textRegion);
int DM_IsTextVisible(const DisplayInfo* info);
int DM_IsImageVisible(const DmEditor* editor);
void DM_SetLayoutRegionTypeWidth(DmEditor* editor);
// The region heights of the slide shown; with `max` 1 the largest scaled
// image of all slides and no text.
uint32_t DM_SetLayoutRegionHeight(DmEditor* editor, uint8_t max = 0);
// Places the regions and lays out the slide shown, then the cursor and scroll bar.
uint32_t DM_CreateDisplayInfo(DmEditor* editor);
// Every slide's text laid out to store its line count, and the largest.
uint32_t DM_SetTextNumOfLines(DmEditor* editor);
uint16_t DM_GetTextMaxNumOfLines(const DmEditor* editor);
// Directions: every character is left to right and there is no default
// direction, so text is laid out left to right.
uint32_t DM_GetCharacterDirection(uint16_t character);
uint32_t DM_GetDefaultTextDirection();
// The direction of the first character that has one, else the default's.
uint32_t DM_GetMessageDirection(const uint16_t* text, uint32_t count);
// As above over a paragraph; an empty one takes the display's.
uint32_t DM_GetParagraphDirection(const DisplayInfo* info, const uint16_t* text, uint32_t count);
// Weak classes resolved from the run class (starting at `startClass`).
void DM_ResolveWeakCharacters(uint32_t count, uint32_t* classes, uint32_t startClass);
// Neutral classes (0) take their neighbours' class when both agree, else
// the embedding direction; the first and last always the embedding.
void DM_ResolveNeutralCharacters(uint32_t count, uint32_t* classes, uint32_t embedding);
// Measures the font and the view again and rebuilds (unless suspended);
// `keep` 1 rebuilds as from scratch.
uint32_t DM_ResizeScreen(DmEditor* editor, uint8_t keep);

// The cursor bar.
void DM_SetDisplayCursorPosition(DmEditor* editor, uint32_t position, uint32_t lastEvent);
int32_t DM_GetNewCursorPositionUp(DmEditor* editor);
int32_t DM_GetNewCursorPositionDown(DmEditor* editor);
// Moves the cursor to the start or end of its line by the last event; -1
// when the cursor line precedes the first laid-out line.
int32_t SetCursorToBeginOrEndOfLine(DmEditor* editor);
// 0 at the start of the cursor line, 1 at its end, 2 otherwise.
int GetCursorAtBeginOrEndofLine(const DmEditor* editor, int* where);

// Scrolling.
void DM_ScrollUp(DmEditor* editor);
// Play mode: the next view of the play slide's text laid out, the regions
// and scroll bar grown by its lines; false when nothing more was laid out.
bool DM_LayOutNextView(DmEditor* editor);
void DM_ScrollDown(DmEditor* editor);
void DM_ScrollBasedOnCursorPos(DmEditor* editor);
void DM_EnableAndSetScrollBarInfo(DmEditor* editor);
uint32_t DM_UpdateScrollInfo(uint32_t event, DmEditor* editor);

// After a cursor event: the cursor bar, the scroll, the visible lines,
// the highlight and the title information.
void DM_CursorHandler(DmEditor* editor);
// The extractable items' part of the viewer, installed by them: `find`
// builds the display's extractable record and highlights the first visible
// item; `scroll` moves the highlight of a stopped viewer on a scroll event
// (direction 1 down, 0 up).
struct DmExtractHooks {
  uint32_t (*find)(DmEditor* editor);
  uint32_t (*scroll)(DmEditor* editor, uint32_t direction);
};
void DM_SetExtractHooks(const DmExtractHooks& hooks);
// Highlights the item's characters and inverts them on the view, then moves
// the focus to the item; the second removes the highlight and the focus.
void DM_HighlightExtractObject(DmEditor* editor, uint32_t end, uint32_t start, uint16_t index);
void DM_DeHighlightExtractObject(DmEditor* editor);
// Releases the display's extractable record.
void DM_ReleaseExtractList(DisplayInfo* info);
// Play mode without an extractable record: builds it through the hooks.
uint32_t dm_FindExtractable(DmEditor* editor);

// Highlights the characters from `from` to `to` (either order).
void DM_HighlightRegion(DmEditor* editor, uint32_t from, uint32_t to);
void DM_ClearHighlight(DisplayInfo* info);

// The visible text: first character of the first visible line, last of the
// last, last of the first and first of the last; all 0 when none shows.
struct DmVisibleText {
  uint16_t firstStart;
  uint16_t lastEnd;
  uint16_t firstEnd;
  uint16_t lastStart;
};
uint32_t DM_GetVisibleScreenInfo(const DmEditor* editor, DmVisibleText* out);

// The navigation flags of the cursor.
uint16_t DM_NavigationFlags(const DmEditor* editor);
void DM_RefreshTitleInfo(DmEditor* editor);

// Images. The default picture's resources: a locked picture outside play
// mode, an unreadable one.
inline constexpr int kDmLockedPicture = 2;
inline constexpr int kDmUnreadablePicture = 3;
// The default picture's size; 37 without one.
uint32_t DM_DefaultPictureSize(DmEditor* editor, int resource, uint16_t* height, uint16_t* width);
// The slide image's own size (0 x 0 without one; the default picture's for
// a locked picture outside play mode or an unreadable one); 20 for an
// unknown storage kind.
uint32_t GetImageHeightWidth(SmilSlide* slide, DmEditor* editor, uint16_t* height, uint16_t* width);
// Every slide image's natural and scaled size from its data.
uint32_t DM_SetImageHeightWidth(DmEditor* editor);
// The edit slide image's natural and scaled size from its data.
uint32_t DM_SetCurrentImageHeightWidth(DmEditor* editor);
// Releases the play slide's image data and decoder.
void FreeImageData(DmEditor* editor);
// Every slide image scaled into the box.
uint32_t DM_SetImageScaledHeightWidth(DmEditor* editor, uint16_t height, uint16_t width);
void DM_GetImageMaxHeightWidth(const DmEditor* editor, uint16_t* height, uint16_t* width);
void DM_GetImageMaxScaledHeightWidth(const DmEditor* editor, uint16_t* height, uint16_t* width);
// The device layer's scaling rule: 1 scales every image into (tallest
// image, view width) when the widest is wider than the view; 2 into the
// view when the widest is wider or the tallest taller.
uint32_t DM_ApplyImageScalingRule(DmEditor* editor);
// The title's media status of a slide sound: none, a playable type
// (iMelody, AMR, MIDI, WAV, SMAF), one locked while editing or previewing,
// any other.
inline constexpr uint32_t kDmPlayableSound = 0;
inline constexpr uint32_t kDmOtherSound = 1;
inline constexpr uint32_t kDmNoSound = 3;
inline constexpr uint32_t kDmLockedSound = 4;
inline constexpr uint32_t kDmPlayableSounds[] = {6, 10, 11, 21, 33};
uint32_t DM_SoundMediaStatus(const DmEditor* editor, const SmilSoundObject* sound);
// Recomputes the estimated message size (msg_size.h): unchanged without
// slides and attachments; each image and sound counted once.
uint32_t DM_GetMessageSize(DmEditor* editor);
// Play mode starts on the first slide; every image is measured and scaled.
uint32_t DM_Initialize(DmEditor* editor);

// Position of a run's first character in the slide text.
uint32_t DM_SegmentStart(const DisplayInfo* info, const LLNode* node);
