// Shared set-up and checks of the fuzz targets: one engine in a scratch
// working directory, a protocol session per input reading its lines from a
// pipe on standard input, standard output captured in memory, searches
// bounded by a node cap, and the invariants every input must leave intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "engine/engine.h"
#include "protocol/session.h"
#include "search/state.h"

namespace fuzz {

// Once per process: scratch working directory, standard output into memory,
// standard input on a pipe the harness writes, the engine with a 1 MB hash.
void initEngine();

// Back to a fresh engine between inputs: a new session (protocol flags and
// counters, line reader) in the given mode, default engine settings, an
// empty book, a new game, nothing left unread on standard input.
void resetEngine(ProtocolMode mode);

// The engine every target drives, and the session of the current input.
Engine& engine();
ProtocolSession& session();

// The input split at line breaks (a final line without one counts too).
std::vector<std::string> splitLines(const uint8_t* data, size_t size);

// Writes the bytes to a file in the working directory; returns its name.
std::string writeScratchFile(const char* name, const uint8_t* data, size_t size);

// Output written since the last call (and forgets it).
std::string takeOutput();

// Every search stops after this many nodes, as if "stop" had arrived.
extern uint64_t searchNodeCap;

// VASKOR_FUZZ_ECHO=1 shows, on standard error, every line handed to the
// engine and everything it printed (for replaying one input).
bool echoing();

// Aborts (a finding) with the message when the condition fails.
void require(bool condition, const char* what);

// Board record, keys, game record and stacks agree with each other; with
// walkHistory every game move is also taken back on a copy, each step
// checked against the recorded keys.
void checkPosition(const Game& s, bool walkHistory = true);

// The legal moves of the position (made and unmade on a copy).
std::vector<Move> legalMoves(const Position& pos);

// The engine answered `moveText` in the position `before` (whose legal moves
// are `legal`): it must be one of them, and the engine's board must show it
// played and be consistent.
void requireMovePlayed(const Game& s, Position& before, const std::vector<Move>& legal,
                       const std::string& moveText);

// Sends the line to the engine's standard input and lets the session read
// and handle it as the input loop does (in pieces of at most 4095 bytes).
void dispatch(const std::string& line);

// Keeps a protocol line from asking for more than a fuzz run can give: hash
// sizes of 1 or 2 MB, perft depths of at most 2, book file names inside the
// working directory. Everything else passes unchanged.
std::string tameLine(const std::string& line);

// Runs the lines through the session as the input loop would: lines starting
// with "~" wait on standard input behind the line before them, where its
// search reads them. After each line no search may be left running and the
// position must be sound. Stops at "quit".
void runSession(const std::vector<std::string>& lines);

// Called by runSession after each line it hands to the protocol itself.
extern void (*afterLine)(const std::string& line);

}  // namespace fuzz
