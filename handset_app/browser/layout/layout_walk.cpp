/*
 * Walks a page's content tree and either lays it out into a display list or, when given a width to
 * fill, only measures it. LayoutDocOpen indexes the page's nodes by position, and the node
 * functions classify and step through them as ElementRefs. WalkLoop looks up a handler row by
 * element kind, saves the layout state when it enters an element's children and restores it after
 * them, so style and margins nest while the pen position runs on. Drawables gather on the current
 * line until LayoutLineBreak places them and moves the pen down. LayoutGlobalsFree belongs before
 * LayoutDocClose, because the end handlers it runs still receive the state that points to the
 * document.
 */
#include "handset_app/browser/layout/layout_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/element_handlers.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/form_controls.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/inline_layout.h"
#include "handset_app/browser/layout/layout_lists.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/measure_counters.h"
#include "handset_app/browser/layout/object.h"
#include "handset_app/browser/layout/regions.h"
#include "handset_app/browser/layout/replaced_box.h"
#include "handset_app/browser/layout/style_collection.h"
#include "handset_app/browser/layout/table_layout.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/layout/text_runs.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

// ---- The document's nodes ----

struct LayoutDoc {
  // Borrowed: LayoutDocClose frees the index but not the page, and the nodes point into the page's
  // reader, so the page must outlive this object.
  const WmlDeckReader* page;
  // The page's style collection, for the kinds that "display" decides.
  HZN32MID styles = kNoMID;
  // Every content node by position (sorted), with the element it lies in.
  struct Node {
    // For an element this is the element's own position; for other content it is the position of
    // the part.
    uint32_t pos;
    uint32_t parent;
    const WbxmlPart* part;
  };
  // The root is not in here, since only the content of elements is recorded. A lookup of the root
  // therefore fails, which is how the sibling and parent steps end there.
  std::vector<Node> nodes;
  // The value the last variable reference read as.
  mutable std::string variableText;
};

namespace {

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleLayoutWalk, line, what);
}

// Binary search for an exact position, so it relies on the sort in LayoutDocOpen. Null for the
// root, for a skipped processing instruction and for a position inside a node.
const LayoutDoc::Node* NodeAt(const LayoutDoc* doc, uint32_t pos) {
  auto it = std::lower_bound(doc->nodes.begin(), doc->nodes.end(), pos,
                             [](const LayoutDoc::Node& n, uint32_t p) { return n.pos < p; });
  return it != doc->nodes.end() && it->pos == pos ? &*it : nullptr;
}

const WbxmlReader& Reader(const LayoutDoc* doc) { return doc->page->reader; }

// The position a content part stands at as a node.
uint32_t PartPos(const WbxmlPart* part) { return part->kind == WbxmlPartKind::kElement ? part->value : part->pos; }

// LayoutDocOpen and RefOfPart must use the same test. If a walk could reach a part that was left
// out of the index, NodeNextSibling would not find it and the rest of its siblings would be lost.
bool Walkable(const WbxmlPart* part) { return part->kind != WbxmlPartKind::kPi; }

// Steps over processing instructions to the first part that counts as a node and returns it
// classified, or an empty ref when the content runs out.
ElementRef RefOfPart(const LayoutDoc* doc, const WbxmlPart* part) {
  while (part != nullptr && !Walkable(part)) part = Reader(doc).NextContent(part);
  if (part == nullptr) return {};
  ElementRef ref{PartPos(part), 0, 0};
  NodeClassify(&ref, doc);
  return ref;
}

}  // namespace

// Null for a missing or unopened page. The caller owns the result and gives it back to
// LayoutDocClose.
LayoutDoc* LayoutDocOpen(const WmlDeckReader* page) {
  if (page == nullptr || !page->reader.IsOpen()) return nullptr;
  auto* doc = new LayoutDoc{page, kNoMID, {}, {}};
  const WbxmlReader& r = page->reader;
  // A work list instead of recursion, so deeply nested markup costs heap memory and not call
  // stack.
  std::vector<WbxmlPos> work{r.Root()};
  while (!work.empty()) {
    const WbxmlPos e = work.back();
    work.pop_back();
    const WbxmlElement* el = r.Element(e);
    if (el == nullptr || !el->hasContent) continue;
    for (const WbxmlPart* p = r.FirstContent(e); p != nullptr; p = r.NextContent(p)) {
      if (!Walkable(p)) continue;
      doc->nodes.push_back({PartPos(p), e, p});
      if (p->kind == WbxmlPartKind::kElement) work.push_back(p->value);
    }
  }
  // The work list takes the last child element first, so nodes are gathered out of position order
  // and must be sorted before NodeAt can search them.
  std::sort(doc->nodes.begin(), doc->nodes.end(),
            [](const LayoutDoc::Node& a, const LayoutDoc::Node& b) { return a.pos < b.pos; });
  return doc;
}

void LayoutDocClose(LayoutDoc* doc) { delete doc; }

const WmlDeckReader* LayoutDocPage(const LayoutDoc* doc) { return doc != nullptr ? doc->page : nullptr; }

void LayoutDocSetStyles(LayoutDoc* doc, HZN32MID styles) {
  if (doc != nullptr) doc->styles = styles;
}

ElementRef LayoutDocRoot(const LayoutDoc* doc) {
  if (doc == nullptr) return {};
  ElementRef ref{Reader(doc).Root(), 0, 0};
  NodeClassify(&ref, doc);
  return ref;
}

