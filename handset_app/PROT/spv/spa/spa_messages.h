// Messages of the file access server SPA (the MAPI_SPA_ family): its error
// codes and the parameters of its requests and answers, from byte 12 of the
// kernel message (bytes 8 to 11 carry nothing). Kernel messages stay in
// memory, so integer fields are in native order and the address fields are
// widened to native pointers; a UCS-2 name keeps its counted big-endian
// byte form (the form ffsEncodeFileName takes). The static_asserts fix
// every offset and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_mapi_head.h"

constexpr RtkMessageId SpaCnf(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkCnf); }
constexpr RtkMessageId SpaErr(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkErr); }

// A UCS-2 name: 16-bit big-endian count, then up to 16 big-endian characters.
constexpr size_t kSpaNameChars = 16;
constexpr size_t kSpaNameSize = 2 + 2 * kSpaNameChars;
// An encoded name of 16 characters and its zero.
constexpr size_t kSpaPosixNameSize = 44;
// Data pieces of a create or modify request.
constexpr size_t kSpaMaxPieces = 4;
// Largest file read into a buffer SPA allocates.
constexpr uint32_t kSpaReadLimit = 7168;

// Kinds: the application directory or its "dt" subdirectory.
constexpr uint8_t kSpaKindDirectory = 0, kSpaKindDt = 1;

// The class byte of every SPA error answer.
constexpr uint8_t kSpaErrorClass = 180;

// SPA error codes.
enum SpaError : uint8_t {
  kSpaErrOther = 0,
  kSpaErrNameTooLong = 1,
  kSpaErrNoNameNoIndex = 2,
  kSpaErrNoSuchFile = 3,
  kSpaErrExists = 4,
  kSpaErrMea = 5,
  kSpaErrTooLarge = 6,
  kSpaErrFss107 = 7,
  kSpaErrFss105 = 8,
  kSpaErrKind = 10,
  kSpaErrFss110 = 11,
  kSpaErrNone = 255,  // the request is correct; no pending error
};

#pragma pack(push, 1)

using SpaHead = RtkMapiHead;

// One data piece: the client's bytes, which stay the client's.
struct SpaPiece {
  const uint8_t* address;
  uint32_t length;
  uint8_t pad[4];
};
static_assert(offsetof(SpaPiece, length) == 8 && sizeof(SpaPiece) == 16);

// Every generic error answer.
struct SpaErrAnswer {
  SpaHead h;
  uint8_t error_class;  // kSpaErrorClass
  uint8_t error;
  uint8_t pad[2];
};
static_assert(offsetof(SpaErrAnswer, error) == 13 && sizeof(SpaErrAnswer) == 16);

// MAPI_SPA_GET_STATUS_LIST_REQ and MAPI_SPA_GET_DIRECTORY_SIZE_REQ.
struct SpaDirectoryReq {
  SpaHead h;
  uint16_t application;
  uint8_t kind;
  uint8_t pad;
};
static_assert(offsetof(SpaDirectoryReq, kind) == 14 && sizeof(SpaDirectoryReq) == 16);

// MAPI_SPA_GET_STATUS_LIST_CNF.
struct SpaStatusListCnf {
  SpaHead h;
  uint16_t count;
  uint16_t zero;
};
static_assert(offsetof(SpaStatusListCnf, zero) == 14 && sizeof(SpaStatusListCnf) == 16);

// MAPI_SPA_CREATE_REQ.
struct SpaCreateReq {
  SpaHead h;
  SpaPiece pieces[kSpaMaxPieces];
  uint8_t name[kSpaNameSize];
  uint16_t application;
  uint8_t piece_count;  // 1 to 4
  uint8_t kind;
};
static_assert(offsetof(SpaCreateReq, pieces) == 12 && offsetof(SpaCreateReq, name) == 76);
static_assert(offsetof(SpaCreateReq, application) == 110 && offsetof(SpaCreateReq, piece_count) == 112);
static_assert(offsetof(SpaCreateReq, kind) == 113 && sizeof(SpaCreateReq) == 114);

// MAPI_SPA_MODIFY_REQ.
struct SpaModifyReq {
  SpaHead h;
  SpaPiece pieces[kSpaMaxPieces];
  uint8_t name[kSpaNameSize];
  uint16_t application;
  uint16_t index;
  uint8_t piece_count;
  uint8_t kind;
};
static_assert(offsetof(SpaModifyReq, name) == 76 && offsetof(SpaModifyReq, application) == 110);
static_assert(offsetof(SpaModifyReq, index) == 112 && offsetof(SpaModifyReq, piece_count) == 114);
static_assert(offsetof(SpaModifyReq, kind) == 115 && sizeof(SpaModifyReq) == 116);

// MAPI_SPA_CREATE_CNF and MAPI_SPA_MODIFY_CNF: the request's pieces.
struct SpaSaveCnf {
  SpaHead h;
  SpaPiece pieces[kSpaMaxPieces];
  uint8_t piece_count;
  uint8_t pad[3];
};
static_assert(offsetof(SpaSaveCnf, piece_count) == 76 && sizeof(SpaSaveCnf) == 80);

