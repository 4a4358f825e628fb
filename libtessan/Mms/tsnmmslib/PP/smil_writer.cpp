/*
 * Turns a presentation tree into one SMIL text. Smil_Pack writes metadata, layout and slides in
 * document order, with the helpers appending to one shared SmilText. While a slide is written its
 * image, text and sound are imported into the pack session, because the import yields the location
 * that goes into src. The buffer remembers its first allocation failure and ignores later appends,
 * so the writers test import and colour results as they go and Smil_Pack tests the buffer once
 * before handing the text over.
 */
#include "libtessan/Mms/tsnmmslib/PP/smil_writer.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_colour.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

void Free(void* p) {
  if (p != nullptr) MMS_MemMgr_Deallocate(p);
}

// A growing UCS-2 buffer that owns its memory until Take. Once ok_ is false it stays false and
// appends do nothing, which lets callers chain writes without checking each one.
class SmilText {
 public:
  ~SmilText() { Free(text_); }
  bool ok() const { return ok_; }

  void Literal(const char* s) {
    while (ok_ && *s != 0) Unit(static_cast<uint8_t>(*s++));
  }
  // A null text appends nothing, so Attribute still writes a well-formed pair with an empty value.
  void String(const uint16_t* s) {
    for (; ok_ && s != nullptr && *s != 0; ++s) Unit(*s);
  }
  // Digits come out lowest first and are then emitted backwards: 305 is collected as 5, 0, 3 and
  // written 305. The do-while makes 0 produce one digit, and 24 places hold the 20 digits a 64-bit
  // value can need.
  void Number(int64_t n) {
    char digits[24];
    int k = 0;
    const bool negative = n < 0;
    uint64_t v = negative ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (negative) Unit('-');
    while (k > 0) Unit(static_cast<uint8_t>(digits[--k]));
  }
  // A space, the name, =, and the value in double quotes.
  void Attribute(const char* name, const uint16_t* value) {
    Open(name);
    String(value);
    Unit('"');
  }
  void Open(const char* name) {
    Unit(' ');
    Literal(name);
    Literal("=\"");
  }
  void NumberAttribute(const char* name, int64_t value, const char* unit) {
    Open(name);
    Number(value);
    Literal(unit);
    Unit('"');
  }
  void LiteralAttribute(const char* name, const char* value) {
    Open(name);
    Literal(value);
    Unit('"');
  }
  // Hands the text over.
  uint16_t* Take(uint32_t* length) {
    // Room for the terminator is reserved here; it is stored but not counted in *length.
    if (!Reserve(1)) return nullptr;
    text_[length_] = 0;
    uint16_t* t = text_;
    *length = length_;
    // Giving up the pointer keeps the destructor from freeing the text that the caller now owns.
    text_ = nullptr;
    return t;
  }

 private:
  void Unit(uint16_t u) {
    if (!Reserve(1)) return;
    text_[length_++] = u;
  }
  // Capacity counts characters while the heap call takes bytes, hence the factor of two. The first
  // append asks for 256 characters (512 bytes); the 257th character doubles that to 512 (1024
  // bytes).
  bool Reserve(uint32_t n) {
    if (!ok_) return false;
    if (length_ + n <= capacity_) return true;
    uint32_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
    while (capacity < length_ + n) capacity *= 2;
    void* grown = MMS_MemMgr_Reallocate(text_, capacity * 2);
    if (grown == nullptr) {
      ok_ = false;
      return false;
    }
    text_ = static_cast<uint16_t*>(grown);
    capacity_ = capacity;
    return true;
  }
  uint16_t* text_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  bool ok_ = true;
};

// Value 2 and values above 4 share the default, so an unknown fit is written as hidden.
const char* FitName(uint32_t fit) {
  switch (fit) {
    case 0: return "slice";
    case 1: return "meet";
    case 3: return "scroll";
    case 4: return "fill";
    default: return "hidden";
  }
}

// Each measure has its own unit flag, so one region may mix units: width 100 with flag 0 and
// height 40 with flag 1 give "100%" and "40px".
void Region(SmilText& out, const SmilRegion& r) {
  out.Literal("<region");
  out.Attribute("id", r.id);
  out.NumberAttribute("width", r.width, r.widthPx != 0 ? "px" : "%");
  out.NumberAttribute("height", r.height, r.heightPx != 0 ? "px" : "%");
  out.NumberAttribute("top", r.top, r.topPx != 0 ? "px" : "%");
  out.NumberAttribute("left", r.left, r.leftPx != 0 ? "px" : "%");
  out.LiteralAttribute("fit", FitName(r.fit));
  out.Literal(" />");
}

// Two zeros mean no timing was set and nothing is written. An end equal to the slide's duration is
// left out as redundant: begin 1000 and end 5000 in a 5000 ms slide write only begin="1000ms".
void Times(SmilText& out, uint32_t begin, uint32_t end, uint32_t duration) {
  if (begin == 0 && end == 0) return;
  if (begin != 0) out.NumberAttribute("begin", begin, "ms");
  if (end != duration) out.NumberAttribute("end", end, "ms");
}

// The colour table allocates the text; the attribute copies it, so it is freed at once. A non-zero
// result from the table is reported as lack of memory.
uint32_t Colour(SmilText& out, const char* name, uint16_t colour) {
  uint16_t* text = nullptr;
  if (pp_ColourNames().write(colour, &text) != 0) return EOutOfMemory;
  out.Attribute(name, text);
  Free(text);
  return 0;
}

