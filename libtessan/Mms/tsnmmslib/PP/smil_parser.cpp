/*
 * Turns the UCS-2 text of a SMIL part into a message tree, one token at a time. The tokenizer cuts
 * the text into words, space, markup and references; Step and Attributes assemble these into a
 * tag, and Dispatch hands the finished tag to the document handler. The handler checks nesting
 * against a stack of open elements and collects slides, sequences, meta items and regions until
 * the closing smil tag moves them into the tree. Parser_ParseDoc drives this loop and clears the
 * state before and after. That state lives in file-wide variables, so only one parse can run at a
 * time.
 */
#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_colour.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

using namespace smil_token;

void Free(void* p) {
  if (p != nullptr) MMS_MemMgr_Deallocate(p);
}

void Release(void* record) {
  if (record != nullptr) (*static_cast<MmsRelease*>(record))(record);
}

// ---- Tokenizer ----

struct Tokenizer {
  // Start of the token being scanned.
  const uint16_t* pucsDocBuf;
  // Where the scan stopped, which is where the next token starts.
  const uint16_t* pucsTempDocBuf;
  // One past the last character of the document.
  const uint16_t* end;
  // Turned over by each quote mark. While it is set a word runs through spaces and delimiters up
  // to the next quote.
  bool inQuotes;
  // Normalised white space and made-up text; spans of the document are
  // handed out where they lie, whatever their length.
  uint16_t token[kSmilTokenMax + 1];
  // The token's text: a place in the document or the buffer above. It is not null-terminated in
  // the document, so length must go with it.
  const uint16_t* out;
  uint32_t length;
};
Tokenizer gTok;

// Reading at or past the end gives 0, so looking ahead for "-->" near the end stays in bounds. It
// also means that a 0 character inside the text ends the document.
uint16_t At(const uint16_t* p) { return p < gTok.end ? *p : 0; }

bool IsSpace(uint16_t c) { return c == '\n' || c == '\t' || c == '\r' || c == ' '; }
bool IsDelimiter(uint16_t c) {
  return c == '<' || c == '>' || c == '/' || c == '&' || c == '=' || c == '?' || c == '"';
}
bool StartsWith(const uint16_t* p, const char* text) {
  for (; *text != 0; ++p, ++text) {
    if (At(p) != static_cast<uint8_t>(*text)) return false;
  }
  return true;
}

// Characters beyond the buffer's limit are dropped. Pointing out at the buffer here marks the
// token as made-up text.
void Put(uint16_t c) {
  gTok.out = gTok.token;
  if (gTok.length < kSmilTokenMax) gTok.token[gTok.length++] = c;
}
void PutText(const char* text) {
  while (*text != 0) Put(static_cast<uint8_t>(*text++));
}
// The span from the token start to the scan position becomes the token.
void TakeSpan(const uint16_t* to) {
  gTok.out = gTok.pucsDocBuf;
  gTok.length = static_cast<uint32_t>(to - gTok.pucsDocBuf);
  gTok.pucsTempDocBuf = to;
}
// A word: the characters up to a stop.
const uint16_t* WordEnd(const uint16_t* p, bool quoted) {
  while (p < gTok.end) {
    const uint16_t c = At(p);
    if (c == 0) break;
    if (quoted ? c == '"' : (IsSpace(c) || IsDelimiter(c))) break;
    ++p;
  }
  return p;
}

// Reads from "&" up to ";". The four white space codes become a space token, with a tab written as
// four spaces and a carriage return as a line feed; another name gives a reference token covering
// the whole of it. Without the closing ";" the characters read so far are an ordinary word.
int ScanReference() {
  const uint16_t* p = gTok.pucsDocBuf + 1;
  while (p < gTok.end) {
    const uint16_t c = At(p);
    if (c == 0 || c == ';' || IsSpace(c) || IsDelimiter(c)) break;
    ++p;
  }
  if (At(p) != ';') {
    TakeSpan(p);
    return kWord;
  }
  const uint16_t* body = gTok.pucsDocBuf + 1;
  const auto n = static_cast<uint32_t>(p - body);
  auto is = [&](const char* name) { return std::strlen(name) == n && StartsWith(body, name); };
  const uint16_t* after = p + 1;
  if (is("#x0020") || is("#x0009") || is("#x000D") || is("#x000A")) {
    gTok.length = 0;
    PutText(is("#x0020") ? " " : is("#x0009") ? "    " : "\n");
    gTok.pucsTempDocBuf = after;
    return kSpace;
  }
  TakeSpan(after);
  return kReference;
}

// Collects a run of line ends, or a run of spaces and tabs, but never both in one token. Each "\r"
// and "\n" gives its own line feed, so a "\r\n" pair yields two.
int ScanSpace() {
  const uint16_t* p = gTok.pucsDocBuf;
  gTok.length = 0;
  const bool lines = At(p) == '\n' || At(p) == '\r';
  // Each character gives at most four: a run goes on in the next token.
  while (gTok.length + 4 <= kSmilTokenMax) {
    const uint16_t c = At(p);
    if (lines ? (c != '\n' && c != '\r') : (c != ' ' && c != '\t')) break;
    PutText(c == '\t' ? "    " : lines ? "\n" : " ");
    ++p;
  }
  gTok.pucsTempDocBuf = p;
  return kSpace;
}

