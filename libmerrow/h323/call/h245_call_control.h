// The media negotiation of the signalling channel. This form offers no
// channel and holds no session yet: its operations do nothing.
#pragma once

class ICryptoSession;

class H245CallControl {
 public:
  // True.
  static bool initialize();
  static void Terminate();
  static void setCryptoSession(ICryptoSession* session);
  // Ends the media of a call in progress.
  static void endCallInProgress();
};