// The text is not zero-terminated and is borrowed. A variable's value lies in the document's one
// buffer, which the next variable reference overwrites, so copy it before asking for another. When
// the result is null, length is left unset.
const uint8_t* LayoutDocText(const LayoutDoc* doc, uint32_t pos, uint32_t* length) {
  const LayoutDoc::Node* n = doc != nullptr ? NodeAt(doc, pos) : nullptr;
  if (n == nullptr || n->part->kind == WbxmlPartKind::kElement) return nullptr;
  // A variable reads as its value, by the deck's rule.
  if (WmlDeckVariableText(doc->page, n->part, &doc->variableText)) {
    *length = static_cast<uint32_t>(doc->variableText.size());
    return reinterpret_cast<const uint8_t*>(doc->variableText.data());
  }
  if (n->part->data == nullptr) return nullptr;
  if (n->part->kind != WbxmlPartKind::kString && n->part->kind != WbxmlPartKind::kExtension) return nullptr;
  *length = n->part->length;
  return n->part->data;
}

// Packs the node's class together with its token byte from the page, shifted up by 16 bits: a byte
// 0x83 adds 0x00830000. Position 0 and positions past the page's end give the "other" class with
// no token.
uint32_t NodeWord(const LayoutDoc* doc, uint32_t pos) {
  if (doc == nullptr || pos == 0 || pos >= doc->page->length) return kNodeClassOther;
  const uint32_t token = static_cast<uint32_t>(doc->page->data[pos]) << 16;
  // Elements are asked for first because this also finds the root, which NodeAt does not know.
  if (Reader(doc).Element(pos) != nullptr) return kNodeClassElement | token;
  const LayoutDoc::Node* n = NodeAt(doc, pos);
  if (n == nullptr) return kNodeClassOther | token;
  if (n->part->kind == WbxmlPartKind::kOpaque) return kNodeClassOther | token;
  return kNodeClassContent | token;
}

// Stores the kind in the ref as well as returning it. Refs carry that stored kind from then on, so
// styles given to the document later do not change refs already classified.
uint8_t NodeClassify(ElementRef* ref, const LayoutDoc* doc) {
  uint8_t kind = kKindNotDisplayed;
  const uint32_t word = NodeWord(doc, ref->pos);
  const uint32_t token = (word >> 16) & 0xFF;
  switch (word & kNodeClassMask) {
    case kNodeClassElement: {
      const WbxmlElement* e = Reader(doc).Element(ref->pos);
      // The top two bits of a WBXML tag token only flag attributes and content, so 0x04, 0x44,
      // 0x84 and 0xC4 are all the literal tag, whose kind comes from its spelled-out name.
      if ((token & 0x3F) == 0x04) {
        const std::string name = e->name != nullptr ? std::string(reinterpret_cast<const char*>(e->name), e->nameLength)
                                                    : std::string();
        kind = ElementKindOfName(name.c_str());
      } else if (e->page == 0) {
        kind = ElementKindOfToken(e->token);
      } else {
        kind = kKindTransparent;
      }
      // The markup gives only a first kind; the style rules may still change it, so this comes
      // after the token or name lookup.
      StyleContext context;
      context.page = LayoutDocPage(doc);
      context.sheets = StyleCollectionRules(doc->styles);
      kind = ElementKindRefine(&context, ref->pos, kind);
      break;
    }
    case kNodeClassContent:
      // The inline string and the string table reference of WBXML.
      if (token == 0x03 || token == 0x83) {
        kind = kKindText;
      } else if (token == 0x02) {
        const uint32_t c = NodeAt(doc, ref->pos)->part->value;
        // The entity's value is a character code: 160 is the no-break space, and 173, the soft
        // hyphen, is handled as white space.
        kind = c == 160 ? kKindNbsp : c == 173 ? kKindWhitespace : kKindNotDisplayed;
      } else if ((token & 0x3F) <= 0x02 && (token & 0xC0) != 0) {
        // A variable or an extension.
        kind = kKindText;
      } else {
        kind = kKindNotDisplayed;
      }
      break;
    case kNodeClassEnd: kind = kKindNone; break;
    default: kind = kKindNotDisplayed; break;
  }
  ref->kind = kind;
  return kind;
}

ElementRef NodeFirstChild(ElementRef ref, const LayoutDoc* doc) {
  if (doc == nullptr || (NodeWord(doc, ref.pos) & kNodeClassMask) != kNodeClassElement) return {};
  const WbxmlElement* e = Reader(doc).Element(ref.pos);
  if (e == nullptr || !e->hasContent) return {};
  return RefOfPart(doc, Reader(doc).FirstContent(ref.pos));
}

// Empty for the root and after the last child; WalkLoop takes the empty ref as the sign to close
// the parent.
ElementRef NodeNextSibling(ElementRef ref, const LayoutDoc* doc) {
  const LayoutDoc::Node* n = doc != nullptr ? NodeAt(doc, ref.pos) : nullptr;
  if (n == nullptr) return {};
  return RefOfPart(doc, Reader(doc).NextContent(n->part));
}

ElementRef NodeParent(ElementRef ref, const LayoutDoc* doc) {
  const LayoutDoc::Node* n = doc != nullptr ? NodeAt(doc, ref.pos) : nullptr;
  if (n == nullptr) return {};
  ElementRef parent{n->parent, 0, 0};
  NodeClassify(&parent, doc);
  return parent;
}

// ---- The open elements ----

int LayoutStackDepth(const LayoutGlobals* g) { return PtrVecCount(&g->stack); }

// The stack keeps the handle's index, not the handle itself; LayoutStackPop turns it back. A zero
// result means the record was not kept, and the caller must then close the element itself.
int LayoutStackPush(LayoutGlobals* g, HZN32MID saved) { return PtrVecPush(&g->stack, HZN32MIDIndex(saved)); }

// Index 0 is read as "nothing there" and becomes kNoMID.
HZN32MID LayoutStackPop(LayoutGlobals* g) {
  const uint32_t index = PtrVecPop(&g->stack);
  return index != 0 ? HZN32MIDFromIndex(index) : kNoMID;
}

// ---- The line break and the line box ----

