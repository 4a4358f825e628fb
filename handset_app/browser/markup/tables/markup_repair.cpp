#include "handset_app/browser/markup/tables/markup_repair.h"

#include <strings.h>

namespace {

bool Is(const char* name, const char* what) { return name != nullptr && strcasecmp(name, what) == 0; }

bool IsList(const char* name) { return Is(name, "ol") || Is(name, "ul") || Is(name, "dir") || Is(name, "menu"); }

// Takes a pending marker, answering whether it was set.
bool Take(bool& marker) {
  bool was = marker;
  marker = false;
  return was;
}

}  // namespace

void MarkupRepair::CloseToken(uint8_t token, MarkupRepairSink& sink) {
  sink.StagEnd();
  sink.EndByToken(token);
}

void MarkupRepair::CloseName(const char* name, MarkupRepairSink& sink) {
  sink.StagEnd();
  sink.EndByName(name);
}

void MarkupRepair::CloseTextareaOrTitle(MarkupRepairSink& sink) {
  if (Take(textarea_))
    CloseName("textarea", sink);
  else if (Take(title_))
    CloseName("title", sink);
}

void MarkupRepair::ClosePendingEmpties(MarkupRepairSink& sink) {
  if (Take(area_)) CloseName("area", sink);
  if (Take(base_)) CloseName("base", sink);
  if (Take(br_)) CloseToken(kMarkupTokenBr, sink);
  if (Take(hr_)) CloseName("hr", sink);
  if (Take(bgsound_)) CloseName("bgsound", sink);
  if (Take(img_)) CloseToken(kMarkupTokenImg, sink);
  if (Take(input_)) CloseToken(kMarkupTokenInput, sink);
  // Inside an RSS item or channel, `link` has content.
  if (link_ && !item_) {
    link_ = false;
    CloseToken(kMarkupTokenLink, sink);
  }
  if (Take(meta_)) CloseToken(kMarkupTokenMeta, sink);
  if (Take(param_)) CloseName("param", sink);
}

void MarkupRepair::StartToken(uint8_t c, uint16_t position, MarkupRepairSink& sink) {
  CloseTextareaOrTitle(sink);
  ClosePendingEmpties(sink);
  if (li_) {
    if (c == kMarkupTokenLi) {
      li_ = false;
      CloseToken(kMarkupTokenLi, sink);
    }
  } else if (th_ && c == kMarkupTokenTd) {
    th_ = false;
    CloseName("th", sink);
  }
  if (c == kMarkupTokenLi && listCount() == 0) {
    // A stray list item gets a list around it; the start counts the list.
    sink.StartByName("ul");
    sink.StagEnd();
  }
  if (a_ && c == kMarkupTokenA) {
    a_ = false;
    CloseToken(kMarkupTokenA, sink);
  }
  if (tr_ && c == kMarkupTokenTr) {
    tr_ = false;
    sink.EndByToken(kMarkupTokenTr);
  }
  if (td_ && c == kMarkupTokenTd) {
    td_ = false;
    CloseToken(kMarkupTokenTd, sink);
  }
  if (option_ && c == kMarkupTokenOption) {
    option_ = false;
    CloseToken(kMarkupTokenOption, sink);
  }
  switch (c) {
    case kMarkupTokenA: a_ = true; break;
    case kMarkupTokenLi: li_ = true; break;
    case kMarkupTokenTd: td_ = true; tdPos_ = position; break;
    case kMarkupTokenTr: tr_ = true; break;
    case kMarkupTokenTable: th_ = tr_ = td_ = false; break;
    case kMarkupTokenP: p_ = true; pPos_ = position; break;
    case kMarkupTokenOption: option_ = true; break;
    case kMarkupTokenBr: br_ = true; break;
    case kMarkupTokenImg: img_ = true; break;
    case kMarkupTokenInput: input_ = true; break;
    case kMarkupTokenMeta: meta_ = true; break;
    case kMarkupTokenLink: link_ = true; break;
    default: break;
  }
}