// Chooses the token by its first character. Longer openers are tried before the shorter ones they
// begin with: "<!--" has to come before "<!", or a comment would be read as a declaration.
int Scan() {
  const uint16_t* p = gTok.pucsDocBuf;
  const uint16_t c = At(p);
  switch (c) {
    case 0:
      gTok.length = 0;
      return kEnd;
    case '"':
      // The flag changes before the quote is handed out, so the token after an opening quote is
      // already read as quoted.
      gTok.inQuotes = !gTok.inQuotes;
      TakeSpan(p + 1);
      return kQuoteOrEquals;
    case '&': return ScanReference();
    case '-':
      if (StartsWith(p, "-->")) {
        TakeSpan(p + 3);
        return kMarkup;
      }
      break;
    case '/':
      // Only "/>" counts as markup; a lone slash is a word.
      TakeSpan(p + (StartsWith(p, "/>") ? 2 : 1));
      return At(p + 1) == '>' ? kMarkup : kWord;
    case '<':
      // A new tag starts unquoted, so an unpaired quote before it cannot swallow its attributes
      // into one word.
      gTok.inQuotes = false;
      if (StartsWith(p, "<!--")) {
        TakeSpan(p + 4);
        return kCommentOpen;
      }
      if (StartsWith(p, "</")) {
        TakeSpan(p + 2);
        return kMarkup;
      }
      if (StartsWith(p, "<!")) {
        TakeSpan(p + 2);
        return kDeclOpen;
      }
      if (StartsWith(p, "<?")) {
        TakeSpan(p + 2);
        return kPiOpen;
      }
      TakeSpan(p + 1);
      return kMarkup;
    case '=':
      TakeSpan(p + 1);
      return kQuoteOrEquals;
    case '>':
      TakeSpan(p + 1);
      return kMarkup;
    case '?':
      gTok.inQuotes = false;
      if (StartsWith(p, "?>")) {
        TakeSpan(p + 2);
        return kMarkup;
      }
      TakeSpan(WordEnd(p + 1, false));
      return kWord;
    default:
      if (IsSpace(c)) return ScanSpace();
      break;
  }
  // The first character is taken without a test, so a word is never empty and the scan moves on.
  TakeSpan(WordEnd(p + 1, gTok.inQuotes));
  return kWord;
}

// ---- Tag assembly ----

struct SmilAttribute {
  // Both strings and the record are heap blocks freed by FreeAttributes; handlers that keep a
  // value copy it.
  uint16_t* name;
  uint16_t* value;
  SmilAttribute* next;
};

// The tag being assembled. Everything except docType and characterData is put back by ResetTag
// once the tag has been dispatched.
struct ParserInfo {
  int opener;  // 1 "<", 2 "</"
  uint16_t* elementName;
  int closer;  // 1 ">", 2 "/>"
  bool characterData;
  uint16_t* attributeName;
  uint16_t* attributeValue;
  SmilAttribute* attributes;
  // Set when space follows an attribute name, so that the next word is taken as a new name.
  bool whiteSpace;
  // 0 between tags, 1 after an opener, 2 in the element name, 3 in the attributes, 4 in a "<?"
  // block, 5 in character data, 6 in a "<!" declaration, 7 in a comment.
  uint32_t state;
  uint32_t docType;
  // Place within an attribute: 1 waiting for a name, 2 name read, 3 "=" read, 4 in the quoted
  // value and open to more text, 5 just after a word of the value.
  uint16_t subState;
};
ParserInfo sGlobalParserInfo;

// ---- Document handler ----

// Element kinds; an empty stack reads as kNone.
constexpr uint8_t kSmil = 0;
constexpr uint8_t kHead = 1;
constexpr uint8_t kMeta = 2;
constexpr uint8_t kLayout = 3;
constexpr uint8_t kRootLayout = 4;
constexpr uint8_t kRegion = 5;
constexpr uint8_t kBody = 6;
constexpr uint8_t kSeq = 7;
constexpr uint8_t kPar = 8;
constexpr uint8_t kText = 9;
constexpr uint8_t kParam = 10;
constexpr uint8_t kImg = 11;
constexpr uint8_t kAudio = 12;
constexpr uint8_t kRef = 13;
// Doubles as the number of element names: KindOf searches the indexes below it.
constexpr uint8_t kNone = 14;
// Indexed by the element kinds above, so a new kind needs its name at the same position.
const char* const kKindNames[] = {"smil", "head",  "meta", "layout", "root-layout", "region", "body",
                                  "seq",  "par",   "text", "param",  "img",         "audio",  "ref"};

struct StackEntry {
  uint8_t kind;
  StackEntry* below;
};

// What the handler has built so far. The lists are owned here until Smil_EndDocument moves them
// into the tree; the current pointers only refer to records in those lists.
struct DocHdlrState {
  LLNode* seqList;
  LLNode* slideList;
  LLNode* metaList;
  // References of the open par, moved to its slide when the par closes.
  LLNode* refList;
  SmilSlide* currentSlide;
  SmilSeqDescp* currentSeq;
  SmilMetaData* currentMeta;
  SmilRefObject* currentRef;
  bool newSequenceNeeded;
  bool newSlideNeeded;
  uint8_t slideCount;
  int16_t slides;
  MsgTree* tree;
  uint8_t regionCount;
  // Cleared when a head, layout or root-layout closes, which rules out a second one.
  bool headAllowed;
  // Cleared when the body closes. If it is still set at the end, the document had no complete
  // body.
  bool bodyAllowed;
  StackEntry* stack;
  // Regions as the document declares them. They reach the tree only when a media element names
  // one.
  SmilRegion* regions;  // two records
  bool mappingEnabled;
  bool imageMapped;
  bool textMapped;
  bool started;
};
DocHdlrState sDocHdlrState;

// The library compare gives non-zero for a match, the reverse of strcmp. A null string matches
// nothing.
bool Eq(const uint16_t* a, const char* b) { return a != nullptr && MMS_UCS2CharStringCompare(a, b) != 0; }
bool EqNoCase(const uint16_t* a, const char* b) {
  return a != nullptr && CompareCaseInSensitiveStr(a, b) == kMmsStringsEqual;
}
bool EqNoCase(const uint16_t* a, const uint16_t* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    if (ConvertCharToLowCase(*a) != ConvertCharToLowCase(*b)) return false;
    if (*a == 0) return true;
  }
}

uint32_t Push(uint8_t kind) {
  auto* e = static_cast<StackEntry*>(MMS_MemMgr_Callocate(1, sizeof(StackEntry)));
  if (e == nullptr) return EOutOfMemory;
  e->kind = kind;
  e->below = sDocHdlrState.stack;
  sDocHdlrState.stack = e;
  return 0;
}
// With no element open this gives kNone, which Admit accepts as a parent for nothing.
uint8_t Top() { return sDocHdlrState.stack == nullptr ? kNone : sDocHdlrState.stack->kind; }
uint8_t Pop() {
  StackEntry* e = sDocHdlrState.stack;
  if (e == nullptr) return kNone;
  const uint8_t kind = e->kind;
  sDocHdlrState.stack = e->below;
  Free(e);
  return kind;
}

void FreeRegions() {
  if (sDocHdlrState.regions == nullptr) return;
  Free(sDocHdlrState.regions[0].id);
  Free(sDocHdlrState.regions[1].id);
  Free(sDocHdlrState.regions);
  sDocHdlrState.regions = nullptr;
}

