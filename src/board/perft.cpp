#include "board/perft.h"

#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "search/state.h"
#include "core/console.h"

namespace {

const int MAX_PERFT_DEPTH = 127;

uint64_t perftNodes;
PerftDetails details;

// Own pieces standing alone between the king and an enemy slider.
Bitboard pinnedPieces(const Position& pos) {
    const int us = pos.side, them = pos.xside, king = pos.kingSquare[us];
    Bitboard snipers = (rookAttacks(king, 0) & (pos.pieces[them][ROOK] | pos.pieces[them][QUEEN])) |
                       (bishopAttacks(king, 0) & (pos.pieces[them][BISHOP] | pos.pieces[them][QUEEN]));
    Bitboard pinned = 0;
    while (snipers) {
        Bitboard between = Between[king][popLsb(snipers)] & pos.occupied;
        if (between && !(between & (between - 1))) pinned |= between & pos.colourPieces[us];
    }
    return pinned;
}

// The last ply: the same count as making each move and testing the own king,
// decided without making the moves that cannot expose the king. A pinned
// piece stays legal along its pin line; king steps are tested with the king
// lifted; en passant and every move out of check are made and tested.
uint64_t countLeafMoves(Position& pos, const MoveEntry* list, int n, bool inCheck) {
    uint64_t count = 0;
    if (inCheck) {
        for (int i = 0; i < n; i++) {
            makeMove(pos, list[i].move);
            count += !moverInCheck(pos);
            unmakeMove(pos, list[i].move);
        }
        return count;
    }
    const int king = pos.kingSquare[pos.side];
    const Bitboard pinned = pinnedPieces(pos);
    for (int i = 0; i < n; i++) {
        const Move m = list[i].move;
        const int from = moveFrom(m), to = moveTo(m);
        if (movePiece(m) == KING) {
            if (isCastle(m)) {
                count++;  // the generator tested every square the king crosses
                continue;
            }
            pos.occupied ^= SquareBit[king];
            count += !isAttacked(pos, to, pos.xside);
            pos.occupied ^= SquareBit[king];
        } else if (isEnPassant(m)) {
            makeMove(pos, m);
            count += !moverInCheck(pos);
            unmakeMove(pos, m);
        } else {
            count += !(pinned & SquareBit[from]) || LineKind[king][to] == LineKind[king][from];
        }
    }
    return count;
}

// Counts with the move list of index `depth`; a depth of 0 counts like 1.
void perftRecurse(Search& s, int depth) {
    Position& pos = s.pos;
    MoveEntry* list = s.moveLists[depth].entries;
    bool inCheck = sideInCheck(pos);
    int n = generateMoves(pos, list, inCheck);
    if (depth < 2) {
        perftNodes += countLeafMoves(pos, list, n, inCheck);
        return;
    }
    for (int i = 0; i < n; i++) {
        Move m = list[i].move;
        makeMove(pos, m);
        if (!moverInCheck(pos)) perftRecurse(s, depth - 1);
        unmakeMove(pos, m);
    }
}

void perftDetailedRecurse(Search& s, int depth) {
    Position& pos = s.pos;
    MoveEntry* list = s.moveLists[depth].entries;
    int n = generateMoves(pos, list, sideInCheck(pos));
    for (int i = 0; i < n; i++) {
        Move m = list[i].move;
        makeMove(pos, m);
        if (!moverInCheck(pos)) {
            if (depth == 1) {
                details.nodes++;
                if (moveCaptured(m)) details.captures++;
                if (isEnPassant(m)) details.enPassants++;
                if (movePromotion(m)) details.promotions++;
                if (sideInCheck(pos)) {
                    details.checks++;
                    MoveEntry* replies = s.moveLists[0].entries;
                    int r = generateEvasions(pos, replies);
                    bool escape = false;
                    for (int j = 0; j < r && !escape; j++) {
                        makeMove(pos, replies[j].move);
                        escape = !moverInCheck(pos);
                        unmakeMove(pos, replies[j].move);
                    }
                    if (!escape) details.mates++;
                }
            } else {
                perftDetailedRecurse(s, depth - 1);
            }
        }
        unmakeMove(pos, m);
    }
}

bool depthAllowed(int depth, int lowest) {
    if (depth >= lowest && depth <= MAX_PERFT_DEPTH) return true;
    printLine("Perft depth must be between %d and %d", lowest, MAX_PERFT_DEPTH);
    return false;
}

// Speed as an integer rate; an elapsed time of 0 counts as 16 ms.
int rate(uint64_t count, double elapsedUs, double scale) {
    if (elapsedUs <= 0) elapsedUs = 16000;
    return int(double(count) * scale / elapsedUs);
}

}  // namespace

