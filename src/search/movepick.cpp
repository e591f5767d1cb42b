// Staged move picker: table move, good captures, killers, quiet moves by
// history, losing captures; all evasions at once when in check.
#include "search/movepick.h"

#include <algorithm>
#include <cstring>

#include "board/move.h"
#include "board/see.h"
#include "search/state.h"

namespace {

// The largest history counter: QUIET_BASE plus this stays below the killers.
const int HISTORY_LIMIT = 9999;
static_assert(QUIET_BASE + HISTORY_LIMIT < SECOND_KILLER_SCORE, "quiet moves order after the killers");

enum Stage {
    Done = 0,
    TableMove = 1,
    GenerateCaptures = 2,
    GoodCaptures = 3,
    FirstKiller = 4,
    SecondKiller = 5,
    GenerateQuiets = 6,
    Quiets = 7,
    LosingCaptures = 8,
    EvasionTableMove = 9,
    GenerateEvasions = 10,
    Evasions = 11
};

inline int captureScore(Move m) {
    return CAPTURE_BASE + VICTIM_WEIGHT * PieceValue[moveCaptured(m)] - PieceValue[movePiece(m)] +
           VICTIM_WEIGHT * PieceValue[movePromotion(m)];
}

inline int historyScore(const Worker& s, Move m) {
    return s.history[s.pos.side][movePiece(m)][moveTo(m)] + QUIET_BASE;
}

// A capture worth at least its capturer, or one that the exchange does not lose.
inline bool isGoodCapture(const Position& pos, Move m) {
    return PieceValue[moveCaptured(m)] >= PieceValue[movePiece(m)] || seeNotNegative(pos, m);
}

}  // namespace

void initPicker(Worker& s, int ply, Move ttMove, bool inCheck) {
    PlyMoves& list = s.stack[ply].moves;
    list.stage = inCheck ? EvasionTableMove : TableMove;
    list.ttMove = ttMove;
    list.index = 0;
    list.count = 0;
    list.badIndex = MAX_MOVES - 1;
}

template <NodeType Type>
Move nextMove(Worker& s, int ply, int* score) {
    PlyMoves& list = s.stack[ply].moves;
    const Position& pos = s.pos;
    for (;;) {
        switch (list.stage) {
        case TableMove:
        case EvasionTableMove:
            list.stage = list.stage == TableMove ? GenerateCaptures : GenerateEvasions;
            if (isPseudoLegal(pos, list.ttMove)) {
                *score = TT_MOVE_SCORE;
                return list.ttMove;
            }
            list.ttMove = MOVE_NONE;
            break;

        case GenerateCaptures: {
            list.badIndex = MAX_MOVES - 1;
            list.index = 0;
            int n = generateCaptures(pos, list.entries, MAX_MOVES);
            list.count = uint32_t(n);
            if (n == 0) {
                list.stage = FirstKiller;
                break;
            }
            for (int i = 0; i < n; i++) {
                MoveEntry& e = list.entries[i];
                if (moveCaptured(e.move) || movePromotion(e.move) == QUEEN)
                    e.score = captureScore(e.move);
                else
                    e.score = QUIET_BASE;  // an under-promotion without capture
            }
            sortMoves(list.entries, n);
            list.stage = GoodCaptures;
            break;
        }

        case GoodCaptures:
            while (list.index < list.count) {
                const MoveEntry e = list.entries[list.index++];
                if (isGoodCapture(pos, e.move)) {
                    if (e.move == list.ttMove) continue;
                    *score = e.score;
                    return e.move;
                }
                // Losing captures wait at the top of the list until the end.
                list.entries[list.badIndex--] = e;
            }
            list.stage = FirstKiller;
            break;

        case FirstKiller:
        case SecondKiller: {
            const bool first = list.stage == FirstKiller;
            list.stage = first ? SecondKiller : GenerateQuiets;
            const Move killer = s.stack[ply].killers[first ? 0 : 1];
            if (killer != list.ttMove && isPseudoLegal(pos, killer)) {
                *score = first ? FIRST_KILLER_SCORE : SECOND_KILLER_SCORE;
                return killer;
            }
            break;
        }

        case GenerateQuiets: {
            // The free room ends below the losing captures parked at the top.
            const int room = int(list.badIndex) + 1 - int(list.count);
            MoveEntry* start = list.entries + list.count;
            int n = room > 0 ? generateQuiets(pos, start, room) : 0;
            if (n == 0) {
                list.count = list.badIndex;
                list.index = MAX_MOVES - 1;
                list.stage = LosingCaptures;
                break;
            }
            for (int i = 0; i < n; i++) start[i].score = historyScore(s, start[i].move);
            sortMoves(start, n);
            list.count += uint32_t(n);
            list.stage = Quiets;
            break;
        }

        case Quiets:
            while (list.index < list.count) {
                const MoveEntry e = list.entries[list.index++];
                if (e.move == list.ttMove || e.move == s.stack[ply].killers[0] ||
                    e.move == s.stack[ply].killers[1])
                    continue;
                *score = e.score;
                return e.move;
            }
            list.count = list.badIndex;
            list.index = MAX_MOVES - 1;
            list.stage = LosingCaptures;
            break;

        case LosingCaptures:
            while (list.index > list.count) {
                const MoveEntry e = list.entries[list.index--];
                if (e.move == list.ttMove) continue;
                *score = e.score;
                return e.move;
            }
            list.stage = Done;
            break;

        case GenerateEvasions: {
            int n = generateEvasions(pos, list.entries, MAX_MOVES);
            list.count = uint32_t(n);
            if (n == 0) {
                list.stage = Done;
                break;
            }
            for (int i = 0; i < n; i++) {
                MoveEntry& e = list.entries[i];
                if (moveCaptured(e.move) || movePromotion(e.move) == QUEEN)
                    e.score = captureScore(e.move);
                else if (e.move == s.stack[ply].killers[0])
                    e.score = FIRST_KILLER_SCORE;
                else if (e.move == s.stack[ply].killers[1])
                    e.score = SECOND_KILLER_SCORE;
                else
                    e.score = historyScore(s, e.move);
            }
            sortMoves(list.entries, n);
            list.index = 1;
            list.stage = Evasions;
            if (list.entries[0].move != list.ttMove) {
                *score = list.entries[0].score;
                return list.entries[0].move;
            }
            break;
        }

        case Evasions:
            while (list.index < list.count) {
                const MoveEntry e = list.entries[list.index++];
                if (e.move == list.ttMove) continue;
                *score = e.score;
                return e.move;
            }
            list.stage = Done;
            break;

        default:
            return MOVE_NONE;
        }
    }
}

