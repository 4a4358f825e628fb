#include "libmerrow/h323/call/h245_call_control.h"

bool H245CallControl::initialize() { return true; }

void H245CallControl::Terminate() {}

void H245CallControl::setCryptoSession(ICryptoSession*) {}

void H245CallControl::endCallInProgress() {}