uint64_t perftCount(Search& s, int depth) {
    perftNodes = 0;
    if (depth < 0 || depth > MAX_PERFT_DEPTH) return 0;
    perftRecurse(s, depth);
    return perftNodes;
}

PerftDetails perftDetailedCount(Search& s, int depth) {
    memset(&details, 0, sizeof(details));
    if (depth >= 1 && depth <= MAX_PERFT_DEPTH) perftDetailedRecurse(s, depth);
    return details;
}

int runPerftReport(Search& s, int depth) {
    if (!depthAllowed(depth, 0)) return 0;
    timeval start = currentTime();
    uint64_t nodes = perftCount(s, depth);
    double elapsed = elapsedMicroseconds(start);
    char clock[32];
    formatClock(clock, elapsed);
    printLine("Depth %d", depth);
    printLine("Nodes = %llu", (unsigned long long)nodes);
    printLine("Time = %s", clock);
    printLine("Speed = %d", rate(nodes, elapsed, 1000000.0));
    return 1;
}

int runPerftDetailedReport(Search& s, int depth) {
    if (!depthAllowed(depth, 1)) return 0;
    timeval start = currentTime();
    PerftDetails d = perftDetailedCount(s, depth);
    double elapsed = elapsedMicroseconds(start);
    char clock[32];
    formatClock(clock, elapsed);
    printLine("Depth %d", depth);
    printLine("Nodes = %llu", (unsigned long long)d.nodes);
    printLine("Nodes captures = %llu", (unsigned long long)d.captures);
    printLine("Nodes e.p = %llu", (unsigned long long)d.enPassants);
    printLine("Nodes check = %llu", (unsigned long long)d.checks);
    printLine("Nodes mate = %llu", (unsigned long long)d.mates);
    printLine("Nodes promotion = %llu", (unsigned long long)d.promotions);
    printLine("Time = %s", clock);
    printLine("Speed = %d", rate(d.nodes, elapsed, 1000.0));
    return 1;
}

int runDivideReport(Search& s, int depth) {
    if (!depthAllowed(depth, 0)) return 0;
    struct DivideResult {
        uint64_t count;
        char text[16];
    };
    DivideResult* results = static_cast<DivideResult*>(calloc(MAX_MOVES, sizeof(DivideResult)));
    if (!results) return 0;
    Position& pos = s.pos;
    timeval start = currentTime();
    // The root uses the list one above the deepest level the count needs.
    MoveEntry* list = s.moveLists[depth < MAX_PERFT_DEPTH ? depth + 1 : MAX_PERFT_DEPTH].entries;
    int n = generateMoves(pos, list, sideInCheck(pos));
    int found = 0;
    uint64_t total = 0;
    for (int i = 0; i < n; i++) {
        Move m = list[i].move;
        makeMove(pos, m);
        if (!moverInCheck(pos)) {
            uint64_t count = depth <= 1 ? 1 : perftCount(s, depth - 1);
            results[found].count = count;
            moveToLongAlgebraic(m, results[found].text);
            found++;
            total += count;
        }
        unmakeMove(pos, m);
    }
    double elapsed = elapsedMicroseconds(start);
    for (int i = 0; i < found; i++) printLine("%10s : %16llu", results[i].text, (unsigned long long)results[i].count);
    char clock[32];
    formatClock(clock, elapsed);
    printLine("\n     total : %16llu", (unsigned long long)total);
    printLine("\nTime = %s", clock);
    printLine("Speed = %d", rate(total, elapsed, 1000000.0));
    free(results);
    return 1;
}