// Frees whatever the parse did not hand over, then clears the record. Smil_EndDocument nulls the
// pointers it moves, so a finished tree is not touched. Clearing started is also what lets the
// next document begin.
void UnInitializeDocHdlr() {
  DocHdlrState& d = sDocHdlrState;
  mms_FreeLLNodeChain(d.seqList);
  mms_FreeLLNodeChain(d.slideList);
  mms_FreeLLNodeChain(d.metaList);
  mms_FreeLLNodeChain(d.refList);
  while (d.stack != nullptr) Pop();
  FreeRegions();
  Release(d.tree);
  d = DocHdlrState{};
}

uint16_t* Copy(const uint16_t* text) { return MMS_CreateCopyString(text); }

uint32_t NewSeq() {
  SmilSeqDescp* seq = CreateSmilSeqDescp();
  if (seq == nullptr || !pp_AppendToList(&sDocHdlrState.seqList, seq)) {
    Release(seq);
    return EOutOfMemory;
  }
  sDocHdlrState.currentSeq = seq;
  return 0;
}

// Appends a slide, makes it current and counts it in the current sequence, if there is one.
uint32_t NewSlide() {
  DocHdlrState& d = sDocHdlrState;
  SmilSlide* slide = CreateSmilSlide();
  if (slide == nullptr || !pp_AppendToList(&d.slideList, slide)) {
    Release(slide);
    return EOutOfMemory;
  }
  d.currentSlide = slide;
  ++d.slideCount;
  ++d.slides;
  if (d.currentSeq != nullptr) {
    // Slide numbers start at 1, and 0 marks a sequence without slides. If two slides exist when a
    // sequence opens, its first slide raises slides to 3 and firstSlide becomes 3.
    if (d.currentSeq->firstSlide == 0) d.currentSeq->firstSlide = d.slides;
    ++d.currentSeq->slideCount;
  }
  return 0;
}

uint32_t SetString(uint16_t** field, const uint16_t* value) {
  // The copy is made before the old text is freed, so a failure leaves the field as it was.
  uint16_t* copy = Copy(value);
  if (copy == nullptr) return EOutOfMemory;
  Free(*field);
  *field = copy;
  return 0;
}

// Gives the tree's image or text region the geometry of the declared region that a media element
// names. During the first slide a later element may change the mapping; afterwards it is fixed
// once made. A name that matches neither region changes nothing.
void MapRegion(bool image, const uint16_t* value) {
  DocHdlrState& d = sDocHdlrState;
  bool& mapped = image ? d.imageMapped : d.textMapped;
  if (!(d.slides == 1 || !mapped)) return;
  const SmilRegion* r = d.regions;
  // Two regions with the same id cannot be told apart, so mapping is switched off for the rest of
  // the document.
  if (r[0].id != nullptr && r[1].id != nullptr && EqNoCase(r[0].id, r[1].id)) d.mappingEnabled = false;
  if (!d.mappingEnabled) return;
  for (int k = 0; k < 2; ++k) {
    if (!EqNoCase(value, r[k].id)) continue;
    SmilRegion& to = image ? d.tree->doc->image : d.tree->doc->text;
    // The tree's region keeps its own id string. Copying the declared one as well would leave two
    // owners for one block.
    uint16_t* keep = to.id;
    to = r[k];
    to.id = keep;
    mapped = true;
    return;
  }
}

// Reads a media element's attributes into the current slide's slot.
uint32_t ReadMedia(uint8_t kind, const SmilAttribute* attributes, uint16_t session) {
  // The new object is hung on the slide before its attributes are read, so cleanup frees it with
  // the slide after an error. Its end starts as the slide's duration, which StartPar sets before
  // the children of a par are read, and an end attribute replaces it.
  DocHdlrState& d = sDocHdlrState;
  SmilSlide* slide = d.currentSlide;
  SmilTextObject* text = nullptr;
  SmilImageObject* image = nullptr;
  SmilSoundObject* sound = nullptr;
  uint32_t* begin = nullptr;
  uint32_t* end = nullptr;
  uint16_t** alt = nullptr;
  if (kind == kText) {
    if ((text = slide->text = CreateSmilTextObject()) == nullptr) return EOutOfMemory;
    begin = &text->begin, end = &text->end, alt = &text->alt;
  } else if (kind == kImg) {
    if ((image = slide->image = CreateSmilImageObject()) == nullptr) return EOutOfMemory;
    begin = &image->begin, end = &image->end, alt = &image->alt;
  } else {
    if ((sound = slide->sound = CreateSmilSoundObject()) == nullptr) return EOutOfMemory;
    begin = &sound->begin, end = &sound->end, alt = &sound->alt;
  }
  *end = slide->duration;
  bool sawSrc = false;
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    if (Eq(a->name, "src")) {
      sawSrc = true;
      PPObjectAttributes* found = nullptr;
      const uint32_t r = Mime_GetObjAtrribByObjSrc(session, a->value, &found);
      if (r == EOutOfMemory) return r;
      // A source that is not in the session is not an error: the slot is emptied again and the
      // element accepted, and its other attributes are left unread.
      if (r != 0) {
        if (text != nullptr) Release(text), slide->text = nullptr;
        if (image != nullptr) Release(image), slide->image = nullptr;
        if (sound != nullptr) Release(sound), slide->sound = nullptr;
        return 0;
      }
      const uint32_t type = found->objectType;
      const uint32_t id = found->objectId, lock = found->forwardLock, size = found->size;
      found->release(found);
      const bool fits = kind == kImg ? Mime_IsImageObj(type) : kind == kText ? Mime_IsTextObj(type)
                                                                             : Mime_IsAudioObj(type);
      // An object that exists but has the wrong kind, such as a sound named by an img element,
      // makes the whole document invalid.
      if (!fits) return EInvalidSmilDoc;
      if (image != nullptr) image->objectId = id, image->forwardLock = lock, image->size = size,
                            image->storageKind = kPpStoredPart;
      if (sound != nullptr) sound->objectId = id, sound->forwardLock = lock, sound->size = size,
                            sound->storageKind = kPpStoredPart;
      if (text != nullptr) {
        text->objectId = id;
        text->forwardLock = lock;
        text->storageKind = kPpStoredPart;
        PPObjectData* data = nullptr;
        const uint32_t got = Mime_GetObjectByID(session, id, &data);
        if (got != 0) {
          if (data != nullptr) data->release(data);
          return got == EOutOfMemory ? EOutOfMemory : EInvalidSmilDoc;
        }
        // Frees the text of an earlier src on the same element before the new buffer is taken
        // over.
        Free(text->text);
        text->text = static_cast<uint16_t*>(data->buffer);
        text->charCount = static_cast<int16_t>(data->length > 0x7FFF ? 0x7FFF : data->length);
        text->byteCount = static_cast<uint32_t>(text->charCount) * 2;
        // The buffer now belongs to the text object, so the record must let go of it before its
        // release.
        data->buffer = nullptr;
        data->release(data);
      }
    } else if (Eq(a->name, "alt")) {
      if (SetString(alt, a->value) != 0) return EOutOfMemory;
    } else if (Eq(a->name, "begin")) {
      uint32_t ms = 0;
      // A time that cannot be read is ignored and the earlier value stays.
      if (GetValForTimeAttrib(a->value, &ms) == 0) *begin = ms;
    } else if (Eq(a->name, "end")) {
      uint32_t ms = 0;
      if (GetValForTimeAttrib(a->value, &ms) == 0) *end = ms;
    } else if (Eq(a->name, "region") && kind != kAudio) {
      MapRegion(kind == kImg, a->value);
    }
  }
  // A media element without a src is invalid.
  return sawSrc ? 0 : EInvalidSmilDoc;
}

