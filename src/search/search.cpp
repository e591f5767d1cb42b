// Node search: fail-soft principal-variation search with mate-distance
// pruning, table cuts, razoring, null move, internal iterative deepening,
// futility pruning, check and seventh-rank extensions and late-move reductions.
#include "search/search.h"

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"
#include "eval/evaluate.h"
#include "search/state.h"
#include "search/movepick.h"
#include "search/quiesce.h"
#include "search/tt.h"
#include "search/timeman.h"

namespace {

// Margins by remaining plies (depth / 4); only depths up to 15 use them.
const int RazorMargin[8] = {0, 200, 400, 600, 975, 975, 975, 975};
const int FutilityMargin[8] = {0, 100, 200, 300, 975, 975, 975, 975};

// Null move and razoring only with a window well away from mate scores.
const int NON_MATE_LIMIT = MATE_BOUND - 1;

const Bitboard Rank2 = 0x000000000000FF00ULL;
const Bitboard Rank7 = 0x00FF000000000000ULL;

inline bool hasPieces(const Position& pos, int colour) {
    return (pos.pieces[colour][KNIGHT] | pos.pieces[colour][BISHOP] | pos.pieces[colour][ROOK] |
            pos.pieces[colour][QUEEN]) != 0;
}

// A pawn one step from promotion makes the razoring estimate unreliable.
inline bool pawnOnSeventh(const Position& pos, int colour) {
    return (pos.pieces[colour][PAWN] & (colour == WHITE ? Rank7 : Rank2)) != 0;
}

inline bool outsideMateRange(int beta) { return beta >= -NON_MATE_LIMIT && beta <= NON_MATE_LIMIT; }

// A child searched with the given window: quiescence below one ply.
inline int searchChild(Search& s, int newDepth, int alpha, int beta, int ply, bool pvWindow) {
    if (newDepth < ONE_PLY) return -quiesce(s, ply + 1, -beta, -alpha, pvWindow);
    return -search(s, newDepth, -beta, -alpha, true, ply + 1);
}

}  // namespace

bool insufficientMaterial(const Position& pos) {
    return (pos.pieces[BLACK][PAWN] | pos.pieces[WHITE][PAWN]) == 0 &&
           pos.material[BLACK] + pos.material[WHITE] <= 325;
}

bool isRepetition(const Position& pos) {
    // Only positions since the last capture or pawn move can repeat, and only
    // those with the same side to move.
    int remaining = (pos.halfmoveClock + 1) / 2;
    for (int i = pos.historyCount - 2; remaining > 0 && i >= 0; i -= 2, remaining--)
        if (pos.historyKeys[i] == pos.key) return true;
    return false;
}

void extendPv(Search& s, int ply, Move m, int score) {
    PvLine& pv = s.pvTable[ply];
    const PvLine& child = s.pvTable[ply + 1];
    uint32_t length = child.count + 1;
    if (length > MAX_PLY - 1) length = MAX_PLY - 1;
    pv.entries[0].move = m;
    pv.entries[0].score = score;
    for (uint32_t i = 1; i < length; i++) pv.entries[i] = child.entries[i - 1];
    pv.count = length;
}

