#include "handset_app/browser/layout/text_mark.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/core/navbase/events.h"

namespace {

constexpr int32_t kModuleMarking = 30889;

void Tone() { browser_DevOps().DevKeyLegal(kMarkErrorTone, 0); }

void Assert(bool ok, const char* text) {
  if (!ok) BrowserAssertFailed(kModuleMarking, static_cast<uint16_t>(__LINE__), text);
}

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

uint32_t MarkedKind(const MarkBlock* mark) { return mark->markStrings ? kTypeString : kTypeInput; }

// The run of a drawable of the marked kind with real text (not empty nor
// a single space); null otherwise.
const DrawText* RealRun(HZN32MID list, const MarkBlock* mark, int index) {
  HZN32MID d = layout_Neighbours().DispListItem(list, index);
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr || h->m_type != MarkedKind(mark)) return nullptr;
  const DrawText* run = DrawableRun(d);
  if (run == nullptr) {
    Assert(false, "dt");
    return nullptr;
  }
  const char* t = DrawTextChars(run);
  if (t[0] == 0 || std::strcmp(t, " ") == 0) return nullptr;
  return run;
}

int Count(HZN32MID list) { return layout_Neighbours().DispListCount(list); }

bool Before(MarkPos a, MarkPos b) { return a.index < b.index || (a.index == b.index && a.pos < b.pos); }

// The first character at or after `at` that is not a line end; -1.
int32_t NextReal(const char* t, int32_t at) {
  const int32_t n = static_cast<int32_t>(std::strlen(t));
  while (at < n && LineEnd(t[at])) at += CharLen(t + at);
  return at < n ? at : -1;
}

// The last character before `at` that is not a line end; -1.
int32_t PrevReal(const char* t, int32_t at) {
  const BrowserDevOps& ops = browser_DevOps();
  while (at > 0) {
    at = static_cast<int32_t>(ops.DevITextPrevChar(t + at, t) - t);
    if (!LineEnd(t[at])) return at;
  }
  return -1;
}

void ScrollTo(HZN32MID list, MarkPos at) {
  const LayoutNeighbours& n = layout_Neighbours();
  HZN32MID d = n.DispListItem(list, at.index);
  const DrawableHeader* h = DrawableAt(d);
  const DrawText* run = DrawableRun(d);
  if (h == nullptr || run == nullptr) return;
  const int extentsOnly = h->m_type == kTypeString && DrawableStringExtra(d) > 0;
  const int32_t top = h->m_y + DrawTextLineTop(run, at.pos, extentsOnly);
  const int32_t bottom = top + std::max<int16_t>(run->m_lineHeight, 0);
  const int32_t viewTop = n.DispListVisibleTop(list);
  const int32_t viewBottom = viewTop + n.DispListVisibleHeight(list);
  if (top < viewTop || bottom > viewBottom) {
    n.DispListShowBand(list, top, bottom);
    n.DispListRedraw(list);
  }
}

bool LineVisible(HZN32MID list, MarkPos at) {
  const LayoutNeighbours& n = layout_Neighbours();
  HZN32MID d = n.DispListItem(list, at.index);
  const DrawableHeader* h = DrawableAt(d);
  const DrawText* run = DrawableRun(d);
  if (h == nullptr || run == nullptr) return false;
  const int32_t top = h->m_y + DrawTextLineTop(run, at.pos, 0);
  const int32_t viewTop = n.DispListVisibleTop(list);
  return top >= viewTop && top + run->m_lineHeight <= viewTop + n.DispListVisibleHeight(list);
}

// Case-blind for one-byte characters, exact for longer ones.
bool MatchAt(const char* page, size_t pageLength, size_t at, const std::string& find) {
  if (pageLength - at < find.size()) return false;
  size_t i = 0;
  while (i < find.size()) {
    const int a = CharLen(page + at + i);
    const int b = CharLen(find.c_str() + i);
    if (a != b) return false;
    if (a == 1) {
      auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      if (up(page[at + i]) != up(find[i])) return false;
    } else if (std::memcmp(page + at + i, find.c_str() + i, static_cast<size_t>(a)) != 0) {
      return false;
    }
    i += static_cast<size_t>(a);
  }
  return true;
}

std::string TextOfHandle(HZN32MID mid) {
  if (mid == kNoMID || HZN32GetMIDSize(mid) == 0) return {};
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

}  // namespace

