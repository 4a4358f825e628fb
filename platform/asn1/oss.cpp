// The run-time's operations on top of the table-driven codec.
#include "platform/asn1/oss.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

using namespace plat::asn1;

namespace {

constexpr uint32_t kWorldMagic = 0x41534E31;  // "ASN1"
constexpr size_t kDecodeCap = 16u << 20;      // heap a single decode may take

// A decoded value's arena and, after it, the arena's first block: one
// allocation for a typical value.
struct ValueArena {
  Arena arena;
  explicit ValueArena(size_t first) : arena(kDecodeCap, this + 1, first) {}

  static ValueArena* Create(size_t first) {
    void* mem = std::malloc(sizeof(ValueArena) + first);
    return mem ? new (mem) ValueArena(first) : nullptr;
  }
  static void Destroy(ValueArena* a) {
    a->~ValueArena();
    std::free(a);
  }
};
static_assert(sizeof(ValueArena) % 8 == 0);

// Room for the value and what its encoding of `octets` may own.
size_t FirstBlock(const Type& type, size_t octets) {
  size_t need = (size_t{type.size} + 7) / 8 * 8 + 4 * octets + 256;
  return std::min(need, kDecodeCap);
}

struct WorldState {
  std::unordered_map<void*, ValueArena*> values;
  std::unordered_set<void*> buffers;
  ~WorldState() {
    for (auto& v : values) ValueArena::Destroy(v.second);
  }
};

WorldState* State(Asn1World* world) {
  if (!world || world->magic != kWorldMagic || !world->state) return nullptr;
  return static_cast<WorldState*>(world->state);
}

const Type* PduType(Asn1World* world, int pdu) {
  const ControlTable* t = world->table;
  if (!t || pdu < 0 || static_cast<uint32_t>(pdu) >= t->pduCount) return nullptr;
  return t->pdus[pdu];
}

void Trace(Asn1World* world, uint32_t flags, const char* op, int pdu, const Type& type, long octets,
           int status) {
  if (!(flags & kAsn1TracePdu) || !world->print) return;
  // Names and sizes only: the values may hold keys.
  world->print(world->printStream, "%s: PDU %d %s, %ld octets, status %d\n", op, pdu,
               type.name ? type.name : "?", octets, status);
}

}  // namespace

int ossinit(Asn1World* world, const ControlTable* table) {
  if (!world || !table) return kBadArgument;
  std::memset(world, 0, sizeof *world);
  WorldState* state = new (std::nothrow) WorldState;
  if (!state) return kNoMemory;
  world->table = table;
  world->state = state;
  world->magic = kWorldMagic;
  return kOk;
}

int ossterm(Asn1World* world) {
  WorldState* state = State(world);
  if (!state) return kNotInitialised;
  for (void* b : state->buffers) std::free(b);
  delete state;
  std::memset(world, 0, sizeof *world);
  return kOk;
}

int ossSetEncodingFlags(Asn1World* world, unsigned long flags) {
  if (!State(world)) return kNotInitialised;
  world->encodingFlags = static_cast<uint32_t>(flags);
  return kOk;
}

int ossSetDecodingFlags(Asn1World* world, unsigned long flags) {
  if (!State(world)) return kNotInitialised;
  world->decodingFlags = static_cast<uint32_t>(flags);
  return kOk;
}

int ossSetDecodingLength(Asn1World* world, long length) {
  if (!State(world)) return kNotInitialised;
  if (length < 0) return kBadArgument;
  world->decodingLength = length;
  return kOk;
}

int ossEncode(Asn1World* world, int pdu, const void* input, Asn1Buffer* output) {
  WorldState* state = State(world);
  if (!state) return kNotInitialised;
  if (!input || !output) return kBadArgument;
  const Type* type = PduType(world, pdu);
  if (!type) return kBadPdu;
  std::vector<uint8_t> bytes;
  int rc = Encode(*type, input, &bytes);
  if (rc == kOk) {
    if (output->value) {
      if (output->length < 0 || bytes.size() > static_cast<size_t>(output->length)) {
        rc = kBufferTooSmall;
      } else {
        std::memcpy(output->value, bytes.data(), bytes.size());
        output->length = static_cast<long>(bytes.size());
      }
    } else {
      void* buf = std::malloc(bytes.size());
      if (!buf) {
        rc = kNoMemory;
      } else {
        std::memcpy(buf, bytes.data(), bytes.size());
        state->buffers.insert(buf);
        output->value = static_cast<unsigned char*>(buf);
        output->length = static_cast<long>(bytes.size());
      }
    }
  }
  Trace(world, world->encodingFlags, "ossEncode", pdu, *type, rc == kOk ? output->length : 0, rc);
  return rc;
}

int ossDecode(Asn1World* world, int pdu, Asn1Buffer* input, void** output) {
  WorldState* state = State(world);
  if (!state) return kNotInitialised;
  if (!input || !output || (!input->value && input->length) || input->length < 0)
    return kBadArgument;
  const Type* type = PduType(world, pdu);
  if (!type) return kBadPdu;
  long area = world->decodingLength;
  world->decodingLength = 0;  // it applies to this decode only
  size_t consumed = 0;
  int rc;
  if (*output) {
    Arena arena(*output, static_cast<size_t>(area));
    void* top = arena.Alloc(type->size);
    if (top != *output) {
      rc = kBufferTooSmall;
    } else {
      rc = Decode(*type, input->value, static_cast<size_t>(input->length), top, &arena, &consumed);
      if (rc == kNoMemory) rc = kBufferTooSmall;
    }
  } else {
    ValueArena* arena = ValueArena::Create(FirstBlock(*type, static_cast<size_t>(input->length)));
    void* top = arena ? arena->arena.Alloc(type->size) : nullptr;
    if (!top) {
      rc = kNoMemory;
    } else {
      rc = Decode(*type, input->value, static_cast<size_t>(input->length), top, &arena->arena,
                  &consumed);
      if (rc == kOk) {
        try {
          state->values.emplace(top, arena);
          *output = top;
          arena = nullptr;
        } catch (const std::bad_alloc&) {
          rc = kNoMemory;
        }
      }
    }
    if (arena) ValueArena::Destroy(arena);
  }
  if (rc == kOk) input->length -= static_cast<long>(consumed);
  Trace(world, world->decodingFlags, "ossDecode", pdu, *type, static_cast<long>(consumed), rc);
  return rc;
}

int ossFreePDU(Asn1World* world, int pdu, void* value) {
  WorldState* state = State(world);
  if (!state) return kNotInitialised;
  if (!PduType(world, pdu)) return kBadPdu;
  auto it = state->values.find(value);
  if (it == state->values.end()) return kBadArgument;
  ValueArena::Destroy(it->second);
  state->values.erase(it);
  return kOk;
}

int ossFreeBuf(Asn1World* world, void* buffer) {
  WorldState* state = State(world);
  if (!state) return kNotInitialised;
  auto it = state->buffers.find(buffer);
  if (it == state->buffers.end()) return kBadArgument;
  std::free(buffer);
  state->buffers.erase(it);
  return kOk;
}