namespace {

// The drawables of the line: from the last backwards while their y range
// reaches the line and they lie in the line's container.
bool OnLine(const DrawableHeader* h, int16_t lineY, uint16_t container) {
  // The bottom edge is exclusive: a drawable at y 20 with height 10 is on a line at 25 but not on
  // one at 30. The sum is made in 32 bits so that it cannot wrap near the top of the 16-bit range.
  return h != nullptr && int32_t{h->m_y} + h->m_height > lineY && h->m_block == container;
}

bool IsBoxKind(uint32_t type) { return type == kTypeBackground || type == kTypeSpan; }

}  // namespace

// The outputs are zeroed first, so they hold usable values even without a list. Callers take 0 as
// "no float here" and another value as the y below the floats.
int16_t FloatClearance(const DisplayList* dl, int16_t y, int16_t* left, int16_t* right, int addSpace) {
  if (left != nullptr) *left = 0;
  if (right != nullptr) *right = 0;
  if (dl == nullptr) return 0;
  return Clamp16(DispListFloatExtent(dl, y, left, right, addSpace));
}

void LineFloatSlack(DisplayList* dl, HZN32MID drawable, HZN32MID floated) {
  DrawableHeader* h = DrawableAt(drawable);
  const DrawableHeader* f = DrawableAt(floated);
  if (dl == nullptr || h == nullptr || f == nullptr) return;
  // A float on the right takes its room (and the gap) off the width the
  // line leaves for alignment; the line already starts after one on the
  // left.
  const int32_t room = int32_t{f->m_width} + kBufferX;
  // Stops at zero: a slack of 40 beside a float 60 wide becomes 0, not a negative shift.
  if (f->m_float == 4 && h->m_float == 0) h->m_slack = Clamp16(std::max<int32_t>(h->m_slack - room, 0));
}

// Places the line's drawables vertically and returns the line's height, or 0 when nothing has
// given the line metrics. It works back from the end of the list, so it must run before drawables
// of a later line are added. stoppedAt receives the index of the line's first drawable, or the
// list's count when no line was walked.
int16_t LineAlign(LineRecord* line, DisplayList* dl, int16_t lineY, uint16_t container, HZN32MID extra,
                  int* stoppedAt) {
  if (stoppedAt != nullptr) *stoppedAt = dl != nullptr ? dl->m_numElems : 0;
  if (!LineRecordHasMetrics(line)) return 0;
  const LineBox box = LineBoxOf(line);
  const int16_t height = Clamp16(int32_t{box.upper} + box.lower);
  if (dl == nullptr) return height;
  int i = dl->m_numElems - 1;
  int firstBox = -1;
  for (; i >= 0; --i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    // The first drawable that is off the line ends the search; what stands before it in the list
    // is taken to belong to earlier lines.
    if (!OnLine(h, lineY, container)) break;
    if (d == extra) continue;
    if (IsBoxKind(h->m_type)) {
      // Going backwards, the last index stored is the lowest one, where the second pass over the
      // boxes starts. With no box it stays -1 and that pass does not run.
      firstBox = i;
      continue;
    }
    // Floats keep the place they were given; they only narrow the line's slack below.
    if (h->m_float == 3 || h->m_float == 4) continue;
    LinePlaceDrawable(line, box, lineY, d);
    int16_t fl = 0, fr = 0;
    // Each float whose y range covers the top of the line takes its room off this drawable's
    // slack. A float at y 10 with height 20 counts for lines at 10 to 29.
    if (FloatClearance(dl, lineY, &fl, &fr, 0) != 0) {
      for (int k = dl->firstFloat; k >= 0 && k < dl->m_numElems; ++k) {
        HZN32MID f = DispListItemAt(dl, k);
        const DrawableHeader* fh = DrawableAt(f);
        if (fh != nullptr && (fh->m_float == 3 || fh->m_float == 4) && lineY >= fh->m_y &&
            lineY < fh->m_y + fh->m_height)
          LineFloatSlack(dl, d, f);
      }
    }
  }
  if (stoppedAt != nullptr) *stoppedAt = i + 1;
  // Background and span boxes after what they hold.
  for (int k = firstBox; k >= 0 && k < dl->m_numElems; ++k) {
    HZN32MID d = DispListItemAt(dl, k);
    const DrawableHeader* h = DrawableAt(d);
    if (h != nullptr && IsBoxKind(h->m_type) && d != extra) LinePlaceDrawable(line, box, lineY, d);
  }
  // Left out of both passes and placed once here, last, whether or not it is in the list.
  if (extra != kNoMID) LinePlaceDrawable(line, box, lineY, extra);
  return height;
}

namespace {
// Counts the line breaks, so that an element's close knows whether its end
// handler ended a block.
uint32_t g_lineBreaks = 0;
}  // namespace

// Aligns the line at the current pen, moves the pen to the next line if there is something to move
// past, and starts a new line record. Without force, a pen still at x 0 does not move down for the
// line, so a block that closes right before another opens does not add a second gap.
void LayoutLineBreak(HZN32MID list, LayoutGlobals* g, int16_t minY, int force, int clearFloats, int addGap,
                     int optionInset) {
  // Counted even when the pen does not move: LayoutElementClose compares the count to see whether
  // an end handler broke the line.
  ++g_lineBreaks;
  DisplayList* dl = ListOf(list);
  // Must come before the pen moves, since the line's drawables are found and placed by the current
  // y.
  const int16_t h = LineAlign(&g->line, dl, g->y, 0, kNoMID, nullptr);
  bool moved = false;
  if (minY > 0 && minY >= g->y) {
    SetY(g, minY < g->y + h ? int32_t{g->y} + h : int32_t{minY});
    g->x = 0;
    moved = true;
  } else if (h > 0 && (force || g->x != 0)) {
    g->x = 0;
    SetY(g, int32_t{g->y} + h);
    moved = true;
  }
  if (clearFloats) {
    // Measured from the y after the line, so floats that ended beside the line no longer push the
    // pen down.
    const int16_t below = FloatClearance(dl, g->y, nullptr, nullptr, 0);
    if (below != 0) {
      SetY(g, below);
      moved = true;
    }
  }
  if (optionInset) SetY(g, int32_t{g->y} + kInsetOption);
  if (addGap && moved) SetY(g, int32_t{g->y} + kLineSpacing);
  // Only after the alignment above, which reads the old record.
  LineRecordReset(&g->line, g->lineHeight);
  g->pendingLineHeight = 0;
  if ((g->startFlags & kStartLinkSpans) == 0) {
    g->lineFlags = static_cast<uint8_t>(g->lineFlags & ~kLineLinkOpen);
  } else if (g->noWrap != 0 && g->link != 0) {
    LinkSpanBreak(g);
  }
  // A y that has gone negative is put at the limit, which WalkLoop recognises as a full page and
  // stops at.
  if (g->y < 0) g->y = kLayoutMaxY;
}

