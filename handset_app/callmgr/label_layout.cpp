// The two layout tables of the call screen's pages: where each button's
// label stands at full and half width.
#include "handset_app/callmgr/label_layout.h"

#include "handset_app/callmgr/callmgr_state.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Visiting order: page by page, the left column's six rows, then the right's.
template <typename F>
bool Visit(int rows, F f) {
  for (int page = 0; page * kLayoutPageRows < rows; ++page)
    for (int col = 0; col < 2; ++col)
      for (int k = 0; k < kLayoutPageRows; ++k) {
        const int row = page * kLayoutPageRows + k;
        if (row < rows && f(row, col)) return true;
      }
  return false;
}

void Remove(int table, int rows, int index) {
  for (int row = 0; row < rows; ++row)
    for (int& v : gv_CallMgr.layout[table][row])
      if (v == index) v = -1;
}

void Position(int row, int col, int* page, int* slot) {
  *page = row / kLayoutPageRows;
  *slot = col * kLayoutPageRows + row % kLayoutPageRows;
}

}  // namespace

void CallMgr_PlaceLabel(int index, bool ca, bool restore, int page[2], int slot[2]) {
  auto takes = [&](int v) { return v == -1 || (!restore && v >= index); };
  int (*full)[2] = gv_CallMgr.layout[0];
  int (*half)[2] = gv_CallMgr.layout[1];
  int at = -1, atCol = 0;
  if (ca) {
    for (int row = 0; row < kLayoutRows && at < 0; ++row)
      if (takes(full[row][0])) at = row;
  } else {
    Visit(kLayoutRows, [&](int row, int col) {
      if (!takes(full[row][col])) return false;
      at = row, atCol = col;
      return true;
    });
  }
  if (at >= 0) {
    if (!ca && full[at][0] >= 0 && full[at][0] == full[at][1] && pCaFb[full[at][0]].flags & kCaFbFlagCa)
      full[at][1] = -1;
    Remove(0, kLayoutRows, index);
    full[at][atCol] = index;
    if (ca) full[at][1] = index;
    Position(at, atCol, &page[0], &slot[0]);
  }
  at = -1, atCol = 0;
  Visit(kLayoutHalfRows, [&](int row, int col) {
    if (!takes(half[row][col])) return false;
    at = row, atCol = col;
    return true;
  });
  if (at >= 0) {
    Remove(1, kLayoutHalfRows, index);
    half[at][atCol] = index;
    Position(at, atCol, &page[1], &slot[1]);
  }
}

namespace {

int Pages(int table, int rows) {
  int last = -1;
  for (int row = 0; row < rows; ++row)
    if (gv_CallMgr.layout[table][row][0] >= 0) last = row;
  return last < 0 ? 1 : last / kLayoutPageRows + 1;
}

}  // namespace

void CallMgr_CountPages() {
  gv_CallMgr.pageCount[0] = Pages(0, kLayoutRows);
  gv_CallMgr.pageCount[1] = Pages(1, kLayoutHalfRows);
}

void CallMgr_ResetLayout() {
  Guard g(CallMgr_Lock());
  for (auto& table : gv_CallMgr.layout)
    for (auto& row : table) row[0] = row[1] = -1;
  gv_CallMgr.pageCount[0] = gv_CallMgr.pageCount[1] = 1;
}

void CallMgr_RestoreLabel(int index) {
  Guard g(CallMgr_Lock());
  if (index < 0 || index >= kCaFbCallAppearances) return;
  CaFb& r = pCaFb[index];
  gv_CallMgr.callAppearance[index] = (r.flags & kCaFbFlagCa) != 0;
  if (index >= kCaFbOwnButtons) {
    r.slot[0] = r.slot[1] = index % kLayoutPageRows + (index >= 36 ? kLayoutPageRows : 0);
    return;
  }
  CallMgr_PlaceLabel(index, (r.flags & kCaFbFlagCa) != 0, true, r.page, r.slot);
  CallMgr_CountPages();
}
