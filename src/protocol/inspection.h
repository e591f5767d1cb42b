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
