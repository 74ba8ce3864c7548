#pragma once

// The host state of one instance ("clap.state"): a 4-byte length in host byte
// order, then the binary value-tree form of the real values of every persistent
// parameter. Loads refuse lengths above kMaxStateBytes and apply nothing until
// the whole tree has been read. The plug-in instance supplies its engine, its
// log and what follows a restore (editor broadcast, host rescan).
// [main-thread] throughout.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "clap/stream.h"

class RodezEruvi;

// Largest tree a load accepts, in bytes (exactly this much is accepted).
inline constexpr uint32_t kMaxStateBytes = 0x1000000;
// Bytes asked of the host per read at most; the buffer grows by one chunk per chunk.
inline constexpr size_t kStateReadChunk = 65536;

// Severities of the host's log, as CLAP numbers them.
inline constexpr int kStateLogDebug = 0;
inline constexpr int kStateLogWarning = 2;
inline constexpr int kStateLogError = 3;

// Receives one diagnostic (severity, text); may be empty.
using StateLogFunction = std::function<void(int severity, const char* text)>;

// Writes all bytes, calling write with the remaining bytes until done; false as
// soon as one call returns 0 or less. A count of 0 is true.
bool stateWriteAll(const clap_ostream* stream, const uint8_t* bytes, size_t count);

// Empties the vector and reads count bytes in chunks of at most kStateReadChunk,
// growing the vector by one chunk before it is read; false as soon as one read
// returns 0 or less. A count of 0 is true. May throw std::bad_alloc.
bool stateReadChunked(const clap_istream* stream, std::vector<uint8_t>& bytes, size_t count);

// Saves the engine's persistent values. False (with an error logged) when the
// engine or stream is missing or a write fails; logs the byte count at debug
// severity on success.
bool saveEngineState(RodezEruvi* engine, const clap_ostream* stream, const StateLogFunction& log);

// Reads a state and, when it is whole and readable, applies its persistent
// values, runs the engine's restore step and then afterRestore (which may be
// empty). Any failure (missing parts, no length, a length above kMaxStateBytes,
// a short stream, no memory, a non-empty tree that does not read) leaves
// values, voices and undo history as they were and returns false. A length of 0
// is an empty state: nothing is set, the restore still runs, true.
bool loadEngineState(RodezEruvi* engine, const clap_istream* stream, const StateLogFunction& log,
                     const std::function<void()>& afterRestore);
