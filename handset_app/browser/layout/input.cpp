/*
 * Runs a page's text input field: an entry holds the text and cursor, the drawable's data the line
 * breaks, scroll position and editing state. InputCreate reads attributes and CSS, makes the
 * entry, fills in the initial text and lays it out. Keys then arrive at InputHandleEvent, which
 * offers them to the suggestion list or the entry and calls InputRelayout when the entry took one.
 * A change of text must be followed by a layout, since cursor moves and scrolling work on the line
 * breaks of the last one. InputToggleEdit switches editing on and off for the other functions.
 */
#include "handset_app/browser/layout/input.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/input_modes.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/core/navbase/events.h"
#include "platform/browserkit/css_engine.h"

namespace {

// Context kinds whose unnamed fields are shown disabled.
constexpr uint32_t kContextKindUnnamedA = 39;
constexpr uint32_t kContextKindUnnamedB = 40;
// The event a field's leaving posts when the window needs a new look.
constexpr int16_t kRefreshClass = 100;

// Copies the attribute out and frees its block. nullopt means absent and an empty string means
// present without text, a difference the fallbacks in InputEntrySettingsOf rest on. The copy ends
// at the first NUL or at the block's end, so a block without a terminator is not read past its
// size.
std::optional<std::string> Attribute(WbxmlPos element, const char* name) {
  if (element == kWbxmlNoElement) return std::nullopt;
  HZN32MID mid = layout_Neighbours().ElementAttribute(element, name);
  if (mid == kNoMID) return std::nullopt;
  const uint32_t size = HZN32GetMIDSize(mid);
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  std::string value(data, size != 0 && data != nullptr ? strnlen(data, size) : 0);
  HZN32FreeMID(mid);
  return value;
}

std::optional<std::string> Property(const StyleContext* context, WbxmlPos element, const char* name) {
  return StyleValueText(context, element, CssTableId(name, std::strlen(name)));
}

// The first matching row wins, and each row says whether case matters. An unknown mode gives 0,
// which adds nothing when ORed into the flags.
uint16_t ModeFlag(const std::string& value) {
  for (const InputModeName& m : kInputModeNames) {
    if (m.anyCase ? strcasecmp(value.c_str(), m.name) == 0 : value == m.name) return m.flag;
  }
  return 0;
}

// Leading digits are enough, so "3" and "3x" both look up 3. Text without a number is known by end
// not having moved, since strtol gives 0 for it just as for "0".
uint16_t IstyleFlag(const std::string& value) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str()) return 0;
  for (const InputIstyle& s : kInputIstyles) {
    if (s.value == v) return s.flag;
  }
  return 0;
}

int16_t FontLineHeight(const TextStyle* style) {
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("A", 1, style, &w, &h, &b);
  return h;
}

// The cursor's byte position in the field's text; -1 unknown.
int32_t CursorPos(const InputData* in, int* insert) {
  // insert is left untouched on this return, so callers give it a starting value.
  if (in->entry.get() == kNoMID) return -1;
  int next = 0;
  const int32_t pos = EntryGetTextAndCursor(in->entry.get(), &next);
  if (insert != nullptr) {
    EntryLock lock(in->entry.get());
    *insert = lock.get() != nullptr ? lock.get()->insertMode : 1;
  }
  return pos;
}

// The cursor's line; -1 unknown.
int32_t CursorLine(const InputData* in) {
  // A run without breaks has no lines in which to look up a byte position.
  if (in->run.m_numBreaks <= 0) return -1;
  const int32_t pos = CursorPos(in, nullptr);
  if (pos < 0) return -1;
  return DrawTextLineOfPos(&in->run, pos);
}

// A field whose entry cannot be locked counts as empty.
bool FieldIsEmpty(const InputData* in) {
  EntryLock lock(in->entry.get());
  const char* text = lock.get() != nullptr ? EntryGetBuffer(lock.get()) : nullptr;
  return text == nullptr || text[0] == '\0';
}

