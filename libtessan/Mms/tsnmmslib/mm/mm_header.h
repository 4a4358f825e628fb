// Header fields of stored messages by id: getters answer from memory; one
// update open in the whole engine at a time takes setters, which change the
// stored message at once, and its commit rewrites the index.
#pragma once

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// Frees a counted string's text only.
void FreeMSafeString(void* string);
// A counted string holding a copy of the text (none: length 0); 1 when out
// of memory, leaving it empty.
uint32_t CopyUCS2ToMsafeString(MSafeString* out, const uint16_t* text);
// A zero-ended copy of the counted string's text (none for length 0).
uint32_t CopyMsafeStringToUSC2(uint16_t** out, const MSafeString* in);

uint32_t MM_BeginUpdateHeader(int32_t id);
uint32_t MM_CommitUpdateHeaderAsync(EngineRequest* request, int32_t id);
uint32_t MM_CancelUpdateHeader(int32_t id);

uint32_t MM_UtilSetRead(int32_t id, uint8_t value);
uint32_t MM_UtilGetRead(int32_t id, uint8_t* value);
uint32_t MM_UtilSetFolder(int32_t id, uint32_t folder);
uint32_t MM_UtilGetFolder(int32_t id, uint32_t* folder);
uint32_t MM_UtilSetName(int32_t id, const uint16_t* name);
uint32_t MM_UtilGetName(int32_t id, MSafeString* name);
uint32_t MM_UtilSetMmsTransactionId(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsTransactionId(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsServerMessageId(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsServerMessageId(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsMessageClass(int32_t id, uint32_t value);
uint32_t MM_UtilGetMmsMessageClass(int32_t id, uint32_t* value);
uint32_t MM_UtilSetMmsVersion(int32_t id, uint16_t value);
uint32_t MM_UtilGetMmsVersion(int32_t id, uint16_t* value);
uint32_t MM_UtilSetMmsDeliverReportReq(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsDeliverReportReq(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsReadReportReq(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsReadReportReq(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsFrom(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsFrom(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsTo(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsTo(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsCc(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsCc(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsBcc(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsBcc(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsSubject(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsSubject(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsUrl(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsUrl(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsContentType(int32_t id, MSafeString text);
uint32_t MM_UtilGetMmsContentType(int32_t id, MSafeString* text);
uint32_t MM_UtilSetMmsSetReadRemote(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsSetReadRemote(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsDelivered(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsDelivered(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsExpired(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsExpired(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsRetrived(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsRetrieved(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsSetRejected(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsSetRejected(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsSetDeferred(int32_t id, uint8_t value);
uint32_t MM_UtilGetMmsSetDeferred(int32_t id, uint8_t* value);
uint32_t MM_UtilGetMmsPendingAck(int32_t id, uint8_t* value);
uint32_t MM_UtilSetMmsMessageSize(int32_t id, uint32_t value);
uint32_t MM_UtilGetMmsMessageSize(int32_t id, uint32_t* value);
uint32_t MM_UtilSetMmsExpiryTime(int32_t id, uint32_t word0, uint32_t word1, uint32_t word2);
uint32_t MM_UtilSetMmsDownloadDate(int32_t id, const EngineDateTime* date);
uint32_t MM_UtilGetMmsDownloadDate(int32_t id, EngineDateTime* date);
uint32_t MM_UtilSetMmsPriority(int32_t id, uint32_t value);
uint32_t MM_UtilGetMmsPriority(int32_t id, uint16_t* value);
uint32_t MM_UtilSetMmsSentStatus(int32_t id, uint32_t value);
uint32_t MM_UtilGetMmsSentStatus(int32_t id, uint32_t* value);
uint32_t MM_UtilSetMmsDeliveryTime(int32_t id, MSafeString text);
uint32_t MM_UpdateNameForAllMessages();