// ---- The element handlers' default entries ----

namespace {

// Decides only the default rows, where these kinds break the line at start and end; an installed
// handler replaces that.
bool IsBlockKind(uint8_t kind) {
  switch (kind) {
    case 11: case 12: case 13: case 14: case 15: case 16:  // headings
    case kKindRule:
    case kKindParagraph: case 19: case 22: case 26: case kKindBody: case 69: case 70: case 71:
    case 73: case 75: case 76: case 77: case kKindTable: case 79: case 82: case 86:
      return true;
    default:
      return false;
  }
}

// A copy of the flow state for making one drawable. Moving the pen does not move the flow until
// the caller copies x back, which TextLeaf does and TextWidth leaves out.
LayoutPen PenOf(const LayoutGlobals* g) {
  LayoutPen pen;
  pen.x = g->x;
  pen.y = g->y;
  pen.leftIndent = g->left;
  pen.rightLimit = g->right;
  pen.valign = g->valign;
  pen.style = g->style;
  pen.blink = g->blink;
  pen.singleLine = g->noWrap != 0;
  pen.link = g->link;
  pen.plainLink = g->link != 0 && g->link == g->optionLink ? 1 : 0;
  pen.form = g->form;
  pen.contextFlags = (g->flags & kFlowDisabled) != 0 ? kContextDisabled : 0;
  return pen;
}

// Copies the text into a string of its own, as a variable's bytes last only until the next
// variable is read. The caller holds the new reference; kNoMID means there is no text.
HZN32MID TextOf(const LayoutGlobals* g, ElementRef element) {
  uint32_t length = 0;
  const uint8_t* bytes = LayoutDocText(g->doc, element.pos, &length);
  if (bytes == nullptr) return kNoMID;
  const std::string text(reinterpret_cast<const char*>(bytes), length);
  return MemNewStringMID(text.c_str());
}

// Makes the string of a text node (a space for a non-breaking space) at the
// pen; with no list it is measured only. The drawable's width.
int16_t MakeText(LayoutPen* pen, const LayoutGlobals* g, ElementRef element, HZN32MID list) {
  const bool space = element.kind == kKindNbsp;
  if (!space) {
    pen->pendingText = TextOf(g, element);
    if (pen->pendingText == kNoMID) return 0;
  }
  int16_t width = 0;
  DrawableCreate(pen, element.pos, space ? kElementSpace : kTypeString, list, &width);
  // Drops the reference made by TextOf if the pen still holds it, then clears the pen so that the
  // handle is not used again.
  if (pen->pendingText != kNoMID) HZN32MemDecUseCount(pen->pendingText);
  pen->pendingText = kNoMID;
  return width;
}

// A text node: one string drawable at the pen, its metrics on the line.
void TextLeaf(LayoutGlobals* g, ElementRef element) {
  DisplayList* dl = ListOf(g->list);
  if (dl == nullptr) return;
  LayoutPen pen = PenOf(g);
  // The count tells whether a drawable was really added; without one, the last list item would
  // belong to earlier content and must not go on this line.
  const int before = dl->m_numElems;
  MakeText(&pen, g, element, g->list);
  dl = ListOf(g->list);
  if (dl->m_numElems == before) return;
  HZN32MID d = DispListItemAt(dl, dl->m_numElems - 1);
  const DrawText* run = DrawableRun(d);
  if (run != nullptr && run->m_numBreaks > 1) {
    // The run wrapped: its first line closes the line it started on, and
    // the pen stands on its last line.
    LineMetricsAdd(&g->line, d, 0);
    LineAlign(&g->line, dl, g->y, 0, kNoMID, nullptr);
    // The pen goes down one step for each line but the last: a run of three lines moves it two
    // steps. The record is then reset, so that the height of the next alignment comes from the
    // last line alone.
    const int32_t step = int32_t{run->m_lineHeight} + kLineSpacing;
    SetY(g, int32_t{g->y} + step * (run->m_numBreaks - 1));
    LineRecordReset(&g->line, g->lineHeight);
  }
  g->x = pen.x;
  // A space that ends the text stays between it and what follows on the
  // line.
  const int32_t length = run != nullptr ? DrawTextLength(run) : 0;
  if (length > 0 && DrawTextChars(run)[length - 1] == ' ' && element.kind != kKindNbsp) {
    const int32_t after = int32_t{g->x} + SpaceWidthOf(&g->style);
    // The pen's x counts from the left indent, so the indent is added before comparing with the
    // right limit. A space that would not fit is dropped.
    if (g->left + after <= g->right) g->x = Clamp16(after);
  }
  // The last argument is the room left on the line: right 240, left 10 and x 200 give 30.
  LineMetricsAdd(&g->line, d, Clamp16(int32_t{g->right} - g->left - g->x));
}

// Measures the text as one unbroken line: the pen starts at 0, wrapping is off and the limit is
// the largest 16-bit value. With no list nothing is added, and the flow's own pen stays where it
// is.
int16_t TextWidth(LayoutGlobals* g, ElementRef element) {
  LayoutPen pen = PenOf(g);
  pen.x = 0;
  pen.singleLine = 1;
  pen.rightLimit = 32767;
  return MakeText(&pen, g, element, kNoMID);
}

// Text of length zero is blank, but text that cannot be read is not. A no-break space is not blank
// either, so it keeps its width in the layout.
int TextBlank(LayoutGlobals* g, ElementRef element) {
  if (element.kind == kKindWhitespace) return 1;
  if (element.kind != kKindText) return 0;
  uint32_t length = 0;
  const uint8_t* bytes = LayoutDocText(g->doc, element.pos, &length);
  if (bytes == nullptr) return 0;
  for (uint32_t i = 0; i < length; ++i)
    if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') return 0;
  return 1;
}

// Unforced, so it has no effect on the pen at the start of a line; the forced break below also
// ends a line whose pen is still at x 0, provided the line has height.
void BlockBreak(LayoutGlobals* g, ElementRef) { LayoutLineBreak(g->list, g, 0, 0, 0, 1, 0); }
void LineBreakLeaf(LayoutGlobals* g, ElementRef) { LayoutLineBreak(g->list, g, 0, 1, 0, 1, 0); }
int WalkChildren(LayoutGlobals*, ElementRef) { return 1; }
int16_t NoWidth(LayoutGlobals*, ElementRef) { return 0; }

LayoutElementHandler& HandlerSlot(uint8_t kind) {
  static LayoutElementHandler table[256];
  static bool filled = false;
  if (!filled) {
    // Set before the table is filled: an installer that reads or sets a row comes back into this
    // function and would otherwise start the filling again without end.
    filled = true;
    for (int k = 0; k < 256; ++k) table[k] = LayoutDefaultElementHandler(static_cast<uint8_t>(k));
    LayoutInstallElementHandlers();
  }
  return table[kind];
}

}  // namespace