// Ends editing and asks for the focus to move by step, -1 back or 1 on. It works through a toggle,
// so editing must be on when it is called; InputHandleEvent has switched it on or returned before
// it gets here.
void Leave(HZN32MID d, int16_t* heightChange, int* focusMove, int step) {
  InputToggleEdit(d, nullptr, heightChange);
  if (focusMove != nullptr) *focusMove = step;
}

// Keys that type start editing by themselves. Others, such as the arrows, are left to the page
// until the field is activated.
bool SwitchesEditingOn(uint32_t key) {
  return key == '*' || key == '#' || key == ' ' || key == kEntryCmdShift || (key >= '0' && key <= '9');
}

}  // namespace

// For the required state, the mode and the format, a CSS property goes before the attribute. A
// length, format or name that is not given keeps its default.
InputEntrySettings InputEntrySettingsOf(WbxmlPos element, const StyleContext* context) {
  InputEntrySettings s;
  const std::optional<std::string> type = Attribute(element, "type");
  if (ValueIs(type, "password")) s.flags |= kEntryMasked;
  if (ValueIs(type, "phonenum")) s.fieldTypeKey = 1;
  if (ValueIs(Attribute(element, "vuda-www-input"), "true")) {
    s.flags |= kEntryUrlField;
  } else {
    s.flags = static_cast<uint16_t>(s.flags & ~kEntryUrlField);
  }
  const std::optional<std::string> required = Property(context, element, "-wap-input-required");
  // emptyok is read only when the CSS property is absent. A property that is neither true nor
  // false therefore ends in the last branch: the field may be empty, and kEntryEmptyUnsaid records
  // that the page did not settle it.
  const std::optional<std::string> emptyOk = required ? std::nullopt : Attribute(element, "emptyok");
  if (ValueIs(required, "true")) {
    s.flags = static_cast<uint16_t>(s.flags & ~kEntryMayBeEmpty);
  } else if (ValueIs(required, "false")) {
    s.flags |= kEntryMayBeEmpty;
  } else if (emptyOk == "true") {
    s.flags |= kEntryMayBeEmpty;
  } else if (emptyOk == "false") {
    s.flags = static_cast<uint16_t>(s.flags & ~kEntryMayBeEmpty);
  } else {
    s.flags |= kEntryMayBeEmpty | kEntryEmptyUnsaid;
  }
  std::optional<std::string> mode = Property(context, element, "-pcs-input-mode");
  if (!mode) mode = Attribute(element, "mode");
  if (mode) s.flags |= ModeFlag(*mode);
  // Added to the flag from the mode, so both can be in effect.
  if (const std::optional<std::string> istyle = Attribute(element, "istyle")) s.flags |= IstyleFlag(*istyle);
  if (const std::optional<std::string> max = Attribute(element, "maxlength")) {
    char* end = nullptr;
    const long v = std::strtol(max->c_str(), &end, 10);
    // "20" gives 20, "99999" is held to 32767 and "-5" to -1; text without a number leaves the
    // default.
    if (end != max->c_str()) s.maxLength = static_cast<int16_t>(std::clamp<long>(v, -1, INT16_MAX));
  }
  std::optional<std::string> format = Property(context, element, "-wap-input-format");
  // The property's value is a CSS string: its quotes are not the format's.
  if (format && format->size() >= 2 && (format->front() == '"' || format->front() == '\'') &&
      format->back() == format->front()) {
    // Takes off one matching pair, so a quoted NNN of five characters becomes the three inside.
    // The size test keeps a lone quote from matching itself.
    format = format->substr(1, format->size() - 2);
  }
  // The attribute is taken as written, with no quotes removed.
  if (!format) format = Attribute(element, "format");
  if (format) s.format = *format;
  if (const std::optional<std::string> name = Attribute(element, "name")) s.name = *name;
  return s;
}

// Makes the entry from the element's settings and activates it at once; an empty format or name
// goes in as null. kNoMID means there is no entry, which InputCreate tests before it sets a text.
HZN32MID InputEntryCreate(WbxmlPos element, const StyleContext* context) {
  const InputEntrySettings s = InputEntrySettingsOf(element, context);
  HZN32MID entry = EntryCreate(s.flags, s.fieldTypeKey, s.format.empty() ? nullptr : s.format.c_str(),
                               s.name.empty() ? nullptr : s.name.c_str(), kInputCreatorValue, kInputCreatorValue,
                               s.maxLength);
  if (entry != kNoMID) EntryActivate(entry);
  return entry;
}

