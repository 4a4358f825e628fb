// Conversion between position form (one text, tags at positions) and run
// form (the characters in text-run tags between the objects).
#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"

namespace {


bool IsRun(const TInfo* t) { return t && t->baseType == kEmsBaseText; }

uint32_t End(const TInfo* run) { return uint32_t(run->position) + run->media.length; }

void Detach(TagQueue* q, TInfo* t) { TagManager_RemoveTagFromList(t, &q->first, 0); }

void Release(TagQueue* q, TInfo* t) { TagManager_RemoveTagFromList(t, &q->first, 1); }

// Inserts `t` before `at` (at the end when `at` is null).
void InsertBefore(TagQueue* q, TInfo* at, TInfo* t) {
  if (!at) {
    TInfo* last = q->first;
    while (last && last->next) last = last->next;
    TagManager_InsertTagIntoList(q, last, t);
    return;
  }
  TagManager_InsertTagIntoList(q, at->prev, t);
}

TInfo* NewFormatRun(uint16_t position, uint16_t length, uint8_t format) {
  TInfo* t = TInfo_Create();
  if (!t) return nullptr;
  t->iei = kIeiTextFormat;
  t->baseType = kEmsBaseText;
  t->position = position;
  t->media.length = length;
  t->media.format = format;
  return t;
}

// Step 1: formatting runs are clipped to the text.
void ClipFormatting(TagQueue* q) {
  for (TInfo* t = q->first; t;) {
    TInfo* next = t->next;
    if (IsRun(t)) {
      if (t->position >= q->textLength) {
        Release(q, t);
      } else if (t->media.length == 0 || End(t) > q->textLength) {
        t->media.length = uint16_t(q->textLength - t->position);
      }
    }
    t = next;
  }
}

// Step 2: objects ahead of formatting runs at the same position.
void OrderColocated(TagQueue* q) {
  for (TInfo* t = q->first; t; t = t->next) {
    if (IsRun(t)) continue;
    // Move the object before every formatting run of its position that
    // precedes it.
    TInfo* at = t;
    while (at->prev && IsRun(at->prev) && at->prev->position == t->position) at = at->prev;
    if (at != t) {
      TInfo* keep = t->prev;
      Detach(q, t);
      InsertBefore(q, at, t);
      t = keep;
    }
  }
}

// Step 3: reused objects take a copy of their extended object.
uint32_t ResolveReused(TagQueue* q) {
  for (TInfo* t = q->first; t; t = t->next) {
    if (t->iei != kIeiReusedObject) continue;
    TInfo* src = q->first;
    while (src && !(src != t && src->iei == kIeiExtObject && src->reference == t->reference)) src = src->next;
    if (!src) return kEngineBadContent;
    uint32_t r = CloneEOTag(t, src);
    if (r != 0) return r;
  }
  return 0;
}

// The last formatting run (in list order) of `runs` covering character c.
const TInfo* Covering(TInfo* const* runs, uint32_t n, uint32_t c) {
  const TInfo* found = nullptr;
  for (uint32_t i = 0; i < n; ++i)
    if (runs[i]->position <= c && c < End(runs[i])) found = runs[i];
  return found;
}

// Step 4: formatting runs made disjoint; nested runs resume after the
// inner run.
uint32_t MakeDisjoint(TagQueue* q) {
  uint32_t n = 0;
  for (TInfo* t = q->first; t; t = t->next)
    if (IsRun(t)) ++n;
  if (n == 0) return 0;
  auto** runs = static_cast<TInfo**>(EmsAlloc(n * sizeof(TInfo*)));
  if (!runs) return kEngineOutOfMemory;
  n = 0;
  for (TInfo* t = q->first; t; t = t->next)
    if (IsRun(t)) runs[n++] = t;

  TagQueue copies;
  ResetEMSTagOps(&copies);
  TInfo* last = nullptr;  // last copy
  uint32_t result = 0;

  auto append = [&](uint32_t from, uint32_t to, uint8_t format) -> bool {
    TInfo* c = NewFormatRun(uint16_t(from), uint16_t(to - from), format);
    if (!c) return false;
    TagManager_InsertTagIntoList(&copies, last, c);
    last = c;
    return true;
  };
  auto fill = [&](uint32_t from, uint32_t to) -> bool {
    uint32_t g = from;
    while (g < to) {
      const TInfo* cover = Covering(runs, n, g);
      if (!cover) {
        uint32_t nextStart = to;
        for (uint32_t i = 0; i < n; ++i)
          if (runs[i]->position > g && runs[i]->position < nextStart) nextStart = runs[i]->position;
        g = nextStart;
        continue;
      }
      uint32_t stop = End(cover) < to ? End(cover) : to;
      if (!append(g, stop, cover->media.format)) return false;
      g = stop;
    }
    return true;
  };

  for (uint32_t i = 0; i < n && result == 0; ++i) {
    TInfo* r = runs[i];
    if (last && r->position < End(last)) {
      last->media.length = uint16_t(r->position - last->position);
      if (last->media.length == 0) {
        TInfo* gone = last;
        last = last->prev;
        Release(&copies, gone);
      }
    } else if (last && r->position > End(last)) {
      if (!fill(End(last), r->position)) result = 1;
    }
    if (result == 0 && !append(r->position, End(r), r->media.format)) result = 1;
  }
  if (result == 0 && last && End(last) < q->textLength && !fill(End(last), q->textLength)) result = 1;

  if (result == 0) {
    for (uint32_t i = 0; i < n; ++i) Release(q, runs[i]);
    while (copies.first) {
      TInfo* c = copies.first;
      Detach(&copies, c);
      InsertTagIntoList(c, q);
    }
  } else {
    DestroyTList(copies.first);
  }
  EmsFree(runs);
  return result;
}

// Step 5: a run that an object lies inside is split around it.
uint32_t SplitAtObjects(TagQueue* q) {
  TInfo* run = nullptr;
  for (TInfo* t = q->first; t; t = t->next) {
    if (IsRun(t)) {
      run = t;
      continue;
    }
    if (run && t->position > run->position && t->position < End(run)) {
      uint32_t end = End(run);
      TInfo* tail = NewFormatRun(t->position, uint16_t(end - t->position), run->media.format);
      if (!tail) return kEngineOutOfMemory;
      run->media.length = uint16_t(t->position - run->position);
      // The rest of the run follows every object at this position.
      while (t->next && !IsRun(t->next) && t->next->position == tail->position) t = t->next;
      TagManager_InsertTagIntoList(q, t, tail);
    }
  }
  return 0;
}

// Step 6: the runs receive their characters.
uint32_t BuildRuns(TagQueue* q) {
  uint32_t count = 0;
  for (TInfo* t = q->first; t;) {
    TInfo* next = t->next;
    uint32_t pos = t->position < q->textLength ? t->position : q->textLength;
    if (pos > count) {
      TInfo* plain = TagManager_NewTextRun(kEmsFormatDefault, q->text + count, uint16_t(pos - count));
      if (!plain) return kEngineOutOfMemory;
      InsertBefore(q, t, plain);
      count = pos;
    }
    if (IsRun(t)) {
      uint32_t from = pos < count ? count : pos;
      uint32_t to = pos + t->media.length;
      if (to > q->textLength) to = q->textLength;
      if (to <= from) {
        Release(q, t);
        t = next;
        continue;
      }
      t->media.length = uint16_t(to - from);
      t->media.text = static_cast<uint16_t*>(EmsAlloc(2u * (to - from)));
      if (!t->media.text) {
        t->media.length = 0;
        return kEngineOutOfMemory;
      }
      for (uint32_t i = from; i < to; ++i) t->media.text[i - from] = q->text[i];
      count = to;
    }
    t->position = 0;
    t = next;
  }
  if (count < q->textLength) {
    TInfo* plain = TagManager_NewTextRun(kEmsFormatDefault, q->text + count, uint16_t(q->textLength - count));
    if (!plain) return kEngineOutOfMemory;
    InsertBefore(q, nullptr, plain);
  }
  EmsFree(q->text);
  q->text = nullptr;
  q->textLength = 0;
  return 0;
}

bool AppendChar(TInfo* run, uint16_t ch) {
  auto* text = static_cast<uint16_t*>(EmsAlloc(2u * (run->media.length + 1u)));
  if (!text) return false;
  for (uint32_t i = 0; i < run->media.length; ++i) text[i] = run->media.text[i];
  text[run->media.length] = ch;
  EmsFree(run->media.text);
  run->media.text = text;
  run->media.length = uint16_t(run->media.length + 1);
  return true;
}

}  // namespace