LayoutPen LayoutPenOf(const LayoutGlobals* g) { return PenOf(g); }

// The row a kind has before any installer runs. Kinds not named here do nothing at start and end,
// let the walk into their children and add no width.
LayoutElementHandler LayoutDefaultElementHandler(uint8_t kind) {
  LayoutElementHandler h{Nothing, Nothing, Nothing, WalkChildren, NoWidth, NotBlank};
  if (kind == kKindText || kind == kKindNbsp) {
    h.inlineLeaf = TextLeaf;
    h.minWidth = TextWidth;
    h.blank = TextBlank;
  } else if (kind == kKindWhitespace) {
    h.blank = TextBlank;
  } else if (kind == kKindBreak) {
    h.inlineLeaf = LineBreakLeaf;
  } else if (kind == kKindRule) {
    // A rule has no content: it stands on a line of its own.
    h.start = h.end = BlockBreak;
    h.inlineLeaf = BlockBreak;
  } else if (kind == kKindNotDisplayed || kind == kKindTitle) {
    // A title names the page; it is not shown in it.
    h.inlineLayout = SkipChildren;
  } else if (IsBlockKind(kind)) {
    h.start = BlockBreak;
    h.end = BlockBreak;
  }
  return h;
}

// Refers to the live table row, so a later LayoutSetElementHandler for the kind changes what the
// reference shows.
const LayoutElementHandler& LayoutElementHandlerOf(uint8_t kind) { return HandlerSlot(kind); }

void LayoutSetElementHandler(uint8_t kind, const LayoutElementHandler& handler) { HandlerSlot(kind) = handler; }

// The defaults go back in first, so that installers which chain to the existing row do not chain
// to their own earlier one.
void LayoutResetElementHandlers() {
  for (int k = 0; k < 256; ++k) HandlerSlot(static_cast<uint8_t>(k)) = LayoutDefaultElementHandler(static_cast<uint8_t>(k));
  LayoutInstallElementHandlers();
}

void LayoutInstallElementHandlers() {
  // Every kind's start and end effects first: the rows below keep them
  // and chain to them.
  LayoutElementHandlersInstall();
  AccessKeysHandlersInstall();
  TableHandlersInstall();
  LayoutObjectHandlersInstall();
  ReplacedBoxHandlersInstall();
  LayoutListHandlersInstall();
  LayoutInlineHandlersInstall();
  TextRunHandlersInstall();
  FormControlHandlersInstall();
}

// ---- The state ----

void LayoutGlobalsInit(LayoutGlobals* g, int16_t width, int16_t kind) {
  // Clears every field without releasing anything, so a state in use has to go through
  // LayoutGlobalsFree first. The stack is set up after this, or the clearing would wipe it.
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->flowWidth = width;
  g->right = width;
  g->startFlags = kStartLinkSpans;
  g->accessDigit = '1';
  LineRecordReset(&g->line, 0);
  FontRecordDefault(kKindBody, kind, &g->style);
  g->borderColour = kBorderColourNotGiven;
  g->lightColour = 0xC0C0C0;
  g->darkColour = 0x808080;
  g->kind = kind;
  g->boxIndex = -1;
  PtrVecInit(&g->stack, 5);
}

// Closes the elements still open, such as those of a walk that stopped at a slice, so that their
// saved records and references are released. The list is cleared first, since the end handlers
// still run and have nothing left to draw into.
void LayoutGlobalsFree(LayoutGlobals* g) {
  g->list = kNoMID;
  while (LayoutStackDepth(g) > 0) {
    ElementRef ref{};
    LayoutElementClose(LayoutStackPop(g), &ref, g, kNoMID);
  }
  if (g->stack.items != kNoMID) HZN32MemDecUseCount(g->stack.items);
  PtrVecInit(&g->stack, 5);
}