// Room for lines + 1 rows and the inset above and below. Rows of 14 with 3 lines give 14 * 4 = 56
// plus two insets; a negative count is taken as 0 and still leaves one row. The sum is made in 32
// bits and capped to fit the 16-bit height.
int16_t InputGrownHeight(int16_t charHeight, int lines) {
  const int32_t row = charHeight + kBufferY != 0 ? charHeight + kBufferY : 1;
  const int32_t height = std::max<int32_t>(row * (std::max(lines, 0) + 1), row) + 2 * kInsetInput;
  return static_cast<int16_t>(std::min<int32_t>(height, 32767));
}

// Breaks the text into lines and returns the change in the field's height. The caller's use of
// text passes to this function: it goes into the run, or is given back at once when there is no
// field. A field with kInputGrows gets a new height on each layout; another one is given its
// height while that is still 0 and keeps it, so it returns 0 from then on.
int16_t layout_InputTextLayout(HZN32MID drawable, HZN32MID text) {
  InputData* in = InputDataOf(drawable);
  if (in == nullptr) {
    if (text != kNoMID) HZN32MemDecUseCount(text);
    return 0;
  }
  DrawTextRelease(&in->run);
  DrawTextInitFromMID(&in->run, text);
  DrawableHeader* h = DrawableAt(drawable);
  const int16_t old = h->m_height;
  // x runs from the field's inner left edge; the first line from the indent.
  int16_t x = std::max<int16_t>(in->firstLineShift, 0), y = static_cast<int16_t>(h->m_y + kInsetInput);
  // Held at least one pixel beyond the inner left edge, so even a very narrow field gives the line
  // breaker some width.
  const int16_t right = static_cast<int16_t>(h->m_x + std::max<int16_t>(h->m_width - kInsetInput, kInsetInput + 1));
  TextBox box{};
  DrawTextBreakLines(&in->run, kNoMID, &x, &y, right, &in->style, static_cast<int16_t>(h->m_x + kInsetInput), &box,
                     nullptr, 0, 0, 0, 0, 0);
  h = DrawableAt(drawable);
  in = InputDataOf(drawable);
  if ((in->editFlags & kInputGrows) != 0) {
    h->m_height = InputGrownHeight(FontMetricsW(&in->style).height, in->run.m_numBreaks);
  } else if (h->m_height == 0) {
    int rows = 1;
    // atoi gives 0 for text that is no number, which the clamp turns into one row; "500" is held
    // to 100.
    if (const std::optional<std::string> r = Attribute(h->m_element, "rows")) rows = std::clamp(std::atoi(r->c_str()), 1, 100);
    h->m_height = static_cast<int16_t>(2 * kInsetInput + rows * InputLineStep(drawable));
  }
  return static_cast<int16_t>(h->m_height - old);
}

