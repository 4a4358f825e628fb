/*
 * Installs the page layout's operations, the layout itself and its view operations, in that order.
 */
#include "tests/handset_app/browser/entry/page_layout_install.h"

#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_view.h"

void InstallPageLayout() {
  LayoutOpsInstall();
  LayoutInstall();
  LayoutViewOpsInstall();
}
