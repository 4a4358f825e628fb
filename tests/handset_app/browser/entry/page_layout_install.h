// The page layout's operations and neighbours installed as the handset's
// kit start installs them (apart from the kit's API names, which clash
// with the layout's key names).
#pragma once

void InstallPageLayout();