// The order matters: style and width must be set before the text is broken into lines, and the
// entry must exist before it can take the initial value. Returns the field's height and leaves the
// pen at its right edge.
int16_t InputCreate(LayoutPen* pen, HZN32MID drawable, HZN32MID list) {
  const LayoutNeighbours& n = layout_Neighbours();
  InputData* in = InputDataOf(drawable);
  if (in == nullptr || pen == nullptr) return 0;
  DrawableHeader* h = DrawableAt(drawable);
  const WbxmlPos element = h->m_element;
  in->style = pen->style;
  // Link, selection, composing and block cursor looks are taken off, so a field inside a link does
  // not inherit them.
  in->style.flags = (pen->style.flags & ~(kTextLink | kTextSelected | kTextComposing | kTextBlockCursor)) | kTextInput;
  in->background = browser_DevOps().DevGetClearColor(kInputClearColour);
  in->style.background = in->background;
  int32_t align = 0;
  if (StyleAlign(pen->styles, element, kElementInput, &align) && align >= 0 && align <= 2) {
    in->align = static_cast<uint32_t>(align);
  }
  uint32_t colour = 0;
  if (n.DispListLinkColour(list, &colour)) in->linkColour = colour;
  in->form = pen->form;
  in->element = element;
  h->m_flags |= kDrawFocusable;
  const std::optional<std::string> name = Attribute(element, "name");
  // The key takes over the new block; a field without a name gets no key.
  if (name) in->autofillKey.set(DocMemAdoptMID(MemNewStringMID(name->c_str())));
  uint32_t background = 0;
  int found = 0;
  // A CSS background replaces the device's clear colour set above. The field's copy and the one in
  // its text style are kept equal.
  if (StyleColor(pen->styles, element, CssTableId("background-color", 16), &background, &found) && found) {
    in->background = background;
    in->style.background = background;
  }
  // -1 marks a field not yet scrolled and a column not yet known; InputCursorY counts from the top
  // of the text while firstLine is -1.
  in->firstLine = -1;
  in->column = -1;
  int16_t cw = 0, cb = 0, ch = 0;
  browser_DevOps().DevIFontCursorMeasure(&in->style, &cw, &cb, &ch);
  in->cursorWidth = cw;
  // A read-only field stays focusable, so it can still be activated and its cursor moved; a
  // disabled one loses the focus flag.
  if (n.ElementHasAttribute(element, "readonly")) h->m_flags |= kDrawReadOnly;
  if (n.ElementHasAttribute(element, "disabled")) {
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawDisabled);
  }
  if ((pen->linkKind == kContextKindUnnamedA || pen->linkKind == kContextKindUnnamedB) && !name) {
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawDisabled);
  }
  // Without a width the field takes the rest of the line: from x 50 to a limit of 170 that is 120.
  // The lower bound leaves one pixel between the insets when the line is already full.
  if (h->m_width == 0) h->m_width = static_cast<int16_t>(std::max<int>(pen->rightLimit - pen->x, 2 * kInsetInput + 1));
  in->entry.set(InputEntryCreate(element, pen->styles));
  const DisplayList* dl = list != kNoMID ? static_cast<const DisplayList*>(HZN32GetMIDData(list)) : nullptr;
  std::string text;
  if (in->entry.get() != kNoMID &&
      FormInputInitialValue(drawable, dl != nullptr ? dl->pageVariables.get() : kNoMID,
                            dl != nullptr ? dl->formVariables.get() : kNoMID, nullptr, nullptr, 0, 1, &text)) {
    EntrySetText(in->entry.get(), text.c_str());
  }
  // Comes before the layout, so that text it may put into the entry is broken into lines too.
  n.AutofillLoad(drawable);
  in = InputDataOf(drawable);
  layout_InputTextLayout(drawable, in->entry.get() != kNoMID ? EntryGetFormattedText(in->entry.get(), 1) : kNoMID);
  h = DrawableAt(drawable);
  pen->x = static_cast<int16_t>(h->m_x + h->m_width);
  return h->m_height;
}

int InputIsEditing(HZN32MID drawable) {
  const InputData* in = InputDataOf(drawable);
  return in != nullptr && (in->editFlags & kInputEditing) != 0 ? 1 : 0;
}

// 0 means there is no field. InputScrollToCursor tests the step before dividing by it.
int16_t InputLineStep(HZN32MID drawable) {
  const InputData* in = InputDataOf(drawable);
  if (in == nullptr) return 0;
  return static_cast<int16_t>(FontLineHeight(&in->style) + kLineSpacing);
}

