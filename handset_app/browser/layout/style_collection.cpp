/*
 * Gathers a page's style rules into one collection handle, whose record holds the CSS engine, a
 * sheet count and the address of the sheet being loaded. StyleCollectionBuild walks the head's
 * children twice, linked sheets first, then embedded ones, and their text goes through
 * ParseWithImport to the one engine, so the order of parsing is the order of the rules. A sheet
 * that is not at hand is skipped; when one arrives, StyleSheetArrived marks the styles changed, so
 * the next build starts anew. A collection is given up through StyleCollectionRelease, which also
 * deletes the engine.
 */
#include "handset_app/browser/layout/style_collection.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/nav/show.h"
#include "platform/browserkit/utf8.h"

namespace {

// A build under way: a sheet answered during it is taken by the build, so
// the page is not laid out again from inside its own layout.
int gBuilding = 0;

// Null for no handle and for one too small to hold a record. Callers look the record up again
// after a load instead of keeping the pointer.
StyleCollectionRecord* RecordOf(HZN32MID collection) {
  if (collection == kNoMID || HZN32GetMIDSize(collection) < sizeof(StyleCollectionRecord)) return nullptr;
  return static_cast<StyleCollectionRecord*>(HZN32GetMIDData(collection));
}

// The pointer lies in the record as raw storage, so it is copied out, not cast. A null record
// gives a null engine, which Parse relies on.
CssCollection* EngineOf(const StyleCollectionRecord* rec) {
  CssCollection* engine = nullptr;
  if (rec != nullptr) std::memcpy(&engine, rec->engine, sizeof engine);
  return engine;
}

// Does not delete the engine held before; the caller must have done so.
void SetEngine(StyleCollectionRecord* rec, CssCollection* engine) { std::memcpy(rec->engine, &engine, sizeof engine); }

bool HasPrefixNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool ShowContextExists() { return ShowState().iMID != kNoMID; }

// The document's head: a child of the root; 0 when none.
WbxmlPos HeadOf(const WmlDeckReader* page) {
  const WbxmlReader& r = page->reader;
  const WbxmlPos root = r.Root();
  if (root == kWbxmlNoElement) return 0;
  for (WbxmlPos c = r.FirstChild(root); c != kWbxmlNoElement; c = r.NextSibling(c)) {
    if (WmlDeckTagNamed(page, c, "head")) return c;
  }
  return 0;
}

// No media attribute accepts the sheet. Otherwise the value must begin with one of the two names
// in any case: "Handheld, print" passes, "print" does not.
bool MediaAccepted(const WmlDeckReader* page, WbxmlPos element) {
  std::string media;
  if (!WmlDeckAttributeNamed(page, element, "media", &media)) return true;
  return HasPrefixNoCase(media, "all") || HasPrefixNoCase(media, "handheld");
}

// The prefix test lets parameters through, as in "text/css; charset=utf-8".
bool TypeAccepted(const WmlDeckReader* page, WbxmlPos element) {
  std::string type;
  return !WmlDeckAttributeNamed(page, element, "type", &type) || HasPrefixNoCase(type, "text/css");
}

void Parse(HZN32MID collection, const char* text, size_t length) {
  StyleCollectionRecord* rec = RecordOf(collection);
  CssCollection* engine = EngineOf(rec);
  if (engine == nullptr || text == nullptr || length == 0) return;
  engine->ParseSheet(text, length);
  ++rec->sheets;
}

// Takes the new string before looking up the record, so the allocation cannot come between the
// lookup and the writes. The record owns one use of the string; an empty address clears the guard.
void GuardSet(HZN32MID collection, const std::string& url) {
  HZN32MID mid = url.empty() ? kNoMID : MemNewStringMID(url.c_str());
  StyleCollectionRecord* rec = RecordOf(collection);
  if (rec == nullptr) {
    HZN32MemDecUseCount(mid);
    return;
  }
  HZN32MID old = HZN32MIDFromIndex(rec->guard);
  rec->guard = mid != kNoMID ? HZN32MIDIndex(mid) : 0;
  if (old != kNoMID) HZN32MemDecUseCount(old);
}

// Returns a copy, because the next GuardSet releases the stored string.
std::string Guard(HZN32MID collection) {
  const StyleCollectionRecord* rec = RecordOf(collection);
  return rec != nullptr && rec->guard != 0 ? HandleText(HZN32MIDFromIndex(rec->guard)) : std::string();
}

void LoadSheet(HZN32MID collection, std::string url, int request, int depth);

// A sheet's text with its import loaded first (its rules come before the
// sheet's own, as CSS orders an import).
void ParseWithImport(HZN32MID collection, const char* text, size_t length, int request, int depth) {
  std::string import;
  // An import loads one level deeper than its sheet. At the depth limit the import is dropped but
  // the sheet's own rules are still parsed. The limit also ends a chain of two sheets importing
  // each other, as the guard names just the innermost sheet.
  if (depth < kStyleImportDepth && CssFirstImportUrl(text, length, &import)) {
    // The text may move while the import loads: keep a copy.
    const std::string copy(text, length);
    LoadSheet(collection, import, request, depth + 1);
    Parse(collection, copy.data(), copy.size());
    return;
  }
  Parse(collection, text, length);
}

// Loads the sheet a link or an import names.
void LoadSheet(HZN32MID collection, std::string url, int request, int depth) {
  // Strips the quotes an address may carry: "a.css" with its quotes has 7 characters, and the 5
  // from index 1 remain. A lone quote becomes empty and loads nothing.
  if (!url.empty() && url.front() == '"') url = url.size() >= 2 ? url.substr(1, url.size() - 2) : std::string();
  if (url.empty()) return;
  // A sheet that imports itself is not loaded again.
  if (url == Guard(collection)) return;
  // Kept to restore the guard at the end. When a imports b, the guard runs from empty to a, b, a
  // and back to empty.
  const std::string outer = Guard(collection);
  GuardSet(collection, url);
  if (UrlIsBuiltInScheme(url.c_str())) {
    // The built-in default sheet alone; other built-in addresses give none.
    if (strcasecmp(url.c_str(), kUrlInternalCSS) == 0) {
      int32_t length = 0;
      const char* text = static_cast<const char*>(browser_DevOps().DevGetResource(kStyleDefaultSheetResource, &length));
      if (text != nullptr && length > 0) {
        const std::string copy(text, strnlen(text, static_cast<size_t>(length)));
        ParseWithImport(collection, copy.data(), copy.size(), request, depth);
      }
    }
  } else {
    HZN32MID urlMID = MemNewStringMID(url.c_str());
    int result = 0;
    // Without a body nothing is parsed in this build, and the guard is still restored below.
    HZN32MID body = urlMID != kNoMID ? ShowRequestStyleSheet(urlMID, request, &result) : kNoMID;
    HZN32MemDecUseCount(urlMID);
    if (body != kNoMID) {
      const uint32_t size = HZN32GetMIDSize(body);
      const char* data = static_cast<const char*>(HZN32GetMIDData(body));
      // The copy stops at the first zero byte or at the block's size, and lets the body be
      // released before any import loads.
      const std::string copy(data, strnlen(data, size));
      HZN32MemDecUseCount(body);
      ParseWithImport(collection, copy.data(), copy.size(), request, depth);
    }
  }
  GuardSet(collection, outer);
}

// The text of a text child: its strings and entities up to the next
// element.
std::string TextRun(const WbxmlReader& r, const WbxmlPart** part) {
  // On return the caller's part is null at the end of the content, or stands on the element that
  // ended the run.
  std::string text;
  for (; *part != nullptr; *part = r.NextContent(*part)) {
    const WbxmlPart* p = *part;
    if (p->kind == WbxmlPartKind::kString) {
      text.append(reinterpret_cast<const char*>(p->data), p->length);
    } else if (p->kind == WbxmlPartKind::kEntity) {
      browserkit::AppendUtf8(&text, p->value);
    } else if (p->kind == WbxmlPartKind::kElement) {
      break;
    }
  }
  return text;
}

void LoadEmbedded(HZN32MID collection, const WmlDeckReader* page, WbxmlPos style, int request) {
  const WbxmlReader& r = page->reader;
  const WbxmlElement* e = r.Element(style);
  if (e == nullptr || !e->hasContent) return;
  const WbxmlPart* part = r.FirstContent(style);
  while (part != nullptr) {
    const std::string text = TextRun(r, &part);
    // Steps over the element that ended the run; without this the loop would stay on it forever.
    // The content "a", element, "b" gives two separate texts.
    if (part != nullptr) part = r.NextContent(part);
    if (text.empty()) continue;
    // Each text child in a handle of its own for the parser.
    HZN32MID copy = DocMemAllocMID(static_cast<uint32_t>(text.size() + 1));
    if (copy == kNoMID) return;
    std::memcpy(HZN32GetMIDData(copy), text.c_str(), text.size() + 1);
    ParseWithImport(collection, static_cast<const char*>(HZN32GetMIDData(copy)), text.size(), request, 0);
    DocMemDecUseCount(copy);
  }
}

}  // namespace