// Writes one par element with image, text, sound and references in that order. Returns the first
// failing import's code; buffer failures are not reported here but stay recorded in the SmilText.
uint32_t Slide(SmilText& out, const SmilSlide* slide, uint16_t session) {
  out.Literal("<par");
  out.NumberAttribute("dur", slide->duration, "ms");
  out.Literal(" >");
  uint16_t* location = nullptr;
  uint32_t r = 0;
  if (const SmilImageObject* image = slide->image; image != nullptr) {
    r = Mime_GetContentLocbyObjID(session, image->objectId, nullptr, image->storageKind, kPpInline, &location);
    if (r != 0) return r;
    out.Literal("<img");
    out.Attribute("src", location);
    out.Attribute("region", image->regionId);
    Times(out, image->begin, image->end, slide->duration);
    out.Literal(" />");
    Free(location);
  }
  // Missing or empty text produces neither an element nor an import, so the session gets no part
  // for it.
  if (const SmilTextObject* text = slide->text; text != nullptr && text->text != nullptr && text->text[0] != 0) {
    r = Mime_GetContentLocbyObjID(session, text->objectId, text->text, text->storageKind, kPpInline, &location);
    if (r != 0) return r;
    out.Literal("<text");
    out.Attribute("src", location);
    out.Attribute("region", text->regionId);
    Times(out, text->begin, text->end, slide->duration);
    out.Literal(" >");
    // The location was copied into the buffer above, and the same pointer variable receives the
    // sound's location next.
    Free(location);
    out.Literal("<param name=\"foreground-color\"");
    if ((r = Colour(out, "value", static_cast<uint16_t>(text->foreground))) != 0) return r;
    out.Literal(" />");
    out.Literal("<param name=\"textsize\"");
    out.LiteralAttribute("value", text->textSize == 0 ? "small" : text->textSize == 2 ? "large" : "normal");
    out.Literal(" />");
    // One textattribute parameter is written per style that is set, in this table's order: bold
    // and underline together give two param elements.
    const struct {
      uint8_t set;
      const char* name;
    } styles[] = {{text->bold, "bold"},
                  {text->italic, "italic"},
                  {text->strikethrough, "strikethrough"},
                  {text->underline, "underline"}};
    for (const auto& style : styles) {
      if (style.set == 0) continue;
      out.Literal("<param name=\"textattribute\"");
      out.LiteralAttribute("value", style.name);
      out.Literal(" />");
    }
    out.Literal("</text>");
  }
  if (const SmilSoundObject* sound = slide->sound; sound != nullptr) {
    r = Mime_GetContentLocbyObjID(session, sound->objectId, nullptr, sound->storageKind, kPpInline, &location);
    if (r != 0) return r;
    out.Literal("<audio");
    out.Attribute("src", location);
    Times(out, sound->begin, sound->end, slide->duration);
    out.Literal(" />");
    Free(location);
  }
  // References are written with the src they already hold, without an import, and their begin and
  // end appear even when zero.
  for (const LLNode* n = slide->refList; n != nullptr; n = GetNextLLNode(n)) {
    const auto* ref = static_cast<const SmilRefObject*>(RetrieveInfoLLNode(n));
    if (ref == nullptr) continue;
    out.Literal("<ref");
    out.Attribute("src", ref->src);
    out.Attribute("alt", ref->alt);
    out.Attribute("region", ref->region);
    out.NumberAttribute("begin", ref->begin, "ms");
    out.NumberAttribute("end", ref->end, "ms");
    out.Literal(" />");
  }
  out.Literal("</par>");
  return 0;
}

}  // namespace

// The text lives on the stack, so an early error return frees what was written so far, and *out is
// assigned only on success.
uint32_t Smil_Pack(const MsgTree* tree, uint16_t session, PPObjectData** out) {
  if (tree == nullptr || tree->doc == nullptr) return EBadArgument;
  const SmilDoc* doc = tree->doc;
  SmilText text;
  text.Literal("<smil><head>");
  for (const LLNode* n = doc->metaList; n != nullptr; n = GetNextLLNode(n)) {
    const auto* meta = static_cast<const SmilMetaData*>(RetrieveInfoLLNode(n));
    if (meta == nullptr) continue;
    text.Literal("<meta");
    text.Attribute("name", meta->name);
    text.Attribute("content", meta->content);
    text.Literal(" />");
  }
  text.Literal("<layout><root-layout");
  text.NumberAttribute("width", doc->rootWidth, "px");
  text.NumberAttribute("height", doc->rootHeight, "px");
  uint32_t r = Colour(text, "background-color", static_cast<uint16_t>(doc->backgroundColour));
  if (r != 0) return r;
  text.Literal(" />");
  Region(text, doc->image);
  Region(text, doc->text);
  text.Literal("</layout></head><body>");
  for (const LLNode* n = doc->slideList; n != nullptr; n = GetNextLLNode(n)) {
    const auto* slide = static_cast<const SmilSlide*>(RetrieveInfoLLNode(n));
    if (slide == nullptr) continue;
    if ((r = Slide(text, slide, session)) != 0) return r;
  }
  text.Literal("</body></smil>");
  if ((r = Mime_AddAttachments(tree->attachments, session)) != 0) return r;
  // The one place where a failed append anywhere above comes to light; the slides' return codes do
  // not cover it.
  if (!text.ok()) return EOutOfMemory;
  PPObjectData* data = CreatePPObjectData(1);
  if (data == nullptr) return EOutOfMemory;
  uint32_t length = 0;
  uint16_t* units = text.Take(&length);
  if (units == nullptr) {
    data->release(data);
    return EOutOfMemory;
  }
  data->unit = 0;
  data->buffer = units;
  data->length = length;
  data->objectType = pp_type::kSmil;
  *out = data;
  return 0;
}
