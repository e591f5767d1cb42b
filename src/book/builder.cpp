// Book building: replays the opening lines of a PGN collection on the board,
// merges their moves into the in-memory book and writes the book file.
#include "book/builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movetext.h"
#include "book/book.h"
#include "book/pgn.h"
#include "core/console.h"

namespace {

inline bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
inline bool isRankDigit(char c) { return c >= '1' && c <= '8'; }

int pieceOfLetter(char c) {
    switch (c) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return NO_PIECE;
    }
}

bool fitsSan(Move m, const SanMove& san, int side) {
    if (san.castle != 0) {
        if (side == WHITE) return m == (san.castle == 1 ? WHITE_SHORT_CASTLE : WHITE_LONG_CASTLE);
        return m == (san.castle == 1 ? BLACK_SHORT_CASTLE : BLACK_LONG_CASTLE);
    }
    return movePiece(m) == san.piece && moveTo(m) == san.to && movePromotion(m) == san.promotion &&
           (san.fromFile < 0 || fileOf(moveFrom(m)) == san.fromFile) &&
           (san.fromRank < 0 || rankOf(moveFrom(m)) == san.fromRank);
}

void resetBoard(Position& pos) {
    setStartPosition(pos);
    pos.undoCount = 0;
    pos.historyCount = 0;
}

inline int generateAll(const Position& pos, MoveEntry* list) { return generateMoves(pos, list, sideInCheck(pos)); }

// Replays every line shared by enough games from the start position. The first
// weight given for a position and move stays, so the table order decides the
// weights; a line whose text cannot be played ends at that move.
void replayLines(OpeningBook& book, Position& pos, const BookLineTable& table, int minCount) {
    MoveEntry list[MAX_MOVES];
    for (size_t i = 0; i < table.count; i++) {
        const BookLine& line = table.lines[i];
        if (int64_t(line.gameCount) < int64_t(minCount)) continue;
        uint8_t whitePercent = uint8_t(line.whiteWins * 100u / line.gameCount);
        uint8_t blackPercent = uint8_t(line.blackWins * 100u / line.gameCount);
        resetBoard(pos);
        int count = generateAll(pos, list);
        for (uint32_t t = 0; t < line.moveCount; t++) {
            uint64_t key = pos.key;
            Move m = playSanMove(pos, list, count, line.moveText[t]);
            if (m == MOVE_NONE) break;
            book.add(key, m, line.gameCount, whitePercent, blackPercent);
            count = generateAll(pos, list);
        }
    }
}

}  // namespace

bool parseSanMove(const char* text, SanMove& out) {
    out = SanMove{0, NO_PIECE, 0, -1, -1, 0};
    if (text[0] == 'O') {
        if (strcmp(text, "O-O") == 0) {
            out.castle = 1;
        } else if (strcmp(text, "O-O-O") == 0) {
            out.castle = 2;
        } else {
            return false;  // also "O-O+": castling is recognised only exactly
        }
        out.piece = KING;
        return true;
    }

    size_t i = 0;
    if (isFileLetter(text[0])) {
        out.piece = PAWN;  // the file letter also starts the rest
    } else {
        out.piece = pieceOfLetter(text[0]);
        if (out.piece == NO_PIECE) return false;
        i = 1;
    }
    if (isRankDigit(text[i])) {
        out.fromRank = text[i] - '1';
        i++;
    } else if (isFileLetter(text[i]) && (isFileLetter(text[i + 1]) || text[i + 1] == 'x')) {
        out.fromFile = text[i] - 'a';
        i++;
    }
    if (text[i] == 'x') i++;
    out.to = readSquare(text + i);
    if (out.to < 0) return false;
    i += 2;
    if (text[i] == '=') {
        int promotion = pieceOfLetter(text[i + 1]);
        if (promotion == NO_PIECE || promotion == KING) return false;
        out.promotion = promotion;
    }
    return true;
}

Move playSanMove(Position& pos, const MoveEntry* moves, int count, const char* text) {
    SanMove san;
    if (!parseSanMove(text, san)) return MOVE_NONE;
    for (int i = 0; i < count; i++) {
        Move m = moves[i].move;
        if (!fitsSan(m, san, pos.side)) continue;
        // SAN names a legal move: a pinned piece that fits the text is skipped.
        if (!leavesKingSafe(pos, m)) continue;
        makeMove(pos, m);
        return m;
    }
    return MOVE_NONE;
}

int buildBook(OpeningBook& book, const char* pgnPath, const char* bookPath, int depth, int minCount) {
    if (depth > BOOK_LINE_MAX_MOVES) {
        printLine("Book depth %d refused : at most %d half-moves", depth, BOOK_LINE_MAX_MOVES);
        return 0;
    }
    BookLineTable table;
    if (!readPgnLines(pgnPath, depth, table)) return 0;
    Position pos;
    replayLines(book, pos, table, minCount);

    FILE* file = fopen(bookPath, "wb");
    if (file != nullptr) {
        book.sort();
        book.write(file);
        fclose(file);
    }
    return 1;
}
