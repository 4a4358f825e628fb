#include "libdurvel/durvel_version.h"

const char* durvel_Version() { return "durvel 0.1"; }