bool SlotTaken(uint8_t kind) {
  const SmilSlide* s = sDocHdlrState.currentSlide;
  if (s == nullptr) return false;
  return kind == kText ? s->text != nullptr : kind == kImg ? s->image != nullptr : s->sound != nullptr;
}

// Media placed straight in a body or seq are grouped into slides by free slots. For img, text, img
// the first two share a slide, and the third opens a new one because the image slot is taken.
// References are ignored here.
uint32_t MediaOutsidePar(uint8_t kind, const SmilAttribute* attributes, uint16_t session) {
  DocHdlrState& d = sDocHdlrState;
  if (kind == kRef) return 0;
  uint32_t r = 0;
  if (d.newSequenceNeeded && (r = NewSeq()) != 0) return r;
  d.newSequenceNeeded = false;
  if (d.newSlideNeeded || d.currentSlide == nullptr) {
    if ((r = NewSlide()) != 0) return r;
    d.newSlideNeeded = false;
  } else if (SlotTaken(kind) && (r = NewSlide()) != 0) {
    return r;
  }
  return ReadMedia(kind, attributes, session);
}

// Inside a par there is one slide, already made by StartPar. A second object of the same kind is
// accepted but not read, so the first keeps the slot.
uint32_t MediaInPar(uint8_t kind, const SmilAttribute* attributes, uint16_t session) {
  DocHdlrState& d = sDocHdlrState;
  if (kind != kRef) return SlotTaken(kind) ? 0 : ReadMedia(kind, attributes, session);
  SmilRefObject* ref = CreateSmilRefObject();
  if (ref == nullptr || !pp_AppendToList(&d.refList, ref)) {
    Release(ref);
    return EOutOfMemory;
  }
  d.currentRef = ref;
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    uint32_t ms = 0;
    if (Eq(a->name, "src")) {
      if (SetString(&ref->src, a->value) != 0) return EOutOfMemory;
    } else if (Eq(a->name, "alt")) {
      if (SetString(&ref->alt, a->value) != 0) return EOutOfMemory;
    } else if (Eq(a->name, "begin")) {
      if (GetValForTimeAttrib(a->value, &ms) == 0) ref->begin = ms;
    } else if (Eq(a->name, "end")) {
      if (GetValForTimeAttrib(a->value, &ms) == 0) ref->end = ms;
    } else if (Eq(a->name, "region")) {
      // A reference may name only these two regions; another name makes the document invalid.
      if (!Eq(a->value, "image") && !Eq(a->value, "text")) return EInvalidSmilDoc;
      if (SetString(&ref->region, a->value) != 0) return EOutOfMemory;
    }
  }
  return 0;
}

// Each par opens its own slide. Its dur becomes the slide's duration, and stays 0 if dur is
// missing or unreadable.
uint32_t StartPar(const SmilAttribute* attributes) {
  DocHdlrState& d = sDocHdlrState;
  uint32_t r = NewSlide();
  if (r != 0) return r;
  d.newSlideNeeded = false;
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    uint32_t ms = 0;
    if (Eq(a->name, "dur") && GetValForTimeAttrib(a->value, &ms) == 0) d.currentSlide->duration = ms;
  }
  return 0;
}

// Only pixel sizes replace the root size taken from the device; a percentage leaves it alone. An
// unknown colour is stored as -1 for none, and the device is told the colour straight away, while
// the parse is still going on.
void RootLayout(const SmilAttribute* attributes) {
  SmilDoc* doc = sDocHdlrState.tree->doc;
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    int16_t value = 0;
    uint8_t pixels = 0;
    if (Eq(a->name, "background-color")) {
      uint16_t colour = 0;
      doc->backgroundColour = pp_ColourNames().read(a->value, &colour) == 0 ? static_cast<int16_t>(colour) : -1;
      mms_DeviceOps().DeviceSetBackgroundColour(doc->backgroundColour);
    } else if (Eq(a->name, "width")) {
      if (GetLengthValue(a->value, &value, &pixels) == 0 && pixels != 0) doc->rootWidth = value;
    } else if (Eq(a->name, "height")) {
      if (GetLengthValue(a->value, &value, &pixels) == 0 && pixels != 0)
        doc->rootHeight = static_cast<uint16_t>(value);
    }
  }
}