// Turns editing on or off by the flag it finds. Turning it on with a focus rectangle also tries to
// open the suggestion list; a typed key passes none, so the list is not opened then. heightChange
// can differ from 0 only when editing ends.
void InputToggleEdit(HZN32MID drawable, const InputRect* focus, int16_t* heightChange) {
  const LayoutNeighbours& n = layout_Neighbours();
  InputData* in = InputDataOf(drawable);
  if (heightChange != nullptr) *heightChange = 0;
  if (in == nullptr) return;
  if ((in->editFlags & kInputEditing) == 0) {
    in->editFlags |= kInputEditing;
    UISetTopWindowFlags(kInputWindowEditing);
    EntryActivateMode(in->entry.get(), 1);
    if (focus != nullptr) {
      const int open = n.AutofillOpen(drawable, focus->x, focus->y, focus->width, focus->height);
      in = InputDataOf(drawable);
      in->open = open ? 1 : 0;
    }
    return;
  }
  in->editFlags = static_cast<uint8_t>(in->editFlags & ~kInputEditing);
  UISetTopWindowFlags(kInputWindowBrowsing);
  // The text shows from its first line again after editing; -1 stays, as such a field was not
  // scrolled.
  if (in->firstLine > 0) in->firstLine = 0;
  EntryActivateMode(in->entry.get(), 0);
  const int copied = n.AutofillClose(drawable);
  in = InputDataOf(drawable);
  in->open = 0;
  // The entry may now hold a copied suggestion, which the old line breaks would not fit.
  if (copied) {
    int relayout = 0;
    InputRelayout(drawable, heightChange, &relayout);
  }
  if (UIGetLayoutRequest()) EventPost(kRefreshClass, 0);
}

// Returns 0 when the field is being edited afterwards and 1 when this call ended the editing; a
// missing field also gives 0.
int InputActivate(HZN32MID drawable, const InputRect* focus) {
  InputData* in = InputDataOf(drawable);
  if (in == nullptr) return 0;
  const DrawableHeader* h = DrawableAt(drawable);
  // The entry is sent the activating key just before editing begins. A read-only field goes
  // without it but is still toggled below.
  if ((in->editFlags & kInputEditing) == 0 && (h->m_flags & kDrawReadOnly) == 0) {
    EntryHandleEvent(in->entry.get(), EntryEvent{kEntryEventKey, 0, kInputActivateKey});
  }
  InputToggleEdit(drawable, focus, nullptr);
  return InputIsEditing(drawable) ? 0 : 1;
}

// To be called after the entry's text changes. relayout becomes 1 when the height changed, since
// what lies below has to move; a field of fixed height reports 0 even if its lines broke
// differently.
void InputRelayout(HZN32MID drawable, int16_t* heightChange, int* relayout) {
  const LayoutNeighbours& n = layout_Neighbours();
  InputData* in = InputDataOf(drawable);
  if (heightChange != nullptr) *heightChange = 0;
  if (relayout != nullptr) *relayout = 0;
  if (in == nullptr) return;
  const int16_t change =
      layout_InputTextLayout(drawable, in->entry.get() != kNoMID ? EntryGetFormattedText(in->entry.get(), 1) : kNoMID);
  in = InputDataOf(drawable);
  // The column kept for up and down moves belonged to the old text.
  in->column = -1;
  if (heightChange != nullptr) *heightChange = change;
  if (relayout != nullptr) *relayout = change != 0 ? 1 : 0;
  n.AutofillRefresh(drawable);
}

// Puts the initial value back. A field that has none is emptied and does not keep what was typed.
int16_t InputReset(const DisplayList* dl, HZN32MID drawable) {
  InputData* in = InputDataOf(drawable);
  if (in == nullptr || in->entry.get() == kNoMID) return 0;
  std::string text;
  const int fileData = (in->editFlags & kInputFileData) != 0 ? 1 : 0;
  if (FormInputInitialValue(drawable, dl != nullptr ? dl->pageVariables.get() : kNoMID,
                            dl != nullptr ? dl->formVariables.get() : kNoMID, nullptr, nullptr, fileData, 1, &text)) {
    EntrySetText(in->entry.get(), text.c_str());
  } else {
    EntryReplaceText(in->entry.get(), "");
  }
  int16_t change = 0;
  int relayout = 0;
  InputRelayout(drawable, &change, &relayout);
  return change;
}