Move peekNextMove(const Worker& s, int ply) {
    const PlyMoves& list = s.stack[ply].moves;
    switch (list.stage) {
    case GoodCaptures:
    case Quiets:
    case Evasions:
        return list.index < list.count ? list.entries[list.index].move : MOVE_NONE;
    case LosingCaptures:
        return list.index > list.count ? list.entries[list.index].move : MOVE_NONE;
    default:
        return MOVE_NONE;
    }
}

// Each entry in turn is carried down the list: at every earlier entry with a
// lower score the two exchange and the lower one is carried on. The first i
// entries are in descending order before entry i is taken in, so it exchanges
// with nothing when it is not above the last of them. Whether an entry
// exchanges is close to a coin toss, so the exchange is done with masks on
// the entries' bits rather than with a branch the processor would mispredict.
void sortMoves(MoveEntry* entries, int n) {
    static_assert(sizeof(MoveEntry) == sizeof(uint64_t), "an entry exchanges as one word");
    for (int i = 1; i < n; i++) {
        int32_t heldScore = entries[i].score;
        if (heldScore <= entries[i - 1].score) continue;
        uint64_t held;
        memcpy(&held, &entries[i], sizeof held);
        for (int j = 0; j < i; j++) {
            uint64_t current;
            memcpy(&current, &entries[j], sizeof current);
            const int32_t currentScore = entries[j].score;
            const uint64_t exchange = 0 - uint64_t(heldScore > currentScore);  // all ones or zero
            const uint64_t difference = (held ^ current) & exchange;
            current ^= difference;
            held ^= difference;
            memcpy(&entries[j], &current, sizeof current);
            heldScore = std::min(heldScore, currentScore);  // the lower one goes on
        }
        memcpy(&entries[i], &held, sizeof held);
    }
}

void updateKillersAndHistory(Worker& s, int ply, Move m, int colour, int depth) {
    Move* killers = s.stack[ply].killers;
    if (killers[0] != m) {
        killers[1] = killers[0];
        killers[0] = m;
    }
    int32_t& counter = s.history[colour][movePiece(m)][moveTo(m)];
    const int plies = depth / ONE_PLY;
    const int updated = counter + plies * plies;
    // Past the limit the update is dropped, so quiet scores stay below killers.
    if (updated <= HISTORY_LIMIT) counter = updated;
}

namespace {

void clearKillers(Worker& s) {
    for (PlyState& ply : s.stack) ply.killers[0] = ply.killers[1] = MOVE_NONE;
}

}  // namespace

void clearKillersAndHistory(Worker& s) {
    clearKillers(s);
    memset(s.history, 0, sizeof s.history);
}

void ageKillersAndHistory(Worker& s) {
    clearKillers(s);
    for (auto& side : s.history)
        for (auto& piece : side)
            for (int32_t& score : piece) score /= 2;
}

template Move nextMove<NodeType::PV>(Worker&, int, int*);
template Move nextMove<NodeType::NonPV>(Worker&, int, int*);