uint32_t Region(const SmilAttribute* attributes) {
  DocHdlrState& d = sDocHdlrState;
  // Just two records are allocated. Further regions are accepted and ignored, so they do not fail
  // the document.
  if (d.regionCount >= 2) return 0;
  SmilRegion& region = d.regions[d.regionCount++];
  region.fit = ESmilFitHidden;
  bool haveId = false;
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    int16_t value = 0;
    uint8_t pixels = 0;
    // The value is tried as a length before the name is looked at; only the four geometry
    // attributes use the result. For a width of "50%" that is 50 with the pixel flag 0. An
    // unreadable length leaves the zero from allocation.
    const bool length = GetLengthValue(a->value, &value, &pixels) == 0;
    if (Eq(a->name, "id")) {
      if (SetString(&region.id, a->value) != 0) return EOutOfMemory;
      haveId = true;
    } else if (Eq(a->name, "top")) {
      if (length) region.top = value, region.topPx = pixels;
    } else if (Eq(a->name, "left")) {
      if (length) region.left = value, region.leftPx = pixels;
    } else if (Eq(a->name, "height")) {
      if (length) region.height = value, region.heightPx = pixels;
    } else if (Eq(a->name, "width")) {
      if (length) region.width = value, region.widthPx = pixels;
    } else if (Eq(a->name, "fit")) {
      region.fit = EqNoCase(a->value, "hidden") ? ESmilFitHidden
                   : Eq(a->value, "meet")       ? ESmilFitMeet
                   : Eq(a->value, "slice")      ? ESmilFitSlice
                   : Eq(a->value, "scroll")     ? ESmilFitScroll
                   : Eq(a->value, "fill")       ? ESmilFitFill
                                                : ESmilFitHidden;
    }
  }
  // A region without an id could not be named by media, and makes the document invalid.
  return haveId ? 0 : EInvalidSmilDoc;
}

uint32_t Meta(const SmilAttribute* attributes) {
  DocHdlrState& d = sDocHdlrState;
  SmilMetaData* meta = CreateSmilMetaData();
  // The item joins the list before its strings are copied, so a failed copy leaves it to the
  // list's cleanup.
  if (meta == nullptr || !pp_AppendToList(&d.metaList, meta)) {
    Release(meta);
    return EOutOfMemory;
  }
  d.currentMeta = meta;
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    if (Eq(a->name, "name") && SetString(&meta->name, a->value) != 0) return EOutOfMemory;
    if (Eq(a->name, "content") && SetString(&meta->content, a->value) != 0) return EOutOfMemory;
  }
  return 0;
}

void Param(const SmilAttribute* attributes) {
  const uint16_t* name = nullptr;
  const uint16_t* value = nullptr;
  // Both attributes are collected before either is used, since they may come in any order.
  for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
    if (Eq(a->name, "value")) value = a->value;
    if (Eq(a->name, "name")) name = a->name == nullptr ? nullptr : a->value;
  }
  SmilTextObject* text = sDocHdlrState.currentSlide == nullptr ? nullptr : sDocHdlrState.currentSlide->text;
  // The text may be missing when its source was not found; its parameters are then skipped without
  // an error.
  if (text == nullptr || name == nullptr || value == nullptr) return;
  if (EqNoCase(name, "foreground-color")) {
    uint16_t colour = 0;
    text->foreground = pp_ColourNames().read(value, &colour) == 0 ? static_cast<int16_t>(colour) : 0;
  } else if (Eq(name, "textsize")) {
    // A size other than small or large reads as normal.
    text->textSize = EqNoCase(value, "small") ? 0 : Eq(value, "large") ? 2 : 1;
  } else if (Eq(name, "textattribute")) {
    // Each param adds one style, so two of them can make a text both bold and italic.
    if (EqNoCase(value, "bold")) text->bold = 1;
    if (EqNoCase(value, "italic")) text->italic = 1;
    if (EqNoCase(value, "strikethrough")) text->strikethrough = 1;
    if (EqNoCase(value, "underline")) text->underline = 1;
  }
}

uint8_t KindOf(const uint16_t* name) {
  for (uint8_t k = 0; k < kNone; ++k) {
    if (Eq(name, kKindNames[k])) return k;
  }
  return kNone;
}

// A second opening smil tag is refused because started is already set. The flags set here let a
// head, a body, a first sequence and a first slide be created.
uint32_t Smil_StartDocument() {
  DocHdlrState& d = sDocHdlrState;
  if (d.started) return EInvalidSmilDoc;
  d = DocHdlrState{};
  d.started = true;
  d.newSequenceNeeded = true;
  d.newSlideNeeded = true;
  d.headAllowed = true;
  d.bodyAllowed = true;
  d.mappingEnabled = true;
  d.regions = static_cast<SmilRegion*>(MMS_MemMgr_Callocate(2, sizeof(SmilRegion)));
  if (d.regions == nullptr) return EOutOfMemory;
  if ((d.tree = CreateMsgTree(kMsgTreeSmil)) == nullptr) return EOutOfMemory;
  return Push(kSmil);
}

// Decides by the parent whether an element may start here, and does its work at once. A result of
// 0 lets Smil_StartElement push it; a pairing not listed makes the document invalid.
uint32_t Admit(uint8_t parent, uint8_t kind, const SmilAttribute* attributes, uint16_t session) {
  DocHdlrState& d = sDocHdlrState;
  const bool media = kind == kImg || kind == kText || kind == kAudio || kind == kRef;
  switch (parent) {
    case kSmil:
      if (kind == kHead && d.headAllowed) return 0;
      if (kind == kBody && d.bodyAllowed) return 0;
      break;
    case kHead:
      if (kind == kMeta) return Meta(attributes);
      if (kind == kLayout && d.headAllowed) return 0;
      break;
    case kLayout:
      if (kind == kRootLayout && d.headAllowed) {
        RootLayout(attributes);
        return 0;
      }
      // Regions do not depend on headAllowed, so they may still follow a closed root-layout.
      if (kind == kRegion) return Region(attributes);
      break;
    case kBody:
      if (kind == kSeq) {
        const uint32_t r = NewSeq();
        if (r != 0) return r;
        d.newSequenceNeeded = false;
        for (const SmilAttribute* a = attributes; a != nullptr; a = a->next) {
          double v = 0;
          // Negative or non-numeric counts, such as "indefinite", are skipped and the count stays
          // 1.
          if (!Eq(a->name, "repeatcount") || a->value == nullptr || a->value[0] == '-') continue;
          if (!ConvStrToFloatPoint(a->value, MMS_GetStringChars(a->value), &v)) continue;
          // Converting a double that does not fit the integer type is undefined in C++, so the
          // value is limited first. A count of "2.5" is stored as 2.
          if (v > 65535) v = 65535;
          d.currentSeq->repeatCount = static_cast<int16_t>(static_cast<uint16_t>(v));
        }
        return 0;
      }
      if (kind == kPar) {
        // A par straight in the body shares the open sequence; a new one is made only at the start
        // or after a closed seq.
        if (d.newSequenceNeeded) {
          const uint32_t r = NewSeq();
          if (r != 0) return r;
          d.newSequenceNeeded = false;
        }
        return StartPar(attributes);
      }
      if (media) return MediaOutsidePar(kind, attributes, session);
      break;
    case kSeq:
      if (kind == kPar) return StartPar(attributes);
      if (media) return MediaOutsidePar(kind, attributes, session);
      break;
    case kPar:
      if (media) return MediaInPar(kind, attributes, session);
      break;
    case kText:
      if (kind == kParam) {
        Param(attributes);
        return 0;
      }
      break;
    default: break;
  }
  return EInvalidSmilDoc;
}