// The linked result is set before type and media are tested, so it can be true for a refused
// sheet; callers must check the return value first.
bool StyleSheetAccepted(const WmlDeckReader* page, WbxmlPos element, bool* linked) {
  if (linked != nullptr) *linked = false;
  if (page == nullptr || element == kWbxmlNoElement) return false;
  if (WmlDeckTagNamed(page, element, "link")) {
    std::string rel;
    if (!WmlDeckAttributeNamed(page, element, "rel", &rel) || !HasPrefixNoCase(rel, "stylesheet")) return false;
    if (linked != nullptr) *linked = true;
  } else if (!WmlDeckTagNamed(page, element, "style")) {
    return false;
  }
  return TypeAccepted(page, element) && MediaAccepted(page, element);
}

// An unchanged collection is handed back as it is, with no use added. Otherwise the caller's use
// of the existing one is given up here, and the result is a new handle or none, so the old handle
// must not be used afterwards.
HZN32MID StyleCollectionBuild(const WmlDeckReader* page, int request, HZN32MID existing, int kind) {
  if (ShowContextExists() && existing != kNoMID && (ShowState().flags & kShowStyleChanged) == 0) return existing;
  StyleCollectionRelease(existing);
  HZN32MID collection = DocMemAllocMID(sizeof(StyleCollectionRecord));
  if (collection == kNoMID) return kNoMID;
  StyleCollectionRecord* rec = RecordOf(collection);
  if (rec == nullptr) {
    DocMemFreeMID(collection);
    return kNoMID;
  }
  std::memset(rec, 0, sizeof *rec);
  std::memcpy(rec->reader, &page, sizeof page);
  SetEngine(rec, new CssCollection());
  for (int32_t& index : rec->engineIndex) index = -1;
  // Cleared before the loads, so a sheet arriving during them sets the mark again and the next
  // call rebuilds. A popup list's build leaves the mark for the other kinds.
  if (ShowContextExists() && kind != kLayoutPopupList) ShowSetStyleChanged(0);
  const WbxmlPos head = page != nullptr && page->reader.IsOpen() ? HeadOf(page) : 0;
  if (head != 0 && head < 0x40000000u) {
    ++gBuilding;
    const WbxmlReader& r = page->reader;
    // Linked sheets first, so that the page's own rules come after them.
    for (WbxmlPos c = r.FirstChild(head); c != kWbxmlNoElement; c = r.NextSibling(c)) {
      bool linked = false;
      if (!StyleSheetAccepted(page, c, &linked) || !linked) continue;
      std::string href;
      if (WmlDeckAttributeNamed(page, c, "href", &href)) LoadSheet(collection, href, request, 0);
    }
    for (WbxmlPos c = r.FirstChild(head); c != kWbxmlNoElement; c = r.NextSibling(c)) {
      bool linked = false;
      if (StyleSheetAccepted(page, c, &linked) && !linked) LoadEmbedded(collection, page, c, request);
    }
    --gBuilding;
  }
  // Looked up afresh after the loads. The tail is the last rule's index: 12 rules give 11, while
  // both one rule and none give 0.
  rec = RecordOf(collection);
  const size_t rules = EngineOf(rec)->Rules().size();
  rec->ruleTail = rules > 0 ? static_cast<uint32_t>(rules - 1) : 0;
  return collection;
}

