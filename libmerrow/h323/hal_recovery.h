// The signalling recovery's entries that the signalling channel and the
// main task reach. This form starts no recovery of a call: a failed
// channel makes the RAS layer start discovery again, a close by the server
// hands over to the RAS layer, and the end of a call finds no recovery to
// finish.
#pragma once

extern "C" {

// The channel failed: type 1 or 2 transport failures, other types Q.931
// processing errors, with the error number.
void mHAL_h323_CSChannelFailed(int type, int code);
// The server closed the channel.
void mHAL_h323_CSChannelClosedByServer(void);
// The handset went on hook. 0.
int mHAL_h323_EndCall(void);

}  // extern "C"
