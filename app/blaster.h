// Voice samples: finds and loads the voice driver, wraps its functions, and
// loads, allocates, saves and releases Creative Voice File buffers.
//
// A sample buffer is a whole VOC file in memory (26-byte header, then data
// blocks from offset 26). Every buffer made by ALLOC_SND or LOAD_SND is
// registered with the driver together with its length, so the driver never
// reads outside it; PLAY_SND of any other buffer plays nothing. Buffers are
// new[] blocks of char, as the archive's loaders make them.
#pragma once

#include <cstdint>
#include <string>

class zelLib;

// The loaded driver image, on a 16-byte boundary; null until LOAD_DRV.
extern uint8_t* VOICE_DRV;

// Driver operations: each calls the driver's one entry point and returns its
// result (0xFFFF when no driver is loaded).
uint16_t GET_VERS();
uint16_t SET_BASE_IO(uint16_t port);
uint16_t SET_INTERRUPT_NUM(uint16_t irq);
uint16_t INIT_DRV();                    // 0: driver and output ready
uint16_t SET_SPEAKER(uint16_t state);   // 0 off, otherwise on
uint16_t SET_STATUS(uint16_t* status);  // nonzero while a sample plays, 0 when it ends
uint16_t PLAY_SND(uint8_t* sample);     // plays from byte 26 of the buffer, in the background
uint16_t STOP_SND();
uint16_t UNINSTALL_DRV();  // also releases the driver image
uint16_t PAUSE_SND();
uint16_t CONT_SND();
uint16_t BRK_REPEAT(uint16_t mode);  // 0: after the loop's current pass; 1: at once

// 0 loaded, 1 no memory, 2 driver file not found (also for a "SOUND" value
// too long for the 128-byte path).
uint16_t LOAD_DRV();
// Why the last LOAD_DRV failed (its result `loadResult`) or, with 0, why
// INIT_DRV failed (`initResult`), for the reader: the file and the folder it
// was looked for in (the "SOUND" folder when that is set), and what to do.
std::string DRV_FAILURE(uint16_t loadResult, uint16_t initResult = 0);
// length + 26 bytes into `out`; 0, or 1 when no memory is left.
uint16_t ALLOC_SND(uint8_t*& out, uint32_t length);
// A whole VOC file into a new buffer: 0, 1 file cannot be opened, 2 no memory.
uint16_t LOAD_SND(const char* filename, uint8_t*& out);
// The same from an archive resource: 0, 1 no such resource, 2 no memory.
// `name` is folded to lower case in place.
uint16_t LOAD_SND(zelLib& lib, char* name, uint8_t*& out);
// Fills in the header and writes (length at 27) + 31 bytes: 0, 1 file cannot
// be created, 2 a write fails (or the buffer is not one of ours).
uint16_t SAVE_SND(const char* filename, uint8_t* sample);
// Releases a sample buffer (stopping it first if it plays). 0.
uint16_t UNLOAD_SND(uint8_t* sample);
