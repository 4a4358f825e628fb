#include "handset_app/browser/layout/layout_install.h"

#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/object.h"

void LayoutInstall() {
  LayoutNeighbours n = layout_Neighbours();
  DispListFillNeighbours(&n);
  LayoutFillNeighbours(&n);
  ObjectFillNeighbours(&n);
  layout_InstallNeighbours(n);
  ImageCtxCallsInstall();
}