uint32_t TagManager_MarkAndBreakTagsAtLineBreak(const TagEditContext* context, TagQueue* queue, TInfo* firstRun) {
  if (!queue) return kEngineNoSoftkey;
  bool lfWasLast = false;
  TInfo* prev = TagManager_GetPrevFormattedTextTag(firstRun);
  for (TInfo* run = TagManager_GetNextFormattedTextTag(firstRun); run;
       run = TagManager_GetNextFormattedTextTag(run->next)) {
    uint16_t* text = run->media.text;
    for (uint32_t i = 0; i < run->media.length; ++i) {
      if (!TagManager_IsLineBreakCharacter(text[i])) continue;
      if (text[i] == 0x000D && i + 1 < run->media.length && text[i + 1] == 0x000A) {
        if (i + 2 == run->media.length) lfWasLast = true;
        for (uint32_t k = i + 1; k + 1 < run->media.length; ++k) text[k] = text[k + 1];
        run->media.length = uint16_t(run->media.length - 1);
      }
      if (i + 1 < run->media.length) {
        TagPosition at = {run, uint16_t(i), 0, 0};
        uint32_t r = TagManager_SplitFormattedTextTag(&at);
        if (r != 0) return r;
      }
      run->media.lineEnd = 1;
      break;
    }
    if (prev && prev->media.lineEnd == 0) {
      if ((prev->media.format & kEmsAlignMask) != (run->media.format & kEmsAlignMask)) {
        if (!AppendChar(prev, 0x000A)) return kEngineOutOfMemory;
        prev->media.lineEnd = 1;
      } else if (prev == run->prev && prev->subType == 0 && run->subType == 0 &&
                 prev->media.format == run->media.format) {
        uint16_t n = prev->media.length;
        auto* joined = static_cast<uint16_t*>(EmsAlloc(2u * (n + run->media.length)));
        if (!joined) return kEngineOutOfMemory;
        for (uint32_t i = 0; i < n; ++i) joined[i] = prev->media.text[i];
        for (uint32_t i = 0; i < run->media.length; ++i) joined[n + i] = run->media.text[i];
        EmsFree(prev->media.text);
        prev->media.text = joined;
        prev->media.length = uint16_t(n + run->media.length);
        prev->media.lineEnd = run->media.lineEnd;
        TagManager_RemoveTagFromList(run, &queue->first, 1);
        run = prev;
      }
    }
    prev = run;
  }
  if (lfWasLast && queue->first)
    TagManager_PropagateAlignment(queue->first, TagManager_GetAlignment(context, queue->first));
  return 0;
}

