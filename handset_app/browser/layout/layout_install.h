// The page layout's place in the kit: its entries among the drawables'
// neighbours and the window manager's layout operations.
#pragma once

// Installs what the layout answers among the drawables' neighbours (the
// display list's, the page driver's, the objects' and the image contexts'
// entries); WAP control calls it before the kit starts.
void LayoutInstall();