void MarkInit(MarkBlock* mark) {
  std::memset(mark, 0, sizeof *mark);
  mark->firstFound = {-1, -1};
  mark->anchor = {-1, -1};
  mark->end = {-1, -1};
}

void MarkRelease(MarkBlock* mark) {
  HZN32MemDecUseCount(mark->findText.get());
  MarkInit(mark);
}

void MarkRange(const MarkBlock* mark, int index, int16_t* start, int16_t* end) {
  *start = -1;
  *end = -1;
  const MarkPos a = mark->anchor, e = mark->end;
  if (a.index < 0 || e.index < 0) return;
  const int16_t length = static_cast<int16_t>(mark->farLen);
  const int lo = std::min(a.index, e.index), hi = std::max(a.index, e.index);
  if (index > lo && index < hi) {
    *start = 0;
  } else if (a.index == index && e.index == index) {
    *start = std::min(a.pos, e.pos);
    *end = static_cast<int16_t>(std::max(a.pos, e.pos) + length);
  } else if (a.index == index) {
    if (a.index < e.index) *start = a.pos;
    else *start = 0, *end = static_cast<int16_t>(a.pos + length);
  } else if (e.index == index) {
    if (e.index > a.index) *start = 0, *end = static_cast<int16_t>(e.pos + length);
    else *start = e.pos;
  }
}

