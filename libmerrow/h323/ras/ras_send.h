// The RAS requests and answers the adaptation API starts: each asks the RAS
// side for its message and handles a refusal to send it.
#pragma once

// The registration failure code of an RRQ that could not be sent.
inline constexpr int kRegistrationFailedSend = 23;

extern "C" {

void mHAL_api_SendGRQ(void);
void mHAL_api_SendRRQ(void);
void mHAL_api_SendKARRQ(void);
void mHAL_api_SendURQ(void);
void mHAL_api_SendNSM(void);
void mHAL_api_SendUCF(void);

}  // extern "C"
