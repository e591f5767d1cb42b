// Quiescence search: captures and promotions behind a stand-pat score, all
// evasions when in check. Like the node search, a cut returns the score that
// caused it (fail-soft) and a node without one returns alpha.
#include "search/quiesce.h"

#include "board/makemove.h"
#include "board/move.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/state.h"
#include "search/movepick.h"
#include "search/timeman.h"

namespace {

// Captures of a piece worth less than the capturing one, and queen pushes,
// score here and must pass the exchange test before they are searched.
const int DOUBTFUL_SCORE = 2000;
// An under-promotion without capture: last, and also tested.
const int UNDER_PROMOTION_SCORE = -1;

// The picker's capture score.
inline int captureOrderScore(Move m) {
    return CAPTURE_BASE + VICTIM_WEIGHT * PieceValue[moveCaptured(m)] - PieceValue[movePiece(m)] +
           VICTIM_WEIGHT * PieceValue[movePromotion(m)];
}

void scoreCaptures(MoveEntry* entries, int n) {
    for (int i = 0; i < n; i++) {
        const Move m = entries[i].move;
        if (moveCaptured(m) || movePromotion(m) == QUEEN)
            entries[i].score = PieceValue[moveCaptured(m)] < PieceValue[movePiece(m)]
                                   ? DOUBTFUL_SCORE
                                   : captureOrderScore(m);
        else
            entries[i].score = UNDER_PROMOTION_SCORE;
    }
}

void scoreEvasions(const Worker& s, MoveEntry* entries, int n) {
    for (int i = 0; i < n; i++) {
        const Move m = entries[i].move;
        if (moveCaptured(m) || movePromotion(m) == QUEEN)
            entries[i].score = captureOrderScore(m);
        else
            entries[i].score = s.history[s.pos.side][movePiece(m)][moveTo(m)] + QUIET_BASE;
    }
}

}  // namespace

template <NodeType Type>
int quiesce(Worker& s, int ply, int alpha, int beta) {
    static_assert(Type != NodeType::Root, "the root is a full node");
    constexpr bool pvNode = Type == NodeType::PV;
    Position& pos = s.pos;
    PlyState& node = s.stack[ply];
    clearPv(node.pv);
    if (s.stopped() || !pollSearch(s) || ply > MAX_SEARCH_PLY) return 0;

    // In check every evasion is searched and there is no standing pat.
    const bool inCheck = inCheckBelowRoot(pos);
    MoveEntry* entries = node.moves.entries;
    int count;

    if (!inCheck) {
        const int standPat = s.eval.evaluate(pos, alpha, beta, pvNode ? 0 : 1);
        if (standPat > alpha) {
            if (standPat >= beta) return standPat;
            alpha = standPat;
        }
        count = generateCaptures(pos, entries, MAX_MOVES);
        scoreCaptures(entries, count);
    } else {
        if (insufficientMaterial(pos)) return 0;
        if (pos.halfmoveClock >= FIFTY_MOVE_PLIES && countLegalMoves(pos) > 0) return 0;
        if (isRepetition(pos)) return 0;
        count = generateEvasions(pos, entries, MAX_MOVES);
        scoreEvasions(s, entries, count);
    }
    sortMoves(entries, count);

    int legal = 0;
    for (int i = 0; i < count; i++) {
        const Move m = entries[i].move;
        if (!inCheck && entries[i].score <= DOUBTFUL_SCORE && !seeNotNegative(pos, m)) continue;

        makeMove(pos, m);
        if (moverInCheckAfter(pos, m, inCheck)) {
            unmakeMove(pos, m);
            continue;
        }
        legal++;
        s.nodeCount++;
        const int score = -quiesce<Type>(s, ply + 1, -beta, -alpha);
        unmakeMove(pos, m);
        if (s.stopped()) return 0;
        if (score > alpha) {
            if (score >= beta) return score;
            alpha = score;
            extendLine(node.pv, m, score, s.stack[ply + 1].pv);
        }
    }

    if (inCheck && legal == 0) {
        clearPv(node.pv);
        return ply - MATE_VALUE;
    }
    return alpha;
}

template int quiesce<NodeType::PV>(Worker&, int, int, int);
template int quiesce<NodeType::NonPV>(Worker&, int, int, int);
