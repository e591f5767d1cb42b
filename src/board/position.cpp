#include "board/position.h"

#include <cstddef>
#include <cstring>

#include "board/bitboard.h"

const int PhaseWeight[8] = {0, 0, 1, 1, 2, 4, 0, 0};
const int PhaseClassTable[32] = {3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// One 4-bit count per colour and type: black in bits 0-19, white from bit 32.
const uint64_t MaterialSignatureUnit[2][8] = {
    {0, 0x1ULL, 0x10ULL, 0x100ULL, 0x1000ULL, 0x10000ULL, 0, 0},
    {0, 0x1ULL << 32, 0x10ULL << 32, 0x100ULL << 32, 0x1000ULL << 32, 0x10000ULL << 32, 0, 0},
};

namespace {

// The Zobrist numbers come from splitmix64 seeded with ZOBRIST_SEED, drawn in
// this order: pieces (type 1..6, colour black then white, square a1..h8), then
// the eight en-passant files. A few entries are then pinned to fixed values
// (see below) that books and tests rely on. Every build computes the same set
// at compile time, so book files are portable between the three programs.
constexpr uint64_t ZOBRIST_SEED = 0x5641534B4F523137ULL;  // "VASKOR17"

constexpr uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

struct ZobristSet {
    uint64_t piece[8][2][64];
    uint64_t castling[16];
    uint64_t epFile[8];
};

constexpr ZobristSet buildZobrist() {
    ZobristSet z{};
    uint64_t state = ZOBRIST_SEED;
    for (int t = PAWN; t <= KING; t++)
        for (int c = 0; c < 2; c++)
            for (int s = 0; s < 64; s++) z.piece[t][c][s] = splitmix64(state);
    for (int f = 0; f < 8; f++) z.epFile[f] = splitmix64(state);
    z.piece[PAWN][BLACK][A1] = 0x64D79B552A559D7FULL;
    z.piece[PAWN][WHITE][A1] = 0x97F3A778E242D0CFULL;
    z.piece[KNIGHT][BLACK][A1] = 0x6239A2197582A8A8ULL;
    z.epFile[0] = 0x9052FED81A8CA4FAULL;
    const uint64_t single[4] = {0x71FDDF9EF5B5DEF6ULL, 0xD4D61614CC333541ULL, 0xD08A0694CD7F72A7ULL,
                                0x686CFE3EA1889281ULL};
    for (int rights = 0; rights < 16; rights++) {
        uint64_t k = 0;
        for (int b = 0; b < 4; b++)
            if (rights & (1 << b)) k ^= single[b];
        z.castling[rights] = k;
    }
    return z;
}

constexpr ZobristSet Zobrist = buildZobrist();

}  // namespace

#define ZOBRIST_ROW(t, c)                                                                       \
    {Zobrist.piece[t][c][0], Zobrist.piece[t][c][1], Zobrist.piece[t][c][2], Zobrist.piece[t][c][3], \
     Zobrist.piece[t][c][4], Zobrist.piece[t][c][5], Zobrist.piece[t][c][6], Zobrist.piece[t][c][7], \
     Zobrist.piece[t][c][8], Zobrist.piece[t][c][9], Zobrist.piece[t][c][10], Zobrist.piece[t][c][11], \
     Zobrist.piece[t][c][12], Zobrist.piece[t][c][13], Zobrist.piece[t][c][14], Zobrist.piece[t][c][15], \
     Zobrist.piece[t][c][16], Zobrist.piece[t][c][17], Zobrist.piece[t][c][18], Zobrist.piece[t][c][19], \
     Zobrist.piece[t][c][20], Zobrist.piece[t][c][21], Zobrist.piece[t][c][22], Zobrist.piece[t][c][23], \
     Zobrist.piece[t][c][24], Zobrist.piece[t][c][25], Zobrist.piece[t][c][26], Zobrist.piece[t][c][27], \
     Zobrist.piece[t][c][28], Zobrist.piece[t][c][29], Zobrist.piece[t][c][30], Zobrist.piece[t][c][31], \
     Zobrist.piece[t][c][32], Zobrist.piece[t][c][33], Zobrist.piece[t][c][34], Zobrist.piece[t][c][35], \
     Zobrist.piece[t][c][36], Zobrist.piece[t][c][37], Zobrist.piece[t][c][38], Zobrist.piece[t][c][39], \
     Zobrist.piece[t][c][40], Zobrist.piece[t][c][41], Zobrist.piece[t][c][42], Zobrist.piece[t][c][43], \
     Zobrist.piece[t][c][44], Zobrist.piece[t][c][45], Zobrist.piece[t][c][46], Zobrist.piece[t][c][47], \
     Zobrist.piece[t][c][48], Zobrist.piece[t][c][49], Zobrist.piece[t][c][50], Zobrist.piece[t][c][51], \
     Zobrist.piece[t][c][52], Zobrist.piece[t][c][53], Zobrist.piece[t][c][54], Zobrist.piece[t][c][55], \
     Zobrist.piece[t][c][56], Zobrist.piece[t][c][57], Zobrist.piece[t][c][58], Zobrist.piece[t][c][59], \
     Zobrist.piece[t][c][60], Zobrist.piece[t][c][61], Zobrist.piece[t][c][62], Zobrist.piece[t][c][63]}
#define ZOBRIST_TYPE(t) {ZOBRIST_ROW(t, 0), ZOBRIST_ROW(t, 1)}

const uint64_t ZobristPiece[8][2][64] = {ZOBRIST_TYPE(0), ZOBRIST_TYPE(1), ZOBRIST_TYPE(2), ZOBRIST_TYPE(3),
                                         ZOBRIST_TYPE(4), ZOBRIST_TYPE(5), ZOBRIST_TYPE(6), ZOBRIST_TYPE(7)};
const uint64_t ZobristCastling[16] = {
    Zobrist.castling[0],  Zobrist.castling[1],  Zobrist.castling[2],  Zobrist.castling[3],
    Zobrist.castling[4],  Zobrist.castling[5],  Zobrist.castling[6],  Zobrist.castling[7],
    Zobrist.castling[8],  Zobrist.castling[9],  Zobrist.castling[10], Zobrist.castling[11],
    Zobrist.castling[12], Zobrist.castling[13], Zobrist.castling[14], Zobrist.castling[15]};
const uint64_t ZobristEpFile[8] = {Zobrist.epFile[0], Zobrist.epFile[1], Zobrist.epFile[2], Zobrist.epFile[3],
                                   Zobrist.epFile[4], Zobrist.epFile[5], Zobrist.epFile[6], Zobrist.epFile[7]};
const uint64_t ZobristSide = 0xF039404E0DD3333FULL;

uint64_t computeKey(const Position& pos) {
    uint64_t key = 0;
    for (int c = 0; c < 2; c++)
        for (int t = PAWN; t <= KING; t++)
            for (Bitboard b = pos.pieces[c][t]; b;) key ^= ZobristPiece[t][c][popLsb(b)];
    if (pos.epFile) key ^= ZobristEpFile[pos.epFile - 1];
    key ^= ZobristCastling[pos.castling];
    if (pos.side == BLACK) key ^= ZobristSide;
    return key;
}

uint64_t computePawnKey(const Position& pos) {
    uint64_t key = 0;
    for (int c = 0; c < 2; c++)
        for (Bitboard b = pos.pieces[c][PAWN]; b;) key ^= ZobristPiece[PAWN][c][popLsb(b)];
    return key;
}

void rebuildDerivedFields(Position& pos) {
    pos.colourPieces[BLACK] = pos.colourPieces[WHITE] = 0;
    pos.material[BLACK] = pos.material[WHITE] = 0;
    pos.phase[BLACK] = pos.phase[WHITE] = 0;
    pos.materialSignature = 0;
    memset(pos.board, 0, sizeof(pos.board));
    for (int c = 0; c < 2; c++) {
        pos.pieces[c][NO_PIECE] = pos.pieces[c][7] = 0;
        for (int t = PAWN; t <= KING; t++) {
            for (Bitboard b = pos.pieces[c][t]; b;) {
                int sq = popLsb(b);
                pos.board[sq] = uint8_t(t);
                pos.material[c] += PieceValue[t];
                pos.phase[c] += PhaseWeight[t];
                pos.materialSignature += MaterialSignatureUnit[c][t];
                if (t == KING) pos.kingSquare[c] = sq;
            }
            pos.colourPieces[c] |= pos.pieces[c][t];
        }
    }
    pos.occupied = pos.colourPieces[BLACK] | pos.colourPieces[WHITE];
    pos.xside = pos.side ^ 1;
    pos.phaseClass = phaseClassOf(pos.phase[BLACK] + pos.phase[WHITE]);
    pos.key = computeKey(pos);
    pos.pawnKey = computePawnKey(pos);
}

void setStandardCastlingRooks(Position& pos) {
    pos.castlingRook[castlingIndex(WHITE, true)] = H1;
    pos.castlingRook[castlingIndex(WHITE, false)] = A1;
    pos.castlingRook[castlingIndex(BLACK, true)] = H8;
    pos.castlingRook[castlingIndex(BLACK, false)] = A8;
    pos.chess960 = 0;
}

void clearPosition(Position& pos) {
    memset(&pos, 0, sizeof(pos));
    pos.side = WHITE;
    pos.xside = BLACK;
    pos.castling = 15;
    pos.phaseClass = 3;
}

void setStartPosition(Position& pos) {
    memset(&pos, 0, offsetof(Position, undoCount));
    static const uint8_t backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int f = 0; f < 8; f++) {
        pos.pieces[WHITE][backRank[f]] |= Bitboard(1) << f;
        pos.pieces[BLACK][backRank[f]] |= Bitboard(1) << (56 + f);
        pos.board[f] = pos.board[56 + f] = backRank[f];
        pos.board[8 + f] = pos.board[48 + f] = PAWN;
    }
    pos.pieces[WHITE][PAWN] = 0x000000000000FF00ULL;
    pos.pieces[BLACK][PAWN] = 0x00FF000000000000ULL;
    pos.colourPieces[WHITE] = 0x000000000000FFFFULL;
    pos.colourPieces[BLACK] = 0xFFFF000000000000ULL;
    pos.occupied = pos.colourPieces[WHITE] | pos.colourPieces[BLACK];
    pos.side = WHITE;
    pos.xside = BLACK;
    pos.castling = 15;
    setStandardCastlingRooks(pos);
    pos.epFile = 0;
    pos.halfmoveClock = 0;
    pos.kingSquare[WHITE] = E1;
    pos.kingSquare[BLACK] = E8;
    pos.material[WHITE] = pos.material[BLACK] = 4075;
    pos.phase[WHITE] = pos.phase[BLACK] = 12;
    pos.phaseClass = 0;
    pos.materialSignature = 0x0001222800012228ULL;
    pos.key = computeKey(pos);
    pos.pawnKey = computePawnKey(pos);
    pos.undoCount = 0;
    pos.historyCount = 0;
}

bool positionIsConsistent(const Position& pos) {
    Position fresh;
    memcpy(&fresh, &pos, offsetof(Position, undoCount));
    rebuildDerivedFields(fresh);
    if (fresh.pieces[BLACK][KING] && fresh.kingSquare[BLACK] != pos.kingSquare[BLACK]) return false;
    if (fresh.pieces[WHITE][KING] && fresh.kingSquare[WHITE] != pos.kingSquare[WHITE]) return false;
    return memcmp(fresh.board, pos.board, 64) == 0 && fresh.occupied == pos.occupied &&
           fresh.colourPieces[0] == pos.colourPieces[0] && fresh.colourPieces[1] == pos.colourPieces[1] &&
           fresh.key == pos.key && fresh.pawnKey == pos.pawnKey && fresh.material[0] == pos.material[0] &&
           fresh.material[1] == pos.material[1] && fresh.phase[0] == pos.phase[0] &&
           fresh.phase[1] == pos.phase[1] && fresh.phaseClass == pos.phaseClass &&
           fresh.materialSignature == pos.materialSignature && fresh.xside == (pos.side ^ 1) &&
           (pos.colourPieces[0] & pos.colourPieces[1]) == 0;
}