uint32_t TagParser_AddImpliedMediaTags(TagQueue* queue) { return 0; }

uint32_t TagManager_PostParse(TagQueue* queue) {
  if (!queue) return kEngineNoSoftkey;
  if (queue->runForm == 1) return 0;
  ClipFormatting(queue);
  OrderColocated(queue);
  uint32_t r = ResolveReused(queue);
  if (r == 0) r = MakeDisjoint(queue);
  if (r == 0) r = SplitAtObjects(queue);
  if (r == 0) r = BuildRuns(queue);
  if (r == 0) r = TagManager_MarkAndBreakTagsAtLineBreak(TagManager_LastContext(), queue, queue->first);
  if (r == 0) r = TagParser_AddImpliedMediaTags(queue);
  if (r == 0) queue->runForm = 1;
  return r;
}

uint32_t TagManager_PrePack(TagQueue* queue) {
  if (!queue) return kEngineNoSoftkey;
  if (queue->runForm == 0) return 0;
  EmsFree(queue->text);
  queue->text = nullptr;
  queue->textLength = 0;
  uint32_t count = 0;
  for (TInfo* t = queue->first; t; t = t->next) {
    t->position = uint16_t(count);
    if (IsRun(t)) {
      uint32_t n = t->media.length;
      if (n) {
        auto* text = static_cast<uint16_t*>(EmsAlloc(2u * (count + n)));
        if (!text) return kEngineOutOfMemory;
        for (uint32_t i = 0; i < count; ++i) text[i] = queue->text[i];
        for (uint32_t i = 0; i < n; ++i) text[count + i] = t->media.text[i];
        EmsFree(queue->text);
        queue->text = text;
      }
      EmsFree(t->media.text);
      t->media.text = nullptr;
      t->media.lineEnd = 0;
      count += n;
      queue->textLength = uint16_t(count);
    } else if (TagAccessor_IsVisualTag(t) && t->media.colocatedSound) {
      TInfo* sound = TInfo_Create();
      if (!sound) return kEngineOutOfMemory;
      sound->media = *t->media.colocatedSound;
      sound->media.colocatedSound = nullptr;
      sound->baseType = t->media.soundShared == 1 ? kEmsBasePredefSound : kEmsBaseUserSound;
      sound->control = t->soundControl;
      sound->position = t->position;
      TagManager_InsertTagIntoList(queue, t, sound);
      t = sound;
    }
  }
  TInfo* prevRun = nullptr;
  for (TInfo* t = queue->first; t;) {
    TInfo* next = t->next;
    if (IsRun(t)) {
      if (t->media.format == kEmsFormatDefault || t->media.length == 0) {
        TagManager_RemoveTagFromList(t, &queue->first, 1);
        prevRun = nullptr;
      } else if (prevRun && prevRun->media.format == t->media.format && End(prevRun) == t->position) {
        prevRun->media.length = uint16_t(prevRun->media.length + t->media.length);
        TagManager_RemoveTagFromList(t, &queue->first, 1);
      } else {
        prevRun = t;
      }
    }
    t = next;
  }
  queue->runForm = 0;
  return 0;
}