// MAPI_SPA_CREATE_ERR and MAPI_SPA_MODIFY_ERR.
struct SpaSaveErr {
  SpaHead h;
  SpaPiece pieces[kSpaMaxPieces];
  uint8_t piece_count;
  uint8_t error_class;
  uint8_t error;
  uint8_t pad;
};
static_assert(offsetof(SpaSaveErr, error_class) == 77 && offsetof(SpaSaveErr, error) == 78);
static_assert(sizeof(SpaSaveErr) == 80);

// MAPI_SPA_READ_REQ.
struct SpaReadReq {
  SpaHead h;
  uint8_t* buffer;  // null = SPA allocates a kernel block
  uint32_t size;
  uint8_t name[kSpaNameSize];
  uint16_t application;
  uint16_t index;
  uint8_t kind;
  uint8_t pad;
};
static_assert(offsetof(SpaReadReq, size) == 20 && offsetof(SpaReadReq, name) == 24);
static_assert(offsetof(SpaReadReq, application) == 58 && offsetof(SpaReadReq, index) == 60);
static_assert(offsetof(SpaReadReq, kind) == 62 && sizeof(SpaReadReq) == 64);

// MAPI_SPA_READ_CNF.
struct SpaReadCnf {
  SpaHead h;
  uint8_t* data;  // a block SPA allocated belongs to the client now
  uint32_t length;
};
static_assert(offsetof(SpaReadCnf, length) == 20 && sizeof(SpaReadCnf) == 24);

// MAPI_SPA_READ_ERR.
struct SpaReadErr {
  SpaHead h;
  uint8_t* buffer;
  uint32_t size;
  uint8_t error_class;
  uint8_t error;
  uint8_t pad[2];
};
static_assert(offsetof(SpaReadErr, error_class) == 24 && offsetof(SpaReadErr, error) == 25);
static_assert(sizeof(SpaReadErr) == 28);

// MAPI_SPA_RENAME_REQ.
struct SpaRenameReq {
  SpaHead h;
  uint8_t old_name[kSpaNameSize];
  uint8_t new_name[kSpaNameSize];
  uint16_t application;
  uint16_t index;
  uint8_t kind;
  uint8_t pad[3];
};
static_assert(offsetof(SpaRenameReq, new_name) == 46 && offsetof(SpaRenameReq, application) == 80);
static_assert(offsetof(SpaRenameReq, index) == 82 && offsetof(SpaRenameReq, kind) == 84);
static_assert(sizeof(SpaRenameReq) == 88);

// MAPI_SPA_DELETE_REQ and MAPI_SPA_GET_FILE_SIZE_REQ.
struct SpaFileReq {
  SpaHead h;
  uint8_t name[kSpaNameSize];
  uint16_t application;
  uint16_t index;
  uint8_t kind;
  uint8_t pad;
};
static_assert(offsetof(SpaFileReq, application) == 46 && offsetof(SpaFileReq, index) == 48);
static_assert(offsetof(SpaFileReq, kind) == 50 && sizeof(SpaFileReq) == 52);

// MAPI_SPA_RENAME_CNF, MAPI_SPA_DELETE_CNF and MAPI_SPA_GET_FREE_SIZE_REQ.
using SpaNoParams = SpaHead;

// MAPI_SPA_GET_FILE_SIZE_CNF and MAPI_SPA_GET_DIRECTORY_SIZE_CNF.
struct SpaSizeCnf {
  SpaHead h;
  uint32_t size;
};
static_assert(offsetof(SpaSizeCnf, size) == 12 && sizeof(SpaSizeCnf) == 16);

// MAPI_SPA_GET_FILENAME_REQ.
struct SpaFileNameReq {
  SpaHead h;
  uint16_t application;
  uint16_t index;
  uint8_t kind;
  uint8_t pad[3];
};
static_assert(offsetof(SpaFileNameReq, index) == 14 && offsetof(SpaFileNameReq, kind) == 16);
static_assert(sizeof(SpaFileNameReq) == 20);

// MAPI_SPA_GET_FILENAME_CNF.
struct SpaFileNameCnf {
  SpaHead h;
  uint8_t name[kSpaNameSize];
  uint8_t pad[2];
};
static_assert(offsetof(SpaFileNameCnf, name) == 12 && sizeof(SpaFileNameCnf) == 48);

// MAPI_SPA_GET_FREE_SIZE_CNF: MEA's three memory-status figures.
struct SpaFreeSizeCnf {
  SpaHead h;
  uint32_t figures[3];
};
static_assert(offsetof(SpaFreeSizeCnf, figures) == 12 && sizeof(SpaFreeSizeCnf) == 24);

// MAPI_SPA_GET_FILE_INDEX_REQ.
struct SpaFileIndexReq {
  SpaHead h;
  uint8_t name[kSpaNameSize];
  uint16_t application;
  uint8_t kind;
  uint8_t pad;
};
static_assert(offsetof(SpaFileIndexReq, application) == 46 && offsetof(SpaFileIndexReq, kind) == 48);
static_assert(sizeof(SpaFileIndexReq) == 50);

// MAPI_SPA_GET_FILE_INDEX_CNF.
struct SpaFileIndexCnf {
  SpaHead h;
  uint16_t index;
  uint8_t pad[2];
};
static_assert(offsetof(SpaFileIndexCnf, index) == 12 && sizeof(SpaFileIndexCnf) == 16);

#pragma pack(pop)
