// The call manager's log layer.
#pragma once

// One line to the system log under the ident "Voip".
void mLOG_Syslog(int level, const char* text);
