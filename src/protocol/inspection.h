// The debug and inspection commands both protocols answer alike: the perft
// family, bench, printBoard, eval, printHashKey and printFEN.
#pragma once

class ProtocolSession;

// How a protocol reads the word of "perft", "perftd" and "divide": UCI takes
// any word that begins with it, xboard only the word itself. The depth
// follows the first blank.
enum class ToolWord { Prefix, Exact };

// Answers the line when it is one of these commands and returns true; false
// for any other line. The perft family and bench wait for no running search:
// they are ignored during one.
bool answerInspectionCommand(ProtocolSession& session, const char* line, ToolWord toolWord);

// The board, its FEN record and its key (UCI "d").
void printPositionReport(const ProtocolSession& session);

// Every legal move with the leaf count of the perft below it, then the total
// (UCI "go perft N"): "e2e4: 20" lines, a blank line, "Nodes searched: N".
// A depth outside 1..MAX_PERFT_DEPTH is refused with a message.
void printRootPerft(const ProtocolSession& session, int depth);
