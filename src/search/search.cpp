// Node search: principal-variation search with mate-distance pruning, table
// cuts, razoring, null move, internal iterative deepening, futility pruning,
// check and seventh-rank extensions and late-move reductions. A cut returns
// the score that caused it, which may lie above beta (fail-soft), and so do
// the table, razoring and null-move cuts; a node whose moves all fail low
// returns alpha itself (fail-hard), not the best score below it.
// The root, principal-variation and null-window nodes are one function with
// the node type as template parameter: the root walks the ordered root moves
// instead of the picker and skips the steps before its moves, and what it
// does besides (MultiPV's excluded moves, the move it reports) is guarded by
// the type at compile time, so the other nodes pay nothing for it.
#include "search/search.h"

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/move.h"
#include "eval/evaluate.h"
#include "search/sharing.h"
#include "search/state.h"
#include "search/movepick.h"
#include "search/quiesce.h"
#include "search/tt.h"
#include "search/timeman.h"

namespace {

// Tuned constants of the node search.
// Razoring and futility pruning only near the leaves: depths up to this one
// (three plies and three quarters), with margins by remaining whole plies
// (depth / ONE_PLY).
const int SHALLOW_DEPTH = 15;
const int RazorMargin[8] = {0, 200, 400, 600, 975, 975, 975, 975};
const int FutilityMargin[8] = {0, 100, 200, 300, 975, 975, 975, 975};
// Null move: from two plies on, the reply searched two plies shallower than
// a move's child (three above NULL_MOVE_DEEP_DEPTH, i.e. from six plies on).
const int NULL_MOVE_MIN_DEPTH = 2 * ONE_PLY;
const int NULL_MOVE_DEEP_DEPTH = 23;
const int NULL_MOVE_REDUCTION = 2 * ONE_PLY;
const int NULL_MOVE_DEEP_REDUCTION = 3 * ONE_PLY;
// Internal iterative deepening above this depth, two plies shallower.
const int IID_MIN_DEPTH = 4 * ONE_PLY;
const int IID_REDUCTION = 2 * ONE_PLY;
// Late-move reductions: from the fifth move searched (four before it), at
// three plies and more, by one ply more than the child's usual ply.
const int LMR_FIRST_MOVE = 4;
const int LMR_MIN_DEPTH = 3 * ONE_PLY;
const int LMR_DEPTH_CUT = 2 * ONE_PLY;  // the reduced child's depth below this node's
// The table move's child and the children of the moves are prefetched from
// this depth on: below it a child may be a quiescence node, which does not
// probe the table.
const int PREFETCH_MIN_DEPTH = 2 * ONE_PLY;
// Futility pruning only in the opening and middlegame phase classes.
const int FUTILITY_LAST_PHASE_CLASS = 1;
// Below full strength, a node skips at most this many moves (never the first).
// A move may be skipped when the key's draw out of SKIP_DRAW_RANGE, plus
// SKIP_DEPTH_WEIGHT per quarter ply of depth, falls below the threshold of the
// strength setting (a share of 10000): deep nodes skip less.
const int MAX_SKIPPED_MOVES = 2;
const uint64_t SKIP_DRAW_RANGE = 10000;
const int SKIP_DEPTH_WEIGHT = 4;
// With several threads, a node this deep or deeper puts off a move whose
// child another thread is searching now (up to MAX_DEFERRED_MOVES of them)
// until its other moves are done: by then the other thread has usually
// stored the child's result, and meanwhile this one works on something else.
// Principal-variation nodes do so from DEFER_MIN_DEPTH_PV: every thread
// walks down the same first moves, and without it both would search the
// whole subtree of each such node near the leaves side by side. They are few,
// so marking them costs no measurable speed; elsewhere the marks pay only
// further up.
const int DEFER_MIN_DEPTH = 4 * ONE_PLY;
const int DEFER_MIN_DEPTH_PV = 2 * ONE_PLY;
const int MAX_DEFERRED_MOVES = 16;
// In a cluster, principal-variation nodes this deep or deeper split their
// moves after the first between the processes: each searches its share
// first and the others' last, when their results have usually come in.
// Every process walks the same principal variation, and without the split
// each would search every sibling of it as well. From 5 plies: the
// children's entries, 4 plies from the leaves, are the shallowest that go to
// the other processes (ClusterSearch::SHARED_DEPTH).
const int CLUSTER_SPLIT_DEPTH = 5 * ONE_PLY;

// Null move and razoring only with a window well away from mate scores.
const int NON_MATE_LIMIT = MATE_BOUND - 1;

inline bool hasPieces(const Position& pos, int colour) {
    return (pos.pieces[colour][KNIGHT] | pos.pieces[colour][BISHOP] | pos.pieces[colour][ROOK] |
            pos.pieces[colour][QUEEN]) != 0;
}

// A pawn one step from promotion makes the razoring estimate unreliable.
inline bool pawnOnSeventh(const Position& pos, int colour) {
    return (pos.pieces[colour][PAWN] & (colour == WHITE ? RANK_7 : RANK_2)) != 0;
}

inline bool outsideMateRange(int beta) { return beta >= -NON_MATE_LIMIT && beta <= NON_MATE_LIMIT; }

// A child searched with the given window: quiescence below one ply.
template <NodeType Child>
inline int searchChild(Worker& s, int newDepth, int alpha, int beta, int ply) {
    if (newDepth < ONE_PLY) return -quiesce<Child>(s, ply + 1, -beta, -alpha);
    return -search<Child>(s, newDepth, -beta, -alpha, ply + 1);
}

bool isExcluded(const Worker& s, Move m) {
    for (int i = 0; i < s.root.excludedCount; i++)
        if (s.root.excludedMoves[i] == m) return true;
    return false;
}

// What a node found before its moves, which the move loop works with.
struct NodeState {
    int depth;
    int alpha;
    int beta;
    int ply;
    bool inCheck;
    Move ttMove;
    Move prefetched;    // the move whose child's cluster was last asked for
    bool futile;        // quiet moves may be pruned (step 8)
    int futilityValue;
    bool mayskip;       // below full strength, some moves are skipped (step 9)
};

// Steps 5 and 6 of a null-window node: true, with the score, when razoring
// or the null move settles the node before any move is searched.
inline bool cutBeforeMoves(Worker& s, const NodeState& n, bool nullAllowed, int* staticEval, bool* evaluated,
                           int* cutScore) {
    Position& pos = s.pos;
    const int side = pos.side;
    const int depth = n.depth, alpha = n.alpha, beta = n.beta, ply = n.ply;

    // Step 5. Razoring: near the leaves, a position far below beta is
    // checked by a quiescence search against the lowered bound; if even that
    // fails, the node fails low without a full search. Not with a table move
    // (the position has been searched before), without pieces (zugzwang), or
    // with a pawn about to promote.
    if (!n.inCheck && depth <= SHALLOW_DEPTH && n.ttMove == MOVE_NONE && hasPieces(pos, side) &&
        outsideMateRange(beta) && !pawnOnSeventh(pos, side)) {
        *staticEval = s.eval.evaluate(pos, alpha, beta, 1);
        *evaluated = true;
        const int margin = RazorMargin[depth / ONE_PLY];
        if (*staticEval + margin < beta) {
            // The quiescence search runs on this very position, one ply on,
            // with a null window.
            const int target = beta - margin;
            const int score = quiesce<NodeType::NonPV>(s, ply + 1, target - 1, target);
            if (score < target) {
                *cutScore = score;
                return true;
            }
        }
    }

    // Step 6. Null move: if passing the move still fails high with a reduced
    // search, a real move will too. Not twice in a row, not in check, and not
    // without pieces, where passing would be an illusion (zugzwang).
    if (nullAllowed && !n.inCheck && hasPieces(pos, side) && depth >= NULL_MOVE_MIN_DEPTH &&
        outsideMateRange(beta)) {
        const int reduction = depth > NULL_MOVE_DEEP_DEPTH ? NULL_MOVE_DEEP_REDUCTION : NULL_MOVE_REDUCTION;
        const int nullDepth = depth - reduction - ONE_PLY;
        makeNullMove(pos);
        if (nullDepth >= ONE_PLY) s.table().prefetch(pos.key);
        int score;
        if (nullDepth < ONE_PLY)
            score = -quiesce<NodeType::NonPV>(s, ply + 1, -beta, -beta + 1);
        else
            score = -search<NodeType::NonPV>(s, nullDepth, -beta, -beta + 1, ply + 1, false);
        unmakeNullMove(pos);
        if (s.stopped()) {
            *cutScore = 0;
            return true;
        }
        if (score >= beta) {
            s.table().store(pos.key, MOVE_NONE, score, depth, ply, Bound::Lower, s.sharesTable());
            *cutScore = score;
            return true;
        }
    }
    return false;
}

// Steps 13 and 14 for a move already made, the `searched`-th: its score.
// `reducible` when it is a late quiet move that may be reduced. Sets
// *cutShort when the search stopped during its null-window search.
template <NodeType Type>
inline int searchMadeMove(Worker& s, const NodeState& n, int newDepth, bool reducible, int searched,
                          bool* cutShort) {
    constexpr bool pvNode = Type != NodeType::NonPV;
    const int alpha = n.alpha, beta = n.beta, ply = n.ply;

    // Step 13. Principal-variation search: the first move gets the full
    // window; later ones a null window, searched again with the full window
    // only when they beat alpha.
    if (searched == 0) return searchChild<pvNode ? NodeType::PV : NodeType::NonPV>(s, newDepth, alpha, beta, ply);

    // Step 14. Late-move reduction: a late quiet move that is no killer is
    // first searched two plies below this node (one ply less than its
    // child's usual depth, without extension); only one that beats alpha
    // there gets the full depth.
    if (!pvNode && reducible) {
        const int score = -search<NodeType::NonPV>(s, n.depth - LMR_DEPTH_CUT, -alpha - 1, -alpha, ply + 1);
        if (score <= alpha) return score;
    }
    const int score = searchChild<NodeType::NonPV>(s, newDepth, alpha, alpha + 1, ply);
    if (s.stopped()) {
        *cutShort = true;
        return score;
    }
    // A null-window node has nothing between alpha and beta to search again.
    if (pvNode && score > alpha && score < beta) return searchChild<NodeType::PV>(s, newDepth, alpha, beta, ply);
    return score;
}

// Where a node stands in its moves.
struct MoveWalk {
    uint32_t nextRootMove = 0;
    bool listDone = false;  // the root list or the picker has no move left
};

// The node's next move: the root's next ordered move or the picker's, then
// the moves put off while another thread searched them; MOVE_NONE at the end.
template <NodeType Type, int Capacity>
inline Move nextNodeMove(Worker& s, int ply, NodeSharing<Capacity>& sharing, MoveWalk& walk, int searched,
                         int* orderScore) {
    while (!walk.listDone) {
        Move m;
        if constexpr (Type == NodeType::Root) {
            const PlyMoves& rootMoves = s.stack[0].moves;
            m = walk.nextRootMove < rootMoves.count ? rootMoves.entries[walk.nextRootMove++].move : MOVE_NONE;
        } else {
            m = nextMove<Type>(s, ply, orderScore);
        }
        if (m == MOVE_NONE)
            walk.listDone = true;
        else if (!sharing.active() || !sharing.putOff(keyAfterMoveHint(s.pos, m), m, *orderScore, searched))
            return m;
    }
    Move m;
    return sharing.nextPutOff(&m, orderScore) ? m : MOVE_NONE;
}

// Two plies from the leaves on, every child is a full node that probes the
// table: the cluster of the move's child is asked for before the move is
// made, and the cluster of the move the picker holds next as well, which
// then arrives while this move's subtree is searched.
inline void prefetchChildEntries(Worker& s, NodeState& n, Move m) {
    if (n.depth < PREFETCH_MIN_DEPTH) return;
    if (m != n.prefetched) s.table().prefetch(keyAfterMoveHint(s.pos, m));
    n.prefetched = peekNextMove(s, n.ply);
    if (n.prefetched != MOVE_NONE) s.table().prefetch(keyAfterMoveHint(s.pos, n.prefetched));
}

// Steps 10 to 16: the node's moves, one after the other, and its result.
template <NodeType Type>
inline int searchMoves(Worker& s, NodeState& n) {
    constexpr bool root = Type == NodeType::Root;
    constexpr bool pvNode = Type != NodeType::NonPV;
    Position& pos = s.pos;
    const int depth = n.depth, ply = n.ply;
    const bool inCheck = n.inCheck;
    const int side = pos.side;
    PvLine& pv = s.stack[ply].pv;

    // Step 10. The moves: at the root the ordered root moves; elsewhere the
    // picker's order: table move, good captures, killers, quiet moves by
    // history, losing captures (all evasions when in check).
    // With other threads on the same root, a move whose child one of them
    // searches now waits until the node has no other move (see
    // DEFER_MIN_DEPTH); this node's children are marked as searched for them.
    // At principal-variation nodes (with one line at the root) the threads,
    // and at split nodes the processes of a cluster, also share the best
    // lines they prove.
    const bool shareWork = s.threads.parallel && (root || depth >= (pvNode ? DEFER_MIN_DEPTH_PV : DEFER_MIN_DEPTH));
    const bool splitMoves = pvNode && s.threads.clusterSize > 1 && depth >= CLUSTER_SPLIT_DEPTH;
    const bool shareLines = (shareWork || splitMoves) && pvNode && (!root || s.root.lineCount == 1);
    NodeSharing<root ? MAX_MOVES : MAX_DEFERRED_MOVES> sharing(shareWork ? &s.shared->work.busy : nullptr,
                                                             shareLines ? &s.shared->work.lines : nullptr,
                                                             splitMoves ? s.threads.clusterSize : 1, s.threads.clusterRank);
    int searched = 0;
    int skipped = 0;
    Bound bound = Bound::Upper;
    MoveWalk walk;
    if (root) s.root.onlyMoveSearched = false;
    if (!root) initPicker(s, ply, n.ttMove, inCheck);
    int orderScore = 0;
    Move m;
    while ((m = nextNodeMove<Type>(s, ply, sharing, walk, searched, &orderScore)) != MOVE_NONE) {
        // Later MultiPV lines leave out the moves of the earlier ones.
        if (root && isExcluded(s, m)) continue;

        // A better score another thread has proved here for a move becomes
        // alpha and this node's line, so that the moves still to come are
        // searched against it (see SharedLines).
        int sharedScore;
        if (searched > 0 && sharing.take(pos.key, depth, ply, n.alpha, n.beta, &sharedScore, pv)) {
            n.alpha = sharedScore;
            bound = Bound::Exact;
        }
        if (n.mayskip && searched > 0 && skipped < MAX_SKIPPED_MOVES) {
            skipped++;
            continue;
        }

        const int toRank = rankOf(moveTo(m));
        const bool pawnToSeventh =
            movePiece(m) == PAWN && (toRank == WHITE_SEVENTH_RANK || toRank == BLACK_SEVENTH_RANK);
        const bool quiet = moveCaptured(m) == 0 && movePromotion(m) == 0;

        // Step 11. Futility pruning of this move (see step 8): a legal quiet
        // move that neither checks nor is extended counts as searched, so
        // that the node is not scored as a mate, and is not searched. The
        // move is tested without being made; castling, whose rook may give
        // the check, is made first (step 12).
        if (!pvNode && n.futile && searched > 0 && quiet && !pawnToSeventh && !isCastle(m) &&
            n.futilityValue <= n.alpha) {
            const QuietMoveTests tests = testQuietMove(pos, m);
            if (tests.illegal) continue;
            if (!tests.givesCheck) {
                s.nodeCount++;
                searched++;
                continue;
            }
        }

        if constexpr (!root) prefetchChildEntries(s, n, m);
        const uint64_t childKey = sharing.active() ? keyAfterMoveHint(pos, m) : 0;
        makeMove(pos, m);
        if (moverInCheckAfter(pos, m, inCheck)) {
            unmakeMove(pos, m);
            continue;
        }
        s.nodeCount++;
        if (root && s.control.clock.twoSecondsElapsed) s.control.reporter->onCurrentMove(m, searched + 1);
        const bool givesCheck = sideInCheckAfterLastMove(pos);

        // Step 12. Extensions: checks and pawn pushes to the seventh rank
        // are searched one ply deeper, as their consequences come late.
        const int extension = givesCheck || pawnToSeventh ? ONE_PLY : 0;
        const int newDepth = depth - ONE_PLY + extension;
        // Step 11's pruning of a castling move, now that its check is known.
        if (!pvNode && n.futile && searched > 0 && isCastle(m) && !givesCheck && n.futilityValue <= n.alpha) {
            searched++;
            unmakeMove(pos, m);
            continue;
        }

        // Steps 13 and 14, with the child marked busy for the other threads.
        const bool reducible = searched >= LMR_FIRST_MOVE && depth >= LMR_MIN_DEPTH && !givesCheck && !inCheck &&
                               extension == 0 && quiet && orderScore != FIRST_KILLER_SCORE &&
                               orderScore != SECOND_KILLER_SCORE;
        bool cutShort = false;
        int score;
        {
            const typename decltype(sharing)::BusyMark busy(sharing, childKey);
            score = searchMadeMove<Type>(s, n, newDepth, reducible, searched, &cutShort);
        }
        // A stop during a null-window search keeps what the moves before it
        // proved. Not when other threads share the table: the node is
        // unfinished, and its entry, stored at full depth, would hide their
        // finished result for the position.
        if (cutShort) {
            unmakeMove(pos, m);
            if (!s.sharesTable()) s.table().store(pos.key, pv.entries[0].move, n.alpha, depth, ply, bound);
            return n.alpha;
        }
        searched++;
        unmakeMove(pos, m);
        if (s.stopped()) return 0;

        // Step 15. A new best move: a cut stores the move and, when quiet,
        // teaches the killers and history; otherwise it raises alpha and
        // extends the principal variation. The root keeps the line of a cut
        // too: the driver reports it as a bound.
        if (score > n.alpha) {
            if (pvNode && (root || score < n.beta)) extendLine(pv, m, score, s.stack[ply + 1].pv);
            if (score >= n.beta) {
                s.table().store(pos.key, m, score, depth, ply, Bound::Lower, s.sharesTable());
                if (quiet && !inCheck) updateKillersAndHistory(s, ply, m, side, depth);
                return score;
            }
            n.alpha = score;
            bound = Bound::Exact;
            sharing.offer(pos.key, depth, ply, score, pv);
        }
    }

    // Step 16. No legal move: mate or stalemate. Otherwise the result goes
    // to the table with the bound it proved, and the node returns alpha: the
    // raised alpha when a move reached the window, the alpha it was given
    // (not the best score below it) when every move failed low.
    if (searched == 0) {
        clearPv(pv);
        return inCheck ? ply - MATE_VALUE : 0;
    }
    // A single root move needs no further iteration under a clock.
    if (root) s.root.onlyMoveSearched = searched == 1;
    s.table().store(pos.key, pv.entries[0].move, n.alpha, depth, ply, bound, s.sharesTable());
    return n.alpha;
}

}  // namespace