// Saves the state the element may change, then runs its start handler. The order matters: saved
// afterwards, the element's own style and margins would leak to what follows it. On kNoMID nothing
// was changed and the handler has not run.
HZN32MID LayoutElementOpen(HZN32MID list, ElementRef element, LayoutGlobals* g, int measuring) {
  HZN32MID mid = DocMemAllocMID(sizeof(SavedGlobals));
  if (mid == kNoMID) return kNoMID;
  auto* s = static_cast<SavedGlobals*>(HZN32GetMIDData(mid));
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->style = g->style;
  s->tableData = g->tableData;
  // The record holds its own use of the column widths, given back in LayoutElementClose; every
  // opened element must therefore be closed.
  if (s->tableData.colWidths) HZN32MemIncUseCount(s->tableData.colWidths.get());
  s->link = g->link;
  s->labelTarget = g->labelTarget;
  s->listImage.set(g->listImage);
  s->cellData = g->cellData;
  s->left = g->left;
  s->right = g->right;
  s->listIndent = g->listIndent;
  s->textIndent = g->textIndent;
  s->lineHeight = g->lineHeight;
  s->countAtStart = g->countAtStart;
  s->listItemNumber = g->listItemNumber;
  s->selectFlags = g->selectFlags;
  s->nestedWidth = g->nestedWidth;
  s->yAtStart = g->y;
  s->textAlign = static_cast<uint8_t>(g->textAlign);
  s->valign = static_cast<uint8_t>(g->valign);
  s->listType = static_cast<uint8_t>(g->listType);
  s->blink = g->blink;
  s->inTable = g->inTable;
  s->cellsEntered = g->cellsEntered;
  s->markerOutside = (g->flags & kFlowMarkerOutside) != 0;
  s->inList = (g->flags & kFlowInList) != 0;
  s->inListItem = (g->flags & kFlowInListItem) != 0;
  s->noWrap = static_cast<uint8_t>(g->noWrap != 0);
  s->disabled = (g->flags & kFlowDisabled) != 0;
  s->noWrapChanged = (g->flags & kFlowNoWrapChanged) != 0;
  // Set after the outer value is saved and before the start handler, so it marks where this
  // element's drawables begin in the list.
  if (DisplayList* dl = ListOf(list)) g->countAtStart = static_cast<uint16_t>(dl->m_numElems);
  g->current = element;
  LayoutElementHandlerOf(element.kind).start(g, element);
  // Fetched again by handle, because the pointer taken before the handler ran is not relied on
  // after it.
  s = static_cast<SavedGlobals*>(HZN32GetMIDData(mid));
  s->element = element;
  // Marks the ref that closing hands back as the element's end, so the walk moves on from the
  // element instead of entering it again.
  s->element.end = 1;
  return mid;
}

namespace {
// The record of the element being closed, set only while its end handler runs.
HZN32MID g_closing = kNoMID;
}  // namespace

SavedGlobals* LayoutClosingSaved() {
  return g_closing != kNoMID ? static_cast<SavedGlobals*>(HZN32GetMIDData(g_closing)) : nullptr;
}

// Runs the end handler while the element's own state is still in force, then puts the outer state
// back and frees the record. The pen's x and y are not restored, so content goes on below or
// beside the element. The handle must not be used afterwards.
void LayoutElementClose(HZN32MID saved, ElementRef* element, LayoutGlobals* g, HZN32MID list) {
  auto* s = static_cast<SavedGlobals*>(HZN32GetMIDData(saved));
  if (s == nullptr) return;
  *element = s->element;
  g->flags &= ~kFlowQuoteContext;
  g->current = *element;
  // Kept so that a close made from inside an end handler leaves the outer record in place when it
  // returns.
  const HZN32MID outerClosing = g_closing;
  g_closing = saved;
  const uint32_t breaks = g_lineBreaks;
  LayoutElementHandlerOf(element->kind).end(g, *element);
  const bool endedBlock = g_lineBreaks != breaks;
  g_closing = outerClosing;
  s = static_cast<SavedGlobals*>(HZN32GetMIDData(saved));
  SetFlag(g, kFlowDisabled, s->disabled != 0);
  g->valign = s->valign;
  g->link = s->link;
  g->listType = s->listType;
  g->style = s->style;
  g->left = s->left;
  g->right = s->right;
  SetFlag(g, kFlowNoWrapChanged, s->noWrapChanged != 0);
  // A change of wrapping ends the current line, so text that wraps and text that does not are kept
  // on separate lines.
  if ((g->noWrap != 0) != (s->noWrap != 0)) {
    g->noWrap = s->noWrap;
    LayoutLineBreak(list, g, 0, 0, 0, 0, 0);
    if (element->kind != kKindParagraph) g->flags |= kFlowNoWrapChanged;
  }
  if (g->textAlign != s->textAlign) {
    g->textAlign = s->textAlign;
    LayoutLineBreak(list, g, 0, 0, 0, 0, 0);
  }
  const uint8_t kind = element->kind;
  if (kind == 70 || kind == 71 || kind == kKindExpandedSelect) {
    // Releases the list's own marker image only when it differs from the outer one, which the
    // surrounding list still uses.
    if (g->listImage != s->listImage.get() && g->listImage != kNoMID) HZN32MemDecUseCount(g->listImage);
  }
  g->listImage = s->listImage.get();
  SetFlag(g, kFlowMarkerOutside, s->markerOutside != 0);
  SetFlag(g, kFlowInList, s->inList != 0);
  SetFlag(g, kFlowInListItem, s->inListItem != 0);
  g->listIndent = s->listIndent;
  g->textIndent = s->textIndent;
  // After other kinds the running item number stays as it is, so numbering continues past elements
  // inside a list.
  if (kind >= 70 && kind <= 74) g->listItemNumber = s->listItemNumber;
  g->lineHeight = s->lineHeight;
  g->countAtStart = s->countAtStart;
  g->blink = s->blink;
  g->selectFlags = s->selectFlags;
  g->labelTarget = s->labelTarget;
  // The table depth is not restored from the record; the end handlers have to bring it back
  // themselves.
  Assert(s->inTable <= g->inTable, __LINE__, "pSaved->inTable <= pGlobals->inTable");
  // Pairs with the use taken in LayoutElementOpen, and has to come before the record holding the
  // handle is freed.
  if (s->tableData.colWidths) HZN32MemDecUseCount(s->tableData.colWidths.get());
  DocMemFreeMID(saved);
  // The end handler's break reset the line with the inner line height; now that the outer height
  // is back, the new line starts with that.
  if (endedBlock) LineRecordReset(&g->line, g->lineHeight);
}