void MarkupRepair::StartName(const char* n, MarkupRepairSink& sink) {
  CloseTextareaOrTitle(sink);
  ClosePendingEmpties(sink);
  if (li_ && Is(n, "li")) {
    li_ = false;
    CloseToken(kMarkupTokenLi, sink);
  }
  if ((dd_ || dt_) && (Is(n, "dd") || Is(n, "dt") || Is(n, "dl"))) {
    bool wasDd = dd_;
    dd_ = dt_ = false;
    CloseName(wasDd ? "dd" : "dt", sink);
  }
  if (th_ && Is(n, "th")) {
    th_ = false;
    CloseName("th", sink);
  }
  if (td_ && (Is(n, "th") || Is(n, "caption"))) {
    td_ = false;
    CloseToken(kMarkupTokenTd, sink);
  }
  if (Is(n, "th")) th_ = true;
  else if (Is(n, "dd")) dd_ = true;
  else if (Is(n, "dt")) dt_ = true;
  else if (Is(n, "title")) title_ = true;
  else if (Is(n, "textarea")) textarea_ = true;
  else if (Is(n, "item") || Is(n, "channel")) item_ = true;
  else if (Is(n, "area")) area_ = true;
  else if (Is(n, "base")) base_ = true;
  else if (Is(n, "hr")) hr_ = true;
  else if (Is(n, "bgsound")) bgsound_ = true;
  else if (Is(n, "param")) param_ = true;
  else if (Is(n, "table")) th_ = tr_ = td_ = false;
  if (IsList(n)) {
    li_ = false;
    if (Is(n, "ol")) ++ol_;
    else if (Is(n, "ul")) ++ul_;
    else if (Is(n, "dir")) ++dir_;
    else ++menu_;
  }
}

void MarkupRepair::EndToken(uint8_t c, MarkupRepairSink& sink) {
  switch (c) {
    case kMarkupTokenA: a_ = false; break;
    case kMarkupTokenLi: li_ = false; break;
    case kMarkupTokenTd: td_ = false; break;
    case kMarkupTokenTr: tr_ = false; break;
    // The enclosing table's cell is current again.
    case kMarkupTokenTable: td_ = tr_ = true; break;
    case kMarkupTokenP: p_ = false; break;
    case kMarkupTokenOption: option_ = false; break;
    case kMarkupTokenBr: br_ = false; break;
    case kMarkupTokenImg: img_ = false; break;
    case kMarkupTokenInput: input_ = false; break;
    case kMarkupTokenMeta: meta_ = false; break;
    case kMarkupTokenLink: link_ = false; break;
    default: break;
  }
  CloseTextareaOrTitle(sink);
  ClosePendingEmpties(sink);
  if (!li_ && th_ && c == kMarkupTokenTd) {
    th_ = false;
    CloseName("th", sink);
  }
}

void MarkupRepair::EndName(const char* n, MarkupRepairSink& sink) {
  if (Is(n, "th")) th_ = false;
  else if (Is(n, "dd")) dd_ = false;
  else if (Is(n, "dt")) dt_ = false;
  else if (Is(n, "title")) title_ = false;
  else if (Is(n, "textarea")) textarea_ = false;
  else if (Is(n, "item") || Is(n, "channel")) item_ = false;
  else if (Is(n, "area")) area_ = false;
  else if (Is(n, "base")) base_ = false;
  else if (Is(n, "hr")) hr_ = false;
  else if (Is(n, "bgsound")) bgsound_ = false;
  else if (Is(n, "param")) param_ = false;
  if (IsList(n)) {
    li_ = false;
    int& count = Is(n, "ol") ? ol_ : Is(n, "ul") ? ul_ : Is(n, "dir") ? dir_ : menu_;
    if (count > 0) --count;
  }
  CloseTextareaOrTitle(sink);
  ClosePendingEmpties(sink);
  if (Is(n, "title") && ul_ > 0) CloseName("ul", sink);
}

void MarkupRepair::EmptyTagEnd() {
  br_ = img_ = input_ = meta_ = link_ = false;
  area_ = base_ = hr_ = bgsound_ = param_ = false;
  option_ = title_ = textarea_ = item_ = false;
}
