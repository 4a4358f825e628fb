// The names of the WAP screen scripts that the look engine starts itself.
#pragma once

// The script the context manager starts when a stored browser screen
// comes back.
constexpr const char* kWapReactivateBrowserScript = "mcc_wap_reactivate_browser";