// Moves the first shown line by the least that brings the cursor's line into view. An unknown line
// leaves the view alone.
void InputScrollToCursor(HZN32MID drawable) {
  InputData* in = InputDataOf(drawable);
  if (in == nullptr) return;
  const int32_t line = CursorLine(in);
  if (line < 0) return;
  const DrawableHeader* h = DrawableAt(drawable);
  const int16_t step = InputLineStep(drawable);
  // A field too low for one line still shows the cursor's.
  const int32_t visible = std::max<int32_t>(1, step > 0 ? (h->m_height - 2 * kInsetInput) / step : 1);
  if (in->firstLine < 0) in->firstLine = 0;
  while (line >= in->firstLine + visible) ++in->firstLine;
  while (line < in->firstLine) --in->firstLine;
}

int32_t InputTrackCursor(HZN32MID drawable) {
  InputData* in = InputDataOf(drawable);
  if (in == nullptr) return -1;
  const int32_t pos = CursorPos(in, nullptr);
  const int32_t line = pos >= 0 && in->run.m_numBreaks > 0 ? DrawTextLineOfPos(&in->run, pos) : -1;
  // A move counts when the line differs but the number of lines does not; after a change in that
  // number the old and new line numbers cannot be compared. The test needs the old values, so they
  // are stored after it.
  if (line >= 0 && in->lastLines == in->run.m_numBreaks && line != in->lastCursor[0]) in->editFlags |= kInputLineMoved;
  in->lastCursor[0] = line;
  in->lastCursor[1] = pos;
  in->lastLines = in->run.m_numBreaks;
  InputScrollToCursor(drawable);
  return line;
}

int32_t InputCursorY(HZN32MID drawable) {
  InputData* in = InputDataOf(drawable);
  if (in == nullptr) return -1;
  if (in->firstLine != -1) InputScrollToCursor(drawable);
  const int32_t line = std::max<int32_t>(0, CursorLine(in));
  const int32_t shown = in->firstLine != -1 ? line - in->firstLine : line;
  return DrawableAt(drawable)->m_y + kInsetInput + shown * InputLineStep(drawable);
}

HZN32MID InputCurrentMode(HZN32MID drawable) {
  const InputData* in = InputDataOf(drawable);
  if (in == nullptr || in->entry.get() == kNoMID) return kNoMID;
  // count must match the single slot of the arrays; the one label that comes back is taken as the
  // current mode.
  int count = 1;
  int16_t icons[1] = {0};
  HZN32MID labels[1] = {kNoMID};
  uint16_t flags[1] = {0};
  EntryGetModeList(in->entry.get(), &count, icons, labels, flags);
  return count > 0 ? labels[0] : kNoMID;
}

