// Process-wide shell state, the engine object and the input loop.
#pragma once

#include "search/state.h"

enum ProtocolMode { Undecided = 0, Uci = 1, Xboard = 2 };

const int LINE_BUFFER_SIZE = 4096;

extern char* lineBuffer;  // allocated for the interactive mode only
extern int protocolMode;
extern int quitRequested;
extern char platformName[8];
extern char bookFileName[256];
extern int ownBook;
extern int ponderEnabled;
extern int ponderRequested;
extern int infiniteSearch;
extern int newGamePending;
extern int showThinking;

class ProtocolSearch;
extern ProtocolSearch engine;

// Resets the game: start position, limits, hash and ordering tables.
void newGame(Search& s);

// A new game from the front end: at once, or, during a search, after the
// search has been aborted (the reset then runs when it ends). True when the
// reset ran now.
bool requestNewGame(Search& s);

// Quit reset: pondering off and a running search aborted.
void quitReset(Search& s);

// Hands one input line (newline already cut) to the active protocol, as the
// input loop and the in-search poll both do. Sets quitRequested as needed.
void dispatchLine(Search& s, char* line);

// Reads one line into lineBuffer and cuts it at the newline. Returns false at
// end of input or on a read error.
bool readInputLine();

// A line longer than lineBuffer is read in pieces. Set by readInputLine:
// the piece just read does not end its line (lineGoesOn), and it goes on
// with the line of the piece before it (lineContinued).
extern int lineGoesOn;
extern int lineContinued;

// The interactive mode: banner, input loop, shutdown. Returns the exit status.
int runInteractive();

// Reads "Hash" from the configuration (32 when absent), then initTables and
// newGame; the common preparation of the command-line tools.
void prepareTool(Search& s);