uint32_t Smil_StartElement(const uint16_t* name, const SmilAttribute* attributes, uint16_t session) {
  const uint8_t kind = KindOf(name);
  // The opening smil tag goes to Smil_StartDocument, so only a self-closed smil tag gets here, and
  // it is refused.
  if (kind == kNone || kind == kSmil) return EInvalidSmilDoc;
  uint32_t r = Admit(Top(), kind, attributes, session);
  if (r == EObjIdNotFound) r = EInvalidSmilDoc;
  if (r != 0) return r;
  // The element is pushed only after it was admitted, because Admit needs the parent on top of the
  // stack.
  return Push(kind);
}

// Takes the innermost open element off the stack and requires the closing name to match it, so
// crossed tags fail.
uint32_t Smil_EndElement(const uint16_t* name) {
  DocHdlrState& d = sDocHdlrState;
  const uint8_t kind = Pop();
  if (kind == kNone || !Eq(name, kKindNames[kind])) return EInvalidSmilDoc;
  switch (kind) {
    case kHead:
    case kLayout:
    case kRootLayout: d.headAllowed = false; break;
    case kBody: d.bodyAllowed = false; break;
    case kSeq: d.newSequenceNeeded = true; break;
    case kPar:
      // Media that follow the par must not join its slide.
      d.newSlideNeeded = true;
      if (d.refList != nullptr && d.currentSlide != nullptr) {
        LLNode** at = &d.currentSlide->refList;
        if (*at == nullptr) {
          *at = d.refList;
        } else {
          LLNode* last = *at;
          while (GetNextLLNode(last) != nullptr) last = GetNextLLNode(last);
          // The nodes are moved to the slide, not copied. The pending list is then cleared, as
          // otherwise cleanup would free them twice.
          last->next = d.refList;
          d.refList->prev = last;
        }
        d.refList = nullptr;
      }
      break;
    default: break;
  }
  return 0;
}

// Moves everything collected into the tree and returns EReturnMsgTree, the code that tells
// Parser_ParseDoc to stop with success. Text after the closing smil tag is therefore never read.
uint32_t Smil_EndDocument(MsgTree** out, uint16_t session) {
  DocHdlrState& d = sDocHdlrState;
  const uint8_t kind = Pop();
  // The body must have been closed, and smil must be the only element still open.
  if (d.bodyAllowed || kind != kSmil || d.stack != nullptr) return EInvalidSmilDoc;
  if (d.slideList == nullptr) {
    uint32_t r = NewSlide();
    if (r != 0) return r;
  }
  LLNode* attachments = nullptr;
  // Attachments are fetched while the lists still belong to the handler, so a failure here leaves
  // them to its cleanup.
  if (Mime_GetAttachments(session, &attachments) != 0) return EOutOfMemory;
  SmilDoc* doc = d.tree->doc;
  doc->metaList = d.metaList;
  doc->seqList = d.seqList;
  doc->slideList = d.slideList;
  doc->slideCount = d.slides;
  d.tree->attachments = attachments;
  // Ownership has passed to the tree; without this the cleanup would free its lists.
  d.metaList = d.seqList = d.slideList = nullptr;
  *out = d.tree;
  d.tree = nullptr;
  FreeRegions();
  return EReturnMsgTree;
}

// ---- Tag assembler ----

void FreeAttributes() {
  ParserInfo& p = sGlobalParserInfo;
  while (p.attributes != nullptr) {
    SmilAttribute* next = p.attributes->next;
    Free(p.attributes->name);
    Free(p.attributes->value);
    Free(p.attributes);
    p.attributes = next;
  }
}

// Forgets a half-read attribute and waits for the next name. Malformed attributes are thus skipped
// without failing the document.
void DropAttribute() {
  ParserInfo& p = sGlobalParserInfo;
  Free(p.attributeName);
  Free(p.attributeValue);
  p.attributeName = p.attributeValue = nullptr;
  p.subState = 1;
}

void ResetTag() {
  ParserInfo& p = sGlobalParserInfo;
  DropAttribute();
  FreeAttributes();
  Free(p.elementName);
  p.elementName = nullptr;
  p.opener = p.closer = 0;
  p.whiteSpace = false;
  p.state = 0;
}

// Appends the token to a heap string.
uint32_t Append(uint16_t** field, const uint16_t* token, uint32_t length) {
  const uint32_t have = MMS_GetStringChars(*field);
  uint16_t* grown = CreateString(have + length);
  if (grown == nullptr) return EOutOfMemory;
  // Lengths count 16-bit characters, so the byte counts are doubled.
  if (have != 0) std::memcpy(grown, *field, have * 2);
  if (length != 0) std::memcpy(grown + have, token, length * 2);
  Free(*field);
  *field = grown;
  return 0;
}

uint32_t CompleteAttribute() {
  ParserInfo& p = sGlobalParserInfo;
  auto* a = static_cast<SmilAttribute*>(MMS_MemMgr_Callocate(1, sizeof(SmilAttribute)));
  if (a == nullptr) return EOutOfMemory;
  a->name = p.attributeName;
  a->value = p.attributeValue;
  // The newest attribute goes first, so handlers see them in reverse order. If a name is repeated,
  // its first appearance in the text is handled last.
  a->next = p.attributes;
  p.attributes = a;
  // The list entry owns both strings now; clearing them keeps DropAttribute from freeing them.
  p.attributeName = p.attributeValue = nullptr;
  p.subState = 1;
  return 0;
}

// Sends a finished tag on by how it opened and closed. A self-closed element is started and ended
// at once, so it never stays on the stack.
uint32_t Dispatch(uint16_t session, MsgTree** out) {
  ParserInfo& p = sGlobalParserInfo;
  uint32_t r = 0;
  const bool smil = Eq(p.elementName, "smil");
  if (p.opener == 1 && p.closer == 1) {
    if (smil) {
      r = Smil_StartDocument();
    } else {
      r = p.docType == pp_type::kSmil ? Smil_StartElement(p.elementName, p.attributes, session) : EInvalidSmilDoc;
    }
  } else if (p.opener == 2 && p.closer == 1) {
    if (smil) {
      r = Smil_EndDocument(out, session);
    } else if (p.docType == pp_type::kSmil) {
      r = Smil_EndElement(p.elementName);
    }
  } else if (p.opener == 1 && p.closer == 2) {
    r = Smil_StartElement(p.elementName, p.attributes, session);
    if (r == 0) r = Smil_EndElement(p.elementName);
  }
  // The tag is cleared only after the handler has run, since the handler reads the name and
  // attributes from it.
  ResetTag();
  return r;
}

