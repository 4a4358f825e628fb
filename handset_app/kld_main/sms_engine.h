// The messaging engine started by the MMI SMS module's init.
#pragma once

// Installs the engine's start into the SMS module, and the MMS
// transaction and session counts into the wap module (the MMI's start).
void sms_BindEngine();
// Gives the MMS controller the SMS supervisor's readers of a push's
// headers (process 42's start, before the engine starts).
void mms_BindPushReaders();
