// The settings block store: the RAM image shared by the whole program and
// its library calls. Blocks are named by a 16-bit BlockName 0xSSBB
// (section, block; block 0 is the whole section, header included). Reads
// return a pointer into the RAM image; saves copy into it at once and queue
// the write to the flash writer FMM (fmm/fmm.h), which owns the section files
// under /data/eep. Refusals are defences and return null.
#pragma once

#include <cstdint>
#include <mutex>

using BlockName = uint16_t;

extern "C" {

// Pointer to the block's first byte in the RAM image (block 0: the
// section header). Read in place, for exactly the block's size.
uint8_t* hfd2_30ReadBlockNameInRamImage(BlockName id);
// Copies the block's size in bytes from `data` into the RAM image and
// queues the write. The three Wi-Fi profile blocks (0x2402..0x2404) are
// stamped: the stamps go into `data` and the file, not the RAM image.
uint8_t* hfd2_31SaveBlockNameInRamImage(BlockName id, uint8_t* data);
// The same save without stamps, returning once the flash writer has
// written and synced the section file. Any number of tasks may wait at
// the same time; each is released by the save pass that wrote its block.
// Null when the request was refused or not served, the write failed, or
// no answer came within 10 s of board time (the RAM image keeps the new
// bytes). Before the writer's start and after its switch-off the RAM image
// alone is saved and the block returned at once.
uint8_t* hfd_SaveBlockAndWait(BlockName id, const uint8_t* data);
// Saves `count` bytes at `offset` of the block, the rest as it stands, as
// hfd_SaveBlockAndWait does. The part is written under the image lock, so
// another task's rewrite of the block loses none of it. Null also when the
// part does not lie within the block.
uint8_t* hfd_SaveBlockPartAndWait(BlockName id, uint16_t offset, const uint8_t* bytes, uint16_t count);
// CRC-32 with the reflected 0xEDB88320 table, initial value 0 and no final
// inversion ("abc" gives 0xCA6598D0).
uint32_t hfd_Crc32(const uint8_t* bytes, uint32_t count);
// Seals a Wi-Fi profile block as a save does: each part gets its check
// word, a fresh change stamp (one for the three parts) and the CRC over its
// bytes from the stamp on.
void hfd_SealProfileBlock(uint8_t* block);

// Console commands: the table of sections, and the dump of sections
// `start` to `end` (both included, end capped at 36) to /home/eep.tbl and
// standard output; blocks that hold a password or a key show their length
// only.
void hfd_PrintSectionTable(void);
void hfd_DumpSections(int start, int end);

}  // extern "C"

// Held by a task that reads a block to rewrite it, from its read to its
// save, so two tasks rewriting one block lose none of each other's bytes;
// the saves copy into the image under it.
std::recursive_mutex& hfd_ImageLock();

// Adds the console commands dbh and db_dump.
void hfd_AddConsoleCommands();

// The program's first load of the RAM image by the flash writer. Threads
// outside the kernel's tasks (the call manager's) may ask for settings
// before it is done: once the start has said the load is coming, they wait
// for it, at most `timeout_ms`. Without a load to come they go on at once.
void hfd_ExpectRamImageLoad();
void hfd_RamImageLoaded();
// True when the RAM image is loaded or no load is coming.
bool hfd_WaitRamImageLoaded(int timeout_ms);