uint32_t MarkSelectedText(HZN32MID list, const MarkBlock* mark, char* buffer, uint32_t size) {
  if (mark->anchor.index < 0 || mark->end.index < 0) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    return 1;
  }
  MarkPos lo = mark->anchor, hi = mark->end;
  if (Before(hi, lo)) std::swap(lo, hi);
  const int32_t length = mark->farLen;
  std::string out;
  for (int i = lo.index; i <= hi.index; ++i) {
    const DrawText* run = RealRun(list, mark, i);
    if (run == nullptr) continue;
    const std::string t = DrawTextChars(run);
    const int32_t n = static_cast<int32_t>(t.size());
    int32_t from = 0, to = n;
    if (i == lo.index) from = lo.pos;
    if (i == hi.index) to = hi.pos + length;
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    out.append(t, static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  if (buffer != nullptr && size > 0) {
    const size_t copied = std::min<size_t>(out.size(), size - 1);
    std::memcpy(buffer, out.data(), copied);
    buffer[copied] = 0;
  }
  return static_cast<uint32_t>(out.size() + 1);
}

int MarkMove(HZN32MID list, MarkBlock* mark, int key, MarkPos* at, uint16_t* length) {
  const DrawText* run = RealRun(list, mark, at->index);
  if (run == nullptr) return 0;
  const char* t = DrawTextChars(run);
  const int32_t n = static_cast<int32_t>(std::strlen(t));
  const bool mayLeave = mark->markStrings != 0;
  MarkPos next = *at;
  auto otherDrawable = [&](int step, bool last) -> bool {
    if (!mayLeave) return false;
    for (int i = at->index + step; i >= 0 && i < Count(list); i += step) {
      const DrawText* r = RealRun(list, mark, i);
      if (r == nullptr) continue;
      const char* s = DrawTextChars(r);
      const int32_t p = last ? PrevReal(s, static_cast<int32_t>(std::strlen(s))) : NextReal(s, 0);
      if (p < 0) continue;
      next = {static_cast<int16_t>(i), static_cast<int16_t>(p)};
      return true;
    }
    return false;
  };
  const TextBreak* breaks = DrawTextBreaks(run);
  const int lines = run->m_numBreaks;
  auto lineStart = [&](int k) { return k == 0 ? 0 : int32_t{breaks[k - 1].m_end}; };
  auto lastOfLine = [&](int k) { return PrevReal(t, std::min<int32_t>(breaks[k].m_end, n)); };
  if (key == kKeyRight) {
    const int32_t p = at->pos < n ? NextReal(t, at->pos + CharLen(t + at->pos)) : -1;
    if (p >= 0) next.pos = static_cast<int16_t>(p);
    else otherDrawable(1, false);
  } else if (key == kKeyLeft) {
    const int32_t p = PrevReal(t, at->pos);
    if (p >= 0) next.pos = static_cast<int16_t>(p);
    else otherDrawable(-1, true);
  } else if (key == kKeyUp && lines > 0) {
    int k = DrawTextLineOfPos(run, at->pos);
    if (at->pos != lineStart(k) && !LineEnd(t[lineStart(k)])) {
      next.pos = static_cast<int16_t>(lineStart(k));
    } else {
      for (--k; k >= 0 && LineEnd(t[lineStart(k)]); --k) {
      }
      if (k >= 0) next.pos = static_cast<int16_t>(lineStart(k));
      else otherDrawable(-1, true);
    }
  } else if (key == kKeyDown && lines > 0) {
    int k = DrawTextLineOfPos(run, at->pos);
    const int32_t last = lastOfLine(k);
    if (last >= 0 && at->pos != last && last > at->pos) {
      next.pos = static_cast<int16_t>(last);
    } else {
      for (++k; k < lines && LineEnd(t[lineStart(k)]); ++k) {
      }
      if (k < lines && lastOfLine(k) >= lineStart(k)) next.pos = static_cast<int16_t>(lastOfLine(k));
      else otherDrawable(1, false);
    }
  }
  if (next.index == at->index && next.pos == at->pos) {
    Tone();
    return 0;
  }
  *at = next;
  const DrawText* r = RealRun(list, mark, at->index);
  *length = static_cast<uint16_t>(r != nullptr ? CharLen(DrawTextChars(r) + at->pos) : 1);
  ScrollTo(list, *at);
  return 1;
}

void MarkStart(HZN32MID list, MarkBlock* mark) {
  const LayoutNeighbours& n = layout_Neighbours();
  mark->markStrings = 1;
  mark->markMode = kMarkAnchor;
  mark->clipMax = static_cast<uint32_t>(browser_DevOps().DevClipboardGetMaxSize());
  int first = 0;
  const int focus = n.DispListFocusIndex(list);
  HZN32MID focused = n.DispListItem(list, focus);
  const DrawableHeader* fh = DrawableAt(focused);
  if (fh != nullptr && fh->m_type == kTypeInput && InputIsEditing(focused)) {
    mark->markStrings = 0;
    first = focus;
    if (DrawTextLength(DrawableRun(focused)) == 0) {
      Tone();
      mark->markMode = kMarkOff;
      return;
    }
  } else if (focus >= 0) {
    first = focus;
  }
  MarkPos found{-1, -1};
  for (int i = first; i < Count(list) && found.index < 0; ++i) {
    const DrawText* run = RealRun(list, mark, i);
    if (run == nullptr) continue;
    const char* t = DrawTextChars(run);
    const int32_t len = static_cast<int32_t>(std::strlen(t));
    int32_t p = 0;
    HZN32MID d = n.DispListItem(list, i);
    if (!mark->markStrings) {
      p = std::clamp<int32_t>(GetInputData(d)->lastCursor[1], 0, len);
    } else if (!DrawTextPosAtY(run, n.DispListVisibleTop(list) - DrawableAt(d)->m_y, &p)) {
      continue;
    }
    if (p >= len) p = PrevReal(t, len);
    else if (LineEnd(t[p])) p = NextReal(t, p);
    if (p >= 0) found = {static_cast<int16_t>(i), static_cast<int16_t>(p)};
    if (!mark->markStrings) break;
  }
  if (found.index < 0) {
    for (int i = 0; i < Count(list) && found.index < 0; ++i)
      if (RealRun(list, mark, i) != nullptr) found = {static_cast<int16_t>(i), 0};
  }
  if (found.index < 0) {
    Tone();
    mark->markMode = kMarkOff;
    return;
  }
  ScrollTo(list, found);
  mark->anchor = mark->end = found;
  const uint16_t length = static_cast<uint16_t>(CharLen(DrawTextChars(RealRun(list, mark, found.index)) + found.pos));
  mark->anchorLen = mark->farLen = length;
  n.DispListRedraw(list);
}

void MarkFixAnchor(HZN32MID list, MarkBlock* mark) {
  if (!LineVisible(list, mark->anchor) && !LineVisible(list, mark->end)) {
    Tone();
    return;
  }
  if (mark->markMode == kMarkAnchor) {
    mark->selSize = MarkSelectedText(list, mark, nullptr, 0);
  } else {
    const DrawText* run = RealRun(list, mark, mark->anchor.index);
    if (run == nullptr) return;
    const char* t = DrawTextChars(run);
    const int32_t start = mark->anchor.pos;
    const int32_t stop = std::min<int32_t>(start + mark->anchorLen, static_cast<int32_t>(std::strlen(t)));
    mark->end = mark->anchor;
    if (static_cast<uint32_t>(mark->anchorLen) + 1 > mark->clipMax) {
      mark->farLen = static_cast<uint16_t>(CharLen(t + start));
    } else {
      const int32_t last = static_cast<int32_t>(browser_DevOps().DevITextPrevChar(t + stop, t + start) - t);
      mark->end.pos = static_cast<int16_t>(last);
      mark->farLen = static_cast<uint16_t>(stop - last);
    }
    mark->selSize = MarkSelectedText(list, mark, nullptr, 0);
  }
  mark->markMode = kMarkExtend;
}

void MarkCopy(HZN32MID list, MarkBlock* mark) {
  if (mark->markMode != kMarkExtend) {
    Tone();
    return;
  }
  std::vector<char> buffer(std::max<uint32_t>(mark->selSize, 1));
  MarkSelectedText(list, mark, buffer.data(), static_cast<uint32_t>(buffer.size()));
  browser_DevOps().DevClipboardSetData(buffer.data(), buffer.size());
  MarkEnd(list, mark);
}

void MarkEnd(HZN32MID list, MarkBlock* mark) {
  const LayoutNeighbours& n = layout_Neighbours();
  mark->anchor.index = -1;
  mark->end.index = -1;
  mark->markMode = kMarkOff;
  if (mark->firstFound.index >= 0) {
    const DrawableHeader* h = DrawableAt(n.DispListItem(list, mark->firstFound.index));
    const int key = h == nullptr ? 0 : (h->m_flags & kDrawFocusGroup) != 0 ? kKeyDown
                                     : (h->m_flags & kDrawKeyGroup) != 0  ? kKeyUp
                                                                          : 0;
    n.DispListFocusAt(list, mark->firstFound.index, key);
  }
  EventPost(100, 0);
  n.DispListRedraw(list);
}

bool MarkClipboardText(std::string* text) {
  const BrowserDevOps& ops = browser_DevOps();
  const size_t size = ops.DevClipboardGetData(nullptr, 0);
  if (size < 2) return false;
  std::vector<char> buffer(size + 1, 0);
  const size_t got = ops.DevClipboardGetData(buffer.data(), size);
  buffer[std::min(got, size)] = 0;
  text->assign(buffer.data());
  return !text->empty();
}

void MarkPaste(HZN32MID list, MarkBlock*) {
  const LayoutNeighbours& n = layout_Neighbours();
  HZN32MID focused = n.DispListItem(list, n.DispListFocusIndex(list));
  const HZN32MID entry = DrawableAt(focused) != nullptr && DrawableAt(focused)->m_type == kTypeInput
                             ? GetInputEntry(focused)
                             : kNoMID;
  if (entry == kNoMID) return;
  std::string text;
  if (!MarkClipboardText(&text)) return;
  if (EntryInsertString(entry, text.c_str(), 0) == 0) Tone();
  n.DispListRedraw(list);
}

int MarkFind(HZN32MID list, MarkBlock* mark, const char* text, int continued, int forward) {
  if (list == kNoMID) return 0;
  const std::string previous = TextOfHandle(mark->findText.get());
  const bool given = text != nullptr && text[0] != 0;
  if (!given && previous.empty()) {
    mark->markMode = kMarkOff;
    return 0;
  }
  const std::string find = given ? std::string(text) : previous;
  const bool fresh = given && find != previous;
  const int count = Count(list);
  const uint8_t strings = mark->markStrings;
  mark->markStrings = 1;
  int startIndex = forward ? 0 : count - 1;
  int32_t startPos = -1;  // -1: the whole drawable
  if (continued && !fresh && mark->anchor.index >= 0 && mark->anchor.index < count) {
    startIndex = mark->anchor.index;
    const DrawText* run = RealRun(list, mark, startIndex);
    const char* t = run != nullptr ? DrawTextChars(run) : "";
    const int32_t len = static_cast<int32_t>(std::strlen(t));
    int32_t p = mark->anchor.pos;
    // A position outside the text searches from the run's start.
    if (p < 0 || p >= len) {
      Assert(false, "(U16)startbytes < strlen(drawstring) && startbytes >= 0");
      p = forward ? -1 : len;
    }
    if (forward) startPos = p < 0 ? 0 : p + CharLen(t + p);
    else startPos = p <= 0 ? -2 : static_cast<int32_t>(browser_DevOps().DevITextPrevChar(t + p, t) - t);
  } else {
    mark->firstFound = {-1, -1};
  }
  MarkPos match{-1, -1};
  const int step = forward ? 1 : -1;
  for (int visited = 0; count > 0 && visited <= count && match.index < 0; ++visited) {
    const int i = ((startIndex + step * visited) % count + count) % count;
    const DrawText* run = RealRun(list, mark, i);
    if (run == nullptr) continue;
    const char* t = DrawTextChars(run);
    const size_t len = std::strlen(t);
    std::vector<int32_t> positions;
    for (size_t at = 0; at < len; at += static_cast<size_t>(CharLen(t + at))) positions.push_back(static_cast<int32_t>(at));
    if (!forward) std::reverse(positions.begin(), positions.end());
    for (int32_t at : positions) {
      if (visited == 0 && startPos != -1) {
        if (startPos == -2) break;
        if (forward ? at < startPos : at > startPos) continue;
      }
      if (MatchAt(t, len, static_cast<size_t>(at), find)) {
        match = {static_cast<int16_t>(i), static_cast<int16_t>(at)};
        break;
      }
    }
  }
  if (match.index < 0) {
    mark->markStrings = strings;
    Tone();
    MarkEnd(list, mark);
    mark->markMode = kMarkOff;
    return 0;
  }
  if (fresh || mark->findText.get() == kNoMID) {
    HZN32MemDecUseCount(mark->findText.get());
    mark->findText.set(MemNewStringMID(find.c_str()));
  }
  const bool again = mark->firstFound.index == match.index && mark->firstFound.pos == match.pos;
  if (mark->firstFound.index < 0 || mark->markMode == kMarkFoundAgain) mark->firstFound = match;
  if (again) {
    mark->firstFound = mark->anchor;
    mark->markMode = kMarkFoundAgain;
    Tone();
    return 1;
  }
  ScrollTo(list, match);
  mark->anchor = mark->end = match;
  mark->anchorLen = static_cast<uint16_t>(find.size());
  mark->farLen = mark->anchorLen;
  mark->markMode = kMarkFound;
  layout_Neighbours().DispListRedraw(list);
  return 1;
}

int MarkHandleEvent(HZN32MID list, MarkBlock* mark, int16_t eventClass, uint32_t code) {
  if (eventClass == kMarkCommandClass) {
    switch (code) {
      case kMarkCommandStart: MarkStart(list, mark); break;
      case kMarkCommandFix: MarkFixAnchor(list, mark); break;
      case kMarkCommandCopy: MarkCopy(list, mark); break;
      case kMarkCommandEnd: MarkEnd(list, mark); break;
      case kMarkCommandPaste: MarkPaste(list, mark); break;
      default: break;
    }
    return 1;
  }
  if (eventClass == kMarkFindClass) {
    HZN32MID text = HZN32MIDFromIndex(code);
    const std::string find = TextOfHandle(text);
    MarkFind(list, mark, find.c_str(), 1, 1);
    HZN32MemDecUseCount(text);
    return 1;
  }
  if (eventClass != 1 || mark->markMode == kMarkOff) return 0;
  const int key = static_cast<int>(code & 0x7FFFFFFFu);
  const bool held = (code & 0x80000000u) != 0;
  if (key == kListKeySoftLeft || key == kListKeySoftRight) {
    if (!held) return 1;
    if (key == kListKeySoftRight) {
      MarkEnd(list, mark);
    } else if (mark->markMode == kMarkAnchor) {
      MarkFixAnchor(list, mark);
    } else if (mark->markMode == kMarkExtend) {
      MarkCopy(list, mark);
    } else {
      MarkFind(list, mark, nullptr, 1, 1);
    }
    return 1;
  }
  const LayoutNeighbours& n = layout_Neighbours();
  if (mark->markMode == kMarkAnchor) {
    uint16_t length = 0;
    if (MarkMove(list, mark, key, &mark->anchor, &length)) {
      mark->end = mark->anchor;
      mark->anchorLen = mark->farLen = length;
    }
    n.DispListRedraw(list);
  } else if (mark->markMode == kMarkExtend) {
    const MarkPos oldEnd = mark->end;
    const uint16_t oldFar = mark->farLen;
    uint16_t length = 0;
    if (MarkMove(list, mark, key, &mark->end, &length)) {
      mark->farLen = Before(mark->end, mark->anchor) ? mark->anchorLen : length;
      const uint32_t size = MarkSelectedText(list, mark, nullptr, 0);
      if (size > mark->clipMax) {
        Tone();
        mark->end = oldEnd;
        mark->farLen = oldFar;
      } else {
        mark->selSize = size;
      }
    }
    n.DispListRedraw(list);
  }
  return 1;
}
