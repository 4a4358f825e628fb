// The messaging engine started by the MMI SMS module's init.
#pragma once

// Installs the engine's start into the SMS module (the MMI's start).
void sms_BindEngine();