bool Is(const uint16_t* token, uint32_t length, const char* text) {
  const size_t n = std::strlen(text);
  if (n != length) return false;
  for (size_t k = 0; k < n; ++k) {
    if (token[k] != static_cast<uint8_t>(text[k])) return false;
  }
  return true;
}

// Assembles name="value" pairs. For src="a.jpg" the word src moves subState to 2, the equals sign
// to 3, the quote to 4, the word a.jpg to 5, and the closing quote stores the pair and returns to
// 1.
uint32_t Attributes(const uint16_t* token, uint32_t length, int type, uint16_t session, MsgTree** out) {
  ParserInfo& p = sGlobalParserInfo;
  const bool close = type == kMarkup && (Is(token, length, ">") || Is(token, length, "/>"));
  // A tag end counts only between attributes; within a quoted value the same characters are text.
  if (close && p.subState == 1) {
    p.closer = Is(token, length, ">") ? 1 : 2;
    return Dispatch(session, out);
  }
  const bool quote = type == kQuoteOrEquals && Is(token, length, "\"");
  const bool equals = type == kQuoteOrEquals && !quote;
  switch (type) {
    case kWord:
      // A word after a bare name and a space replaces that name: in <x foo bar="1"> foo is dropped
      // and bar is kept.
      if (p.subState == 1 || (p.subState == 2 && p.whiteSpace)) {
        Free(p.attributeName);
        p.attributeName = nullptr;
        p.whiteSpace = false;
        if (Append(&p.attributeName, token, length) != 0) return EOutOfMemory;
        p.subState = 2;
      } else if (p.subState == 4) {
        if (Append(&p.attributeValue, token, length) != 0) return EOutOfMemory;
        p.subState = 5;
      } else {
        DropAttribute();
      }
      return 0;
    case kSpace:
      if (p.subState == 2 || p.subState == 3) {
        p.whiteSpace = true;
      } else if (p.subState == 4 || p.subState == 5) {
        if (Append(&p.attributeValue, token, length) != 0) return EOutOfMemory;
        // Back to 4, since after a space another word may follow in the value.
        p.subState = 4;
      } else {
        DropAttribute();
      }
      return 0;
    case kQuoteOrEquals:
      if (equals && p.subState == 2) {
        p.whiteSpace = false;
        p.subState = 3;
      } else if (quote && p.subState == 3) {
        p.whiteSpace = false;
        p.subState = 4;
      } else if (quote && (p.subState == 5 || (p.subState == 4 && MMS_GetStringChars(p.attributeValue) != 0))) {
        p.whiteSpace = false;
        return CompleteAttribute();
      } else {
        p.whiteSpace = false;
        DropAttribute();
      }
      return 0;
    case kReference: DropAttribute(); return 0;
    default:  // markup and the openers
      // Brackets and other markup inside a value are kept as its text.
      if (p.subState == 4 || p.subState == 5) {
        if (Append(&p.attributeValue, token, length) != 0) return EOutOfMemory;
        p.subState = 4;
        return 0;
      }
      // A bare name or an unfinished "=" before ">" costs only that attribute; the tag itself is
      // still dispatched.
      if (type == kMarkup && Is(token, length, ">") && (p.subState == 2 || p.subState == 3)) {
        DropAttribute();
        p.closer = 1;
        return Dispatch(session, out);
      }
      DropAttribute();
      return 0;
  }
}

// Moves the tag assembly on by one token. The result is 0 to go on, EReturnMsgTree when the
// document is complete, or an error.
uint32_t Step(const uint16_t* token, uint32_t length, int type, uint16_t session, MsgTree** out) {
  ParserInfo& p = sGlobalParserInfo;
  const bool open = type == kMarkup && (Is(token, length, "<") || Is(token, length, "</"));
  switch (p.state) {
    case 0:
      if (open) {
        p.opener = Is(token, length, "<") ? 1 : 2;
        p.state = 1;
      } else if (type == kCommentOpen) {
        p.state = 7;
      } else if (type == kPiOpen) {
        p.state = 4;
      } else if (type == kDeclOpen) {
        p.state = 6;
      } else if (type == kWord || type == kQuoteOrEquals) {
        // State 5 has no way out. Words between tags make the document invalid at the next tag, or
        // at the end of the text.
        p.characterData = true;
        p.state = 5;
      } else if (type == kMarkup) {
        return EInvalidSmilDoc;
      }
      return 0;
    case 1:
      if (type == kWord) {
        if (Append(&p.elementName, token, length) != 0) return EOutOfMemory;
        p.state = 2;
        return 0;
      }
      // Space between the opener and the name is skipped.
      return type == kSpace ? 0 : EInvalidSmilDoc;
    case 2:
      if (type == kMarkup && (Is(token, length, ">") || Is(token, length, "/>"))) {
        p.closer = Is(token, length, ">") ? 1 : 2;
        return Dispatch(session, out);
      }
      // A further word extends the name, as when a slash splits it: "a", "/" and "b" join to
      // "a/b".
      if (type == kWord) return Append(&p.elementName, token, length);
      if (type == kSpace) {
        p.state = 3;
        p.subState = 1;
        return 0;
      }
      return EInvalidSmilDoc;
    case 3: return Attributes(token, length, type, session, out);
    case 4:
      if (type == kMarkup && Is(token, length, "?>")) p.state = 0;
      return 0;
    case 5: return open ? EInvalidSmilDoc : 0;
    case 6:
      if (type == kMarkup && Is(token, length, ">")) p.state = 0;
      return 0;
    default:
      if (type == kMarkup && Is(token, length, "-->")) p.state = 0;
      return 0;
  }
}

double Power10(int n) {
  double v = 1;
  for (int k = 0; k < n; ++k) v *= 10;
  return v;
}