int search(Search& s, int depth, int alpha, int beta, bool nullAllowed, int ply) {
    Position& pos = s.pos;
    PvLine& pv = s.pvTable[ply];
    clearPv(pv);
    if (s.stopped() || !pollSearch(s) || ply > 126) return 0;

    UndoRecord& node = pos.undo[pos.undoCount];
    const bool inCheck = node.nodeInCheck != 0;
    const bool nonPV = node.nonPV != 0;

    // Draws.
    if (insufficientMaterial(pos)) return 0;
    if (pos.halfmoveClock >= 100 && (!inCheck || countLegalMoves(pos) > 0)) return 0;
    if (isRepetition(pos)) return 0;

    if (ply > s.selDepth) s.selDepth = ply;

    // Neither side can do better than mating at once.
    if (alpha < ply - MATE_VALUE) alpha = ply - MATE_VALUE;
    if (beta > MATE_VALUE - ply) beta = MATE_VALUE - ply;
    if (alpha >= beta) return alpha;

    Move ttMove = MOVE_NONE;
    if (TTEntry* e = s.tt->probe(pos.key)) {
        ttMove = e->move;
        if (ttEntryDepth(e->info) >= depth) {
            const int score = ttScoreFromEntry(e->info, ply);
            const Bound bound = ttEntryBound(e->info);
            if (bound == Bound::Exact || (bound == Bound::Upper && score <= alpha) ||
                (bound == Bound::Lower && score >= beta)) {
                s.tt->refreshAge(e);
                return score;
            }
        }
    }

    const int side = pos.side;
    int staticEval = 0;
    bool evaluated = false;

    if (nonPV) {
        if (!inCheck && depth <= 15 && ttMove == MOVE_NONE && hasPieces(pos, side) &&
            outsideMateRange(beta) && !pawnOnSeventh(pos, side)) {
            staticEval = s.eval.evaluate(pos, alpha, beta, 1);
            evaluated = true;
            const int margin = RazorMargin[depth / ONE_PLY];
            if (staticEval + margin < beta) {
                const int target = beta - margin;
                const int score = quiesce(s, ply + 1, target - 1, target, false);
                if (score < target) return score;
            }
        }

        if (nullAllowed && !inCheck && hasPieces(pos, side) && depth >= 2 * ONE_PLY &&
            outsideMateRange(beta)) {
            const int reduction = depth > 23 ? 3 * ONE_PLY : 2 * ONE_PLY;
            const int nullDepth = depth - reduction - ONE_PLY;
            makeNullMove(pos);
            UndoRecord& child = pos.undo[pos.undoCount];
            child.nodeInCheck = 0;
            child.nonPV = 1;
            int score;
            if (nullDepth < ONE_PLY)
                score = -quiesce(s, ply + 1, -beta, -beta + 1, false);
            else
                score = -search(s, nullDepth, -beta, -beta + 1, false, ply + 1);
            unmakeNullMove(pos);
            if (s.stopped()) return 0;
            if (score >= beta) {
                s.tt->store(pos.key, MOVE_NONE, score, depth, ply, Bound::Lower);
                return score;
            }
        }
    }

    // Without a table move a PV node first finds one with a shallower search.
    if (!nonPV && depth > 4 * ONE_PLY && !inCheck && ttMove == MOVE_NONE && nullAllowed) {
        search(s, depth - 2 * ONE_PLY, alpha, beta, true, ply);
        node.nodeInCheck = inCheck;
        node.nonPV = 0;
        const TTEntry* e = s.tt->probe(pos.key);
        ttMove = e ? e->move : MOVE_NONE;
    }

    if (s.stopped()) return 0;

    bool futile = false;
    int futilityValue = 0;
    if (nonPV && depth <= 15 && !inCheck && pos.phaseClass <= 1) {
        if (!evaluated) staticEval = s.eval.evaluate(pos, alpha, beta, 1);
        futilityValue = staticEval + FutilityMargin[depth / ONE_PLY];
        futile = futilityValue <= alpha;
    }

    // The strength limit skips the same moves at every visit of a position.
    bool mayskip = false;
    if (s.eval.strength.limited) {
        const uint64_t value = pos.key % 10000 + uint64_t(4 * depth);
        mayskip = uint64_t(s.eval.strength.skipThreshold()) > value;
    }
    int skipped = 0;

    int searched = 0;
    Bound bound = Bound::Upper;
    initPicker(s, ply, ttMove, inCheck);
    int orderScore = 0;
    Move m;
    while ((m = nextMove(s, ply, &orderScore)) != MOVE_NONE) {
        if (mayskip && searched > 0 && skipped <= 1) {
            skipped++;
            continue;
        }

        makeMove(pos, m);
        if (moverInCheck(pos)) {
            unmakeMove(pos, m);
            continue;
        }
        s.nodeCount++;
        const bool givesCheck = sideInCheck(pos);
        UndoRecord& child = pos.undo[pos.undoCount];
        child.nodeInCheck = givesCheck ? 1 : 0;
        const int toRank = rankOf(moveTo(m));
        const bool pawnToSeventh = movePiece(m) == PAWN && (toRank == 6 || toRank == 1);
        const int extension = givesCheck || pawnToSeventh ? ONE_PLY : 0;
        const int newDepth = depth - ONE_PLY + extension;
        const bool quiet = moveCaptured(m) == 0 && movePromotion(m) == 0;

        if (futile && searched > 0 && !givesCheck && extension == 0 && quiet &&
            futilityValue <= alpha) {
            searched++;
            unmakeMove(pos, m);
            continue;
        }

        int score = 0;
        if (searched == 0) {
            child.nonPV = nonPV ? 1 : 0;
            score = searchChild(s, newDepth, alpha, beta, ply, !nonPV);
        } else {
            bool fullDepth = true;
            if (searched >= 4 && depth >= 3 * ONE_PLY && !givesCheck && !inCheck &&
                extension == 0 && nonPV && quiet && orderScore != 45010 && orderScore != 45000) {
                child.nonPV = 1;
                score = -search(s, depth - 2 * ONE_PLY, -alpha - 1, -alpha, true, ply + 1);
                fullDepth = score > alpha;
            }
            if (fullDepth) {
                child.nonPV = 1;
                score = searchChild(s, newDepth, alpha, alpha + 1, ply, false);
                if (s.stopped()) {
                    unmakeMove(pos, m);
                    s.tt->store(pos.key, pv.entries[0].move, alpha, depth, ply, bound);
                    return alpha;
                }
                if (score > alpha && score < beta) {
                    child.nonPV = 0;
                    score = searchChild(s, newDepth, alpha, beta, ply, true);
                }
            }
        }

        searched++;
        unmakeMove(pos, m);
        if (s.stopped()) return 0;

        if (score > alpha) {
            if (score >= beta) {
                s.tt->store(pos.key, m, score, depth, ply, Bound::Lower);
                if (quiet && !inCheck) updateKillersAndHistory(s, ply, m, side, depth);
                return score;
            }
            alpha = score;
            bound = Bound::Exact;
            if (!nonPV) extendPv(s, ply, m, score);
        }
    }

    if (searched == 0) {
        clearPv(pv);
        return inCheck ? ply - MATE_VALUE : 0;
    }
    s.tt->store(pos.key, pv.entries[0].move, alpha, depth, ply, bound);
    return alpha;
}
