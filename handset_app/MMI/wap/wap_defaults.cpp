#include "handset_app/MMI/wap/wap_defaults.h"
