#include "libtessan/tessan_version.h"

const char* tessan_Version() { return "tessan 0.1"; }
