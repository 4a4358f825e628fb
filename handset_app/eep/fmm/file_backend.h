// The section files: one file per section under /data/eep (mode 0600, the
// folder 0700), reached beneath the root folder and never through a link.
// A file is read through a read-only private mapping and replaced whole
// (temporary file, sync, rename, sync of the folder; a save pass and the
// start sync the folder once after all their renames).
#pragma once

#include "handset_app/eep/fmm/section_backend.h"

namespace eep {

const SectionBackend& FileSectionBackend();

}  // namespace eep