// Returns 1 when the event is used up and 0 when the caller may act on it. The suggestion list
// comes first if it is open, then the entry, then the keys that move between lines or out of the
// field. The results are zeroed at the start, so an early return reports no change.
int InputHandleEvent(HZN32MID drawable, uint16_t eventClass, uint32_t code, int16_t* heightChange, int* relayout,
                     int* focusMove, const StyleContext*) {
  const LayoutNeighbours& n = layout_Neighbours();
  if (heightChange != nullptr) *heightChange = 0;
  if (relayout != nullptr) *relayout = 0;
  if (focusMove != nullptr) *focusMove = 0;
  InputData* in = InputDataOf(drawable);
  if (in == nullptr || (eventClass != kEntryEventKey && eventClass != kEntryEventChar)) return 0;
  // Keys are compared by their low byte, 0x131 as '1', while the list and the entry still get the
  // full code.
  const uint32_t key = eventClass == kEntryEventKey ? (code & 0xFF) : code;
  // Cleared first, so that the flag, when set afterwards, tells of this event.
  in->editFlags = static_cast<uint8_t>(in->editFlags & ~kInputLineMoved);
  const bool key1 = eventClass == kEntryEventKey;
  if ((DrawableAt(drawable)->m_flags & kDrawReadOnly) != 0 &&
      !(key1 && (key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight))) {
    return 0;
  }
  bool justOn = false;
  if ((in->editFlags & kInputEditing) == 0) {
    // A character starts editing whatever it is, with the suggestion list closed first; a key does
    // so only if SwitchesEditingOn names it.
    if (eventClass == kEntryEventChar) {
      n.AutofillClose(drawable);
      in = InputDataOf(drawable);
      in->open = 0;
    } else if (!SwitchesEditingOn(key)) {
      return 0;
    }
    InputToggleEdit(drawable, nullptr, nullptr);
    in = InputDataOf(drawable);
    // Makes the event count as used even if nothing below takes it, since it has started editing.
    justOn = true;
  }
  // An empty field's up and down keys may open its suggestion list.
  const bool listKey = key1 && (key == kKeyUp || key == kKeyDown || key == kKeyVolumeUp || key == kKeyVolumeDown);
  if (!in->open && listKey && FieldIsEmpty(in) && n.AutofillHandleEvent(drawable, eventClass, code)) return 1;
  in = InputDataOf(drawable);
  // While the suggestions show, the list takes its keys first; typing goes
  // on in the entry, whose relayout filters them.
  bool toEntry = !in->open;
  if (!toEntry) {
    if (n.AutofillHandleEvent(drawable, eventClass, code)) return 1;
    in = InputDataOf(drawable);
    // The list has declined the event. Characters, typing keys, left and right go on to the entry;
    // others, such as up and down, do not.
    toEntry = !key1 || SwitchesEditingOn(key) || key == kKeyLeft || key == kKeyRight;
  }
  if (toEntry) {
    const int result = EntryHandleEvent(in->entry.get(), EntryEvent{eventClass, 0, code});
    // 2 is a refusal and 1 means the entry took the event; other results fall through to the
    // field's own keys.
    if (result == 2) {
      Refuse(key);
      return 1;
    }
    if (result == 1) {
      int again = 0;
      InputRelayout(drawable, heightChange, &again);
      if (relayout != nullptr) *relayout = again;
      // Left out when the height changed, as the caller is then told to lay out again, and for the
      // event that started editing.
      if (!again && !justOn) InputTrackCursor(drawable);
      return 1;
    }
  }
  in = InputDataOf(drawable);
  if (!key1) return justOn ? 1 : 0;
  if (key == kKeyUp || key == kKeyDown || key == kListKeySoftLeft || key == kKeyLeave || key == kListKeySymbol ||
      key == kKeyTab) {
    if (InputMasked(in)) {
      int again = 0;
      InputRelayout(drawable, heightChange, &again);
      in = InputDataOf(drawable);
    }
    // Not used up, so the caller can act on these keys itself.
    if (key == kListKeySoftLeft || key == kKeyLeave || key == kKeyTab) return 0;
    if (key == kListKeySymbol) {
      UIOpenSymbolTable();
      return 1;
    }
    // An open list has already declined this key, so neither the cursor nor the focus moves.
    if (in->open) return 0;
    int insert = 1;
    const int32_t cursor = CursorPos(in, &insert);
    int32_t column = in->column;
    const int32_t target =
        cursor >= 0 && in->run.m_numBreaks > 0
            ? DrawTextMoveVertical(&in->run, key == kKeyUp, &column, cursor, insert, nullptr)
            : -1;
    // Stored for the next up or down move, within the 16-bit range; InputRelayout sets it back to
    // -1.
    in->column = static_cast<int16_t>(std::clamp<int32_t>(column, -1, INT16_MAX));
    // With no line to go to, or an unknown cursor, the key leaves the field: up moves the focus
    // back, down moves it on.
    if (target < 0) {
      Leave(drawable, heightChange, focusMove, key == kKeyUp ? -1 : 1);
      return 1;
    }
    EntrySetCursorIndex(in->entry.get(), target);
    InputTrackCursor(drawable);
    return 1;
  }
  // The entry did not take the key. It is refused yet used up, so the page does not act on it.
  if (key == kKeyLeft || key == kKeyRight) {
    Refuse(key);
    return 1;
  }
  // These keys leave the field at once, without going through its lines as up and down do.
  if ((key == kKeyVolumeUp || key == kKeyVolumeDown) && !in->open) {
    Leave(drawable, heightChange, focusMove, key == kKeyVolumeUp ? -1 : 1);
    return 1;
  }
  return justOn ? 1 : 0;
}