// The leading run of digits and dots read as a number; the rest follows.
bool LeadingNumber(const uint16_t* text, double* value, const uint16_t** rest) {
  // A sign is not part of the run, so "+5" has no number at its front and is refused.
  uint32_t n = 0;
  while (text[n] != 0 && (IsCharDigit(text[n]) || text[n] == '.')) ++n;
  *rest = text + n;
  return ConvStrToFloatPoint(text, n, value);
}

}  // namespace

// The text is borrowed and must stay in place until the tokenizer is cleared, as tokens point into
// it.
void InitializeTokenizer(const uint16_t* text, uint32_t length) {
  gTok = Tokenizer{};
  gTok.pucsDocBuf = gTok.pucsTempDocBuf = text;
  gTok.end = text + length;
}

// Returns the next token and moves past it. Text built in the buffer lasts only until the next
// call.
void Tokeniser_GetNextToken(const uint16_t** token, uint32_t* length, int* type) {
  gTok.pucsDocBuf = gTok.pucsTempDocBuf;
  if (gTok.pucsDocBuf == nullptr) {
    gTok.length = 0;
    *type = kEnd;
  } else {
    *type = Scan();
    // A token that did not advance the scan would come back forever, so it is turned into the end.
    if (*type != kEnd && gTok.pucsTempDocBuf == gTok.pucsDocBuf) *type = kEnd;
  }
  gTok.pucsDocBuf = gTok.pucsTempDocBuf;
  *token = gTok.out != nullptr ? gTok.out : gTok.token;
  *length = gTok.length;
}

void UnInitializeTokenizer() { gTok = Tokenizer{}; }

// Releases the smil record on each path once it is known not to be null, so the caller must not
// use it afterwards. *out is written only on success.
uint32_t Parser_ParseDoc(PPObjectData* smil, uint16_t session, MsgTree** out) {
  if (smil == nullptr) return EInvalidSmilDoc;
  // Frees a tag left over from an earlier parse; overwriting the record first would lose its
  // blocks.
  ResetTag();
  sGlobalParserInfo = ParserInfo{};
  sGlobalParserInfo.subState = 1;
  sGlobalParserInfo.docType = smil->objectType;
  UnInitializeDocHdlr();
  const auto* text = static_cast<const uint16_t*>(smil->buffer);
  // The length is used only when unit is 0. Otherwise the text counts as empty and the parse ends
  // as invalid.
  InitializeTokenizer(text, smil->unit == 0 && text != nullptr ? smil->length : 0);
  MsgTree* tree = nullptr;
  uint32_t r = 0;
  for (;;) {
    const uint16_t* token = nullptr;
    uint32_t length = 0;
    int type = kEnd;
    Tokeniser_GetNextToken(&token, &length, &type);
    // The text ran out before the closing smil tag.
    if (type == kEnd) {
      r = EInvalidSmilDoc;
      break;
    }
    r = Step(token, length, type, session, &tree);
    if (r == EReturnMsgTree) {
      r = 0;
      break;
    }
    if (r == EOutOfMemory || r == EInvalidSmilDoc) break;
    if (r != 0) {
      r = EInvalidSmilDoc;
      break;
    }
  }
  // The tokenizer lets go of the text before the record that holds it is released below.
  UnInitializeTokenizer();
  ResetTag();
  UnInitializeDocHdlr();
  smil->release(smil);
  if (r != 0) {
    Release(tree);
    return r;
  }
  *out = tree;
  return 0;
}

bool IsCharDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// Multiplies n times; a power of 0 gives 1, and a result over 32 bits wraps.
uint32_t FindPower(uint32_t base, uint32_t n) {
  uint32_t v = 1;
  for (uint32_t k = 0; k < n; ++k) v *= base;
  return v;
}

// Reads an optional sign, digits and an optional fraction, and succeeds only if all n characters
// are used and at least one digit was seen. "2.50" gives 2 + 50 / 100 = 2.5, while "." and "1.2.3"
// fail.
bool ConvStrToFloatPoint(const uint16_t* text, uint32_t n, double* value) {
  uint32_t k = 0;
  bool negative = false;
  if (k < n && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
  double whole = 0, fraction = 0;
  int digits = 0, fractionDigits = 0;
  while (k < n && IsCharDigit(text[k])) whole = whole * 10 + (text[k++] - '0'), ++digits;
  if (k < n && text[k] == '.') {
    ++k;
    while (k < n && IsCharDigit(text[k])) fraction = fraction * 10 + (text[k++] - '0'), ++fractionDigits;
  }
  if (k != n || digits + fractionDigits == 0) return false;
  const double v = whole + fraction / Power10(fractionDigits);
  *value = negative ? -v : v;
  return true;
}

// Reads a time as milliseconds: "500" and "500ms" give 500, "1.5s" gives 1500. Negative times and
// other units are refused, and *ms is then left alone.
uint32_t GetValForTimeAttrib(const uint16_t* text, uint32_t* ms) {
  if (text == nullptr || text[0] == '-') return EInvalidAttrib;
  double v = 0;
  const uint16_t* rest = nullptr;
  if (!LeadingNumber(text, &v, &rest)) return EInvalidAttrib;
  // The value is in milliseconds already, so there is nothing to convert.
  if (rest[0] == 0 || MMS_UCS2CharStringCompare(rest, "ms") != 0) {
  } else if (EqNoCase(rest, "s")) {
    v *= 1000;
  } else {
    return EInvalidAttrib;
  }
  // Limited before the cast, because a double outside the range of uint32_t has no defined
  // conversion.
  if (v > 4294967295.0) v = 4294967295.0;
  *ms = static_cast<uint32_t>(v);
  return 0;
}

// Reads a length with its unit: "40" and "40px" give 40 with pixels 1, "40%" gives 40 with pixels
// 0. Another unit or a negative value is refused, and neither output is then written.
uint32_t GetLengthValue(const uint16_t* text, int16_t* value, uint8_t* pixels) {
  if (text == nullptr || text[0] == '-') return EInvalidAttrib;
  double v = 0;
  const uint16_t* rest = nullptr;
  if (!LeadingNumber(text, &v, &rest)) return EInvalidAttrib;
  uint8_t px = 0;
  if (rest[0] == 0 || EqNoCase(rest, "px")) {
    px = 1;
  } else if (!(rest[0] == '%' && rest[1] == 0)) {
    return EInvalidAttrib;
  }
  if (v > 4294967295.0) v = 4294967295.0;
  *value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
  *pixels = px;
  return 0;
}
