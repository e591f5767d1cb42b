// The debug and inspection commands both protocols answer alike: the perft
// family, bench, printBoard, eval, printHashKey and printFEN.
#pragma once

class SessionState;

// How a protocol reads the word of "perft", "perftd" and "divide": UCI takes
// any word that begins with it, xboard only the word itself. The depth
// follows the first blank.
enum class ToolWord { Prefix, Exact };

// Answers the line when it is one of these commands and returns true; false
// for any other line. Only while no search runs.
bool answerInspectionCommand(SessionState& session, const char* line, ToolWord toolWord);
// The commands of these that only print (printBoard, eval, printHashKey,
// printFEN), which are answered during a search too.
bool answerInspectionQuery(const SessionState& session, const char* line);

// The board, its FEN record and its key (UCI "d").
void printPositionReport(const SessionState& session);

// Every legal move with the leaf count of the perft below it, then the total
// (UCI "go perft N"): "e2e4: 20" lines, a blank line, "Nodes searched: N".
// A depth outside 1..MAX_PERFT_DEPTH is refused with a message.
void printRootPerft(const SessionState& session, int depth);
