#include "handset_app/browser/layout/layout_install.h"

#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/object.h"
#include "handset_app/browser/layout/regions.h"
#include "handset_app/browser/layout/replaced_box.h"
#include "handset_app/browser/layout/style_collection.h"
#include "handset_app/browser/layout/symbol_page.h"

void LayoutInstall() {
  LayoutNeighbours n = layout_Neighbours();
  DispListFillNeighbours(&n);
  LayoutFillNeighbours(&n);
  ObjectFillNeighbours(&n);
  ElementBoxesFillNeighbours(&n);
  RegionsFillNeighbours(&n);
  AccessKeysFillNeighbours(&n);
  SymbolPageFillNeighbours(&n);
  StyleCollectionFillNeighbours(&n);
  ReplacedBoxFillNeighbours(&n);
  layout_InstallNeighbours(n);
  ImageCtxCallsInstall();
  StyleCollectionInstall();
}