template <NodeType Type>
int search(Worker& s, int depth, int alpha, int beta, int ply, bool nullAllowed) {
    constexpr bool root = Type == NodeType::Root;
    constexpr bool pvNode = Type != NodeType::NonPV;
    Position& pos = s.pos;
    clearPv(s.stack[ply].pv);

    // Step 1. Stop and limits: a stopped search unwinds at once; the poll
    // counts the node, checks the clock and reads waiting input; the ply
    // stack ends at MAX_SEARCH_PLY. The root was counted by the driver.
    if (!root && (s.stopped() || !pollSearch(s) || ply > MAX_SEARCH_PLY)) return 0;

    NodeState n = {depth, alpha, beta, ply, root ? sideInCheck(pos) : inCheckBelowRoot(pos), MOVE_NONE, MOVE_NONE, false, 0, false};

    // Step 2. Draws: no mating material, the fifty-move rule (unless the
    // side to move is mated, which the rule does not save), repetition. The
    // root is searched whatever it is: the game asks for a move.
    if (!root) {
        if (insufficientMaterial(pos)) return 0;
        if (pos.halfmoveClock >= FIFTY_MOVE_PLIES && (!n.inCheck || countLegalMoves(pos) > 0)) return 0;
        if (isRepetition(pos)) return 0;
        if (ply > s.selDepth) s.selDepth = ply;

        // Step 3. Mate-distance pruning: neither side can do better than
        // mating at once, so a window beyond that is already decided.
        if (n.alpha < ply - MATE_VALUE) n.alpha = ply - MATE_VALUE;
        if (n.beta > MATE_VALUE - ply) n.beta = MATE_VALUE - ply;
        if (n.alpha >= n.beta) return n.alpha;
    }

    // Step 4. Table probe: an entry deep enough whose bound settles the
    // window ends the node; any entry supplies the move to try first. The
    // root has its own order, with the best line's move first.
    TTEntry entry;
    TTSlot* slot = root ? nullptr : s.table().probe(pos.key, entry);
    if (slot) {
        n.ttMove = entry.move;
        if (ttEntryDepth(entry.info) >= depth) {
            const int score = ttScoreFromEntry(entry.info, ply);
            const Bound bound = ttEntryBound(entry.info);
            if (bound == Bound::Exact || (bound == Bound::Upper && score <= n.alpha) ||
                (bound == Bound::Lower && score >= n.beta)) {
                s.table().refreshAge(slot, entry);
                return score;
            }
        }
        // The table move is searched first, after the pruning steps: its
        // child's cluster can start loading now.
        if (n.ttMove != MOVE_NONE && depth >= PREFETCH_MIN_DEPTH) {
            s.table().prefetch(keyAfterMoveHint(pos, n.ttMove));
            n.prefetched = n.ttMove;
        }
    }

    // Steps 5 and 6. Razoring and the null move, at null-window nodes only.
    int staticEval = 0;
    bool evaluated = false;
    int cutScore;
    if (!pvNode && cutBeforeMoves(s, n, nullAllowed, &staticEval, &evaluated, &cutScore)) return cutScore;

    // Step 7. Internal iterative deepening: a PV node without a table move
    // first finds one with a shallower search, since its ordering matters
    // most. The shallower search is this same node: it leaves its line and
    // its table entry behind.
    if (Type == NodeType::PV && depth > IID_MIN_DEPTH && !n.inCheck && n.ttMove == MOVE_NONE && nullAllowed) {
        search<NodeType::PV>(s, depth - IID_REDUCTION, n.alpha, n.beta, ply);
        n.ttMove = s.table().probe(pos.key, entry) ? entry.move : MOVE_NONE;
    }

    if (!root && s.stopped()) return 0;

    // Step 8. Futility: near the leaves of the opening and middlegame, when
    // even a margin above the static score cannot reach alpha, quiet moves
    // are not searched (decided per move in the loop).
    if (!pvNode && depth <= SHALLOW_DEPTH && !n.inCheck && pos.phaseClass <= FUTILITY_LAST_PHASE_CLASS) {
        if (!evaluated) staticEval = s.eval.evaluate(pos, n.alpha, n.beta, 1);
        n.futilityValue = staticEval + FutilityMargin[depth / ONE_PLY];
        n.futile = n.futilityValue <= n.alpha;
    }

    // Step 9. Strength limit: below full strength some moves are skipped,
    // chosen from the position's key so that every visit skips the same ones.
    // Every root move is searched.
    if (!root && s.eval.strength.limited) {
        const uint64_t value = pos.key % SKIP_DRAW_RANGE + uint64_t(SKIP_DEPTH_WEIGHT * depth);
        n.mayskip = uint64_t(s.eval.strength.skipThreshold()) > value;
    }

    return searchMoves<Type>(s, n);
}

template int search<NodeType::Root>(Worker&, int, int, int, int, bool);
template int search<NodeType::PV>(Worker&, int, int, int, int, bool);
template int search<NodeType::NonPV>(Worker&, int, int, int, int, bool);