// Returns to an earlier state to lay something out again, but keeps the live handles, the open
// element stack and the note that the fragment was found. References held only by the snapshot are
// released here, so a snapshot can be restored just once.
void LayoutSnapshotRestore(LayoutGlobals* g, const LayoutGlobals* snapshot) {
  const HZN32MID listMID = g->listMID, listImage = g->listImage, pageBlock = g->pageBlock;
  const uint32_t fragment = g->flags & kFlowFragmentFound;
  const PtrVec stack = g->stack;
  if (snapshot->listMID != listMID && snapshot->listMID != kNoMID) HZN32MemDecUseCount(snapshot->listMID);
  if (snapshot->listImage != listImage && snapshot->listImage != kNoMID) HZN32MemDecUseCount(snapshot->listImage);
  *g = *snapshot;
  g->listMID = listMID;
  g->listImage = listImage;
  g->pageBlock = pageBlock;
  g->flags = (g->flags & ~kFlowFragmentFound) | fragment;
  g->stack = stack;
}

// ---- The walk ----

namespace {

// Opens and closes an element at once, so that its start and end effects
// happen though it is empty.
bool OpensWhenEmpty(uint8_t kind) {
  // The walk opens an element only when it goes into a child, so without this an empty paragraph
  // would not break the line.
  switch (kind) {
    case kKindParagraph: case 22: case 26: case 43: case 44: case kKindBody: case kKindQuote: case 76: case 77:
    case 80: case 81: case 102:
      return true;
    default:
      return false;
  }
}

bool LimitsApply(const LayoutGlobals* g, HZN32MID list) { return list != kNoMID && (g->kind < 1 || g->kind > 4); }

// Closes every element open above the depth.
void CloseAbove(LayoutGlobals* g, int depth, HZN32MID list) {
  // Elements below the depth belong to an outer walk, which closes them itself.
  while (LayoutStackDepth(g) > depth) {
    ElementRef ref{};
    LayoutElementClose(LayoutStackPop(g), &ref, g, list);
  }
}

// The walk ends as over the document budget.
int BudgetCut(LayoutWalkState* walk, LayoutGlobals* g, HZN32MID list) {
  CloseAbove(g, walk->entryDepth, list);
  g->flags |= kFlowBudgetExceeded;
  // Only the outermost walk reports it; an inner one returns the cut to its caller.
  if (walk->entryDepth == 0) layout_Neighbours().LayoutMemoryRanOut(ListOf(list));
  return kWalkCut;
}

}  // namespace

// Remembers how many elements are already open, so that a walk started inside others stops at its
// own level and leaves theirs open.
void LayoutWalkBegin(LayoutWalkState* walk, ElementRef ref, const LayoutGlobals* g) {
  walk->ref = ref;
  walk->entryDepth = static_cast<int16_t>(LayoutStackDepth(g));
  walk->entryInTable = g->inTable;
  walk->previousKind = 0;
  walk->first = 1;
}

namespace {
int WalkLoop(LayoutWalkState* walk, HZN32MID list, LayoutGlobals* g, int16_t* width, int16_t* widest,
             int measureKind, bool measuring);
}  // namespace

// A width to fill means measuring: the list is then dropped, so that handlers cannot draw. The
// outer list is put back at the end because handlers may start walks of their own.
int LayoutWalkRun(LayoutWalkState* walk, HZN32MID list, LayoutGlobals* g, int16_t* width, int16_t* widest,
                  int measureKind) {
  const bool measuring = width != nullptr;
  if (measuring) list = kNoMID;
  const HZN32MID outerList = g->list;
  g->list = list;
  if (measuring) ++g->measureDepth;
  const int result = WalkLoop(walk, list, g, width, widest, measureKind, measuring);
  if (measuring) --g->measureDepth;
  g->list = outerList;
  return result;
}