void StyleCollectionRelease(HZN32MID collection) {
  if (collection == kNoMID) return;
  // Only the last use deletes the engine and drops the guard string; earlier releases just lower
  // the count, as other holders still read the rules.
  if (HZN32MemGetUseCount(collection) <= 1) {
    if (StyleCollectionRecord* rec = RecordOf(collection)) {
      delete EngineOf(rec);
      SetEngine(rec, nullptr);
      HZN32MID guard = HZN32MIDFromIndex(rec->guard);
      rec->guard = 0;
      if (guard != kNoMID) HZN32MemDecUseCount(guard);
    }
  }
  DocMemDecUseCount(collection);
}

void StyleSheetArrived(const char* text, uint32_t length) {
  std::string import;
  if (text != nullptr && CssFirstImportUrl(text, length, &import)) {
    HZN32MID url = MemNewStringMID(import.c_str());
    int result = 0;
    // The body is dropped at once: the call is made to request the import, and its rules are
    // parsed by a later build.
    HZN32MemDecUseCount(url != kNoMID ? ShowRequestStyleSheet(url, 1, &result) : kNoMID);
    HZN32MemDecUseCount(url);
  }
  ShowSetStyleChanged(1);
  const HZN32MID shown = ShowState().iMID;
  // The refresh waits until no sheet requests are open, so the page is not laid out again for each
  // of several sheets.
  if (shown == kNoMID || gBuilding > 0 || WI(shown)->user.cssRequestCount != 0) return;
  layout_Neighbours().UIRefreshContent(shown);
}

// The engine stays owned by the collection, so the pointer is good only until the last release.
const CssCollection* StyleCollectionRules(HZN32MID collection) {
  const StyleCollectionRecord* rec = RecordOf(collection);
  return EngineOf(rec);
}

void StyleCollectionFillNeighbours(LayoutNeighbours* n) {
  // Missing linked sheets are always requested: the page windows lay every
  // page out as fresh.
  n->StyleCollect = [](const WmlDeckReader* page, HZN32MID previous, int kind, int) {
    return StyleCollectionBuild(page, 1, previous, kind);
  };
  n->StyleCollectionRelease = StyleCollectionRelease;
}

void StyleCollectionInstall() {
  // Starts from the installed table, so its other entries are kept.
  BrowserNeighbours n = browser_Neighbours();
  n.StyleSheetArrived = StyleSheetArrived;
  browser_InstallNeighbours(n);
}