namespace {

// Each pass handles one ref, then goes to its first child, its next sibling or, after the last
// child, back to the parent. For a paragraph holding one text, the passes see the paragraph, the
// text, and the paragraph again with end set, which then leads to its sibling.
int WalkLoop(LayoutWalkState* walk, HZN32MID list, LayoutGlobals* g, int16_t* width, int16_t* widest,
             int measureKind, bool measuring) {
  int result = kWalkDone;
  MeasureCounters counters{};
  while (!ElementRefEmpty(walk->ref)) {
    ElementRef& ref = walk->ref;
    const LayoutElementHandler& handler = LayoutElementHandlerOf(ref.kind);
    bool descended = false;
    if (ref.end == 0 && handler.blank(g, ref)) {
      // Blank text stands for one blank between inline content.
      if (ref.kind == kKindText) BlankTextBetweenInlines(g, measuring ? MeasureCounterRunning(&counters, width) : nullptr);
    } else if (ref.end != 0) {
      if (measuring) LayoutCounterPop(&counters, g, width, widest, ref.kind);
      if (ref.kind != kKindNbsp && ref.kind != kKindWhitespace) walk->previousKind = ref.kind;
    } else if (!measuring && !walk->first && RegionBegin(list, g, ref)) {
      // The region layout takes the element: it is passed over here.
    } else {
      // Stops before the element and leaves walk->ref and the open elements as they are, so
      // running the same walk again with a lower slice bottom continues here. Inner walks do not
      // stop, since their callers need the whole content.
      if (!measuring && !walk->first && g->sliceBottom > 0 && g->y >= g->sliceBottom && walk->entryDepth == 0) {
        result = kWalkSliceEnd;
        break;
      }
      walk->first = 0;
      if (measuring) {
        if (MeasureCounterOpens(ref.kind)) MeasureCounterPush(&counters, g, width, widest);
        int16_t* running = MeasureCounterRunning(&counters, width);
        // A table nested in a cell starts its width from zero; its measured width is added when it
        // closes.
        if (g->cellsEntered != 0 && ref.kind == kKindTable) *running = 0;
        // Measure kind 1 counts list items only.
        if (measureKind == 1) {
          if (ref.kind == kKindListItem) *running = Clamp16(int32_t{*running} + handler.minWidth(g, ref));
        } else {
          *running = Clamp16(int32_t{*running} + ElementMinWidth(walk->previousKind, ref, g, *running));
        }
        // Taken before the reset below, so the widest line survives: lines of 80 and then 50 leave
        // 80.
        if (widest != nullptr) *widest = std::max(*widest, *running);
        if (ref.kind == kKindParagraph || ref.kind == kKindBreak) *running = 0;
      } else {
        handler.inlineLeaf(g, ref);
        AccessKeyForElement(list, ref, g);
      }
      if (ref.kind == kKindWhitespace && walk->previousKind == kKindText) g->flags |= kFlowSpaceAfterText;
      const uint8_t quoteKind = ref.kind == kKindNbsp || ref.kind == kKindWhitespace ? walk->previousKind : ref.kind;
      if (quoteKind == kKindQuote || quoteKind == kKindText) g->flags |= kFlowQuoteContext;
      const int enter = measuring ? (measureKind == 1 ? 0 : ref.kind != kKindNotDisplayed) : handler.inlineLayout(g, ref);
      const ElementRef child = enter ? NodeFirstChild(ref, g->doc) : ElementRef{};
      if (!ElementRefEmpty(child)) {
        HZN32MID saved = LayoutElementOpen(list, ref, g, measuring);
        if (saved == kNoMID || !LayoutStackPush(g, saved)) {
          // No room to keep the element's state: the walk ends here.
          if (saved != kNoMID) {
            ElementRef end{};
            // The record never reached the stack, so it is closed here; otherwise its references
            // would be lost.
            LayoutElementClose(saved, &end, g, list);
          }
          return BudgetCut(walk, g, list);
        }
        ref = child;
        descended = true;
      } else if (!measuring && enter && OpensWhenEmpty(ref.kind)) {
        HZN32MID saved = LayoutElementOpen(list, ref, g, 0);
        if (saved == kNoMID) return BudgetCut(walk, g, list);
        ElementRef end{};
        // Closed into a separate ref, so that the walk still stands on this element and goes on to
        // its sibling.
        LayoutElementClose(saved, &end, g, list);
      }
    }
    if (!descended) {
      // Back at the level the walk began on: the starting element is finished, and its siblings
      // are not part of this walk.
      if (LayoutStackDepth(g) <= walk->entryDepth) {
        walk->ref = {};
        break;
      }
      const ElementRef next = NodeNextSibling(ref, g->doc);
      if (ElementRefEmpty(next)) {
        HZN32MID saved = LayoutStackPop(g);
        // Writes the parent into ref with end set; the next pass treats it as finished.
        LayoutElementClose(saved, &ref, g, list);
        // A measured table closed back at the walk's own level hands its
        // width to the running line.
        if (measuring && ref.kind == kKindTable && g->inTable == walk->entryInTable) {
          int16_t* running = MeasureCounterRunning(&counters, width);
          *running = Clamp16(int32_t{*running} + g->nestedWidth);
          if (widest != nullptr) *widest = std::max(*widest, *running);
        }
      } else {
        ref = next;
      }
    }
    if (!measuring && LimitsApply(g, list)) {
      const bool budget = DocMemCheckLimits() != 0;
      const bool tall = g->y >= kLayoutMaxY;
      // Only the memory budget goes through BudgetCut and sets its flag. Too tall a page or an
      // interrupt ends the walk as cut too, but without that flag.
      if (budget || tall || browser_DevOps().DevCheckInterrupt(2) == 0) {
        if (budget) return BudgetCut(walk, g, list);
        CloseAbove(g, walk->entryDepth, list);
        if (tall) g->y = kLayoutMaxY;
        walk->ref = {};
        return kWalkCut;
      }
    }
    // Once a line is wider than the room there is, the exact width no longer matters, so measuring
    // stops early. The result still counts as done, and the width returned is more than g->right.
    if (measuring && *MeasureCounterRunning(&counters, width) > g->right) {
      CloseAbove(g, walk->entryDepth, list);
      walk->ref = {};
      break;
    }
  }
  Assert(g->inTable == walk->entryInTable, __LINE__, "pGlobals->inTable == entryInTable");
  return result;
}

}  // namespace

// Lays out or measures one element with its content in a single call. The measuring flag is put
// back to its earlier value, not just cleared, so a measurement inside another does not end the
// outer one. Returns 0 only when the walk was cut; stopping at a slice also returns 1.
int LayoutFlowRange(ElementRef ref, HZN32MID list, LayoutGlobals* g, int16_t* width, int16_t* widest,
                    int measureKind, int) {
  LayoutWalkState walk{};
  const uint32_t measuringFlag = g->flags & kFlowMeasuring;
  if (width != nullptr) g->flags |= kFlowMeasuring;
  LayoutWalkBegin(&walk, ref, g);
  const int result = LayoutWalkRun(&walk, list, g, width, widest, measureKind);
  g->flags = (g->flags & ~kFlowMeasuring) | measuringFlag;
  return result == kWalkCut ? 0 : 1;
}
