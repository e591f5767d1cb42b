#include "board/makemove.h"

#include "board/bitboard.h"
#include "board/move.h"

const int CastleRookFrom[2][8] = {{0, 0, A8, 0, 0, 0, H8, 0}, {0, 0, A1, 0, 0, 0, H1, 0}};
const int CastleRookTo[2][8] = {{0, 0, D8, 0, 0, 0, F8, 0}, {0, 0, D1, 0, 0, 0, F1, 0}};
const uint8_t KingMoveCastleMask[2] = {0xF3, 0xFC};
const int EpCaptureOffset[2] = {8, -8};

namespace {

// Rights lost when a rook leaves or is taken on a corner square.
inline uint8_t cornerRight(int sq) {
    switch (sq) {
    case H1: return 1;
    case A1: return 2;
    case H8: return 4;
    case A8: return 8;
    default: return 0;
    }
}

// Chess960: the rights whose rook starts on the square.
inline uint8_t rookRight(const Position& pos, int sq) {
    uint8_t rights = 0;
    for (int i = 0; i < 4; i++)
        if (pos.castlingRook[i] == sq) rights |= uint8_t(1 << i);
    return rights;
}

inline uint8_t rightsOfRookSquare(const Position& pos, int sq) {
    return pos.chess960 ? rookRight(pos, sq) : cornerRight(sq);
}

// The castling rook jumps between its start square and the square beside the
// king, in either direction: the bitboards flip both squares. (A Chess960
// rook already on its castled square does not move; the caller skips it.)
inline void moveCastlingRook(Position& pos, int us, int fromSq, int toSq) {
    const Bitboard swap = SquareBit[fromSq] | SquareBit[toSq];
    pos.occupied ^= swap;
    pos.colourPieces[us] ^= swap;
    pos.pieces[us][ROOK] ^= swap;
    pos.board[fromSq] = NO_PIECE;
    pos.board[toSq] = ROOK;
}

}  // namespace

void makeMove(Position& pos, Move m) {
    const int us = pos.side, them = pos.xside;
    const int from = moveFrom(m), to = moveTo(m), piece = movePiece(m);
    const int captured = moveCaptured(m), promotion = movePromotion(m);
    const uint8_t oldCastling = pos.castling;

    UndoRecord& u = pos.undo[pos.undoCount];
    u.key = pos.key;
    u.pawnKey = pos.pawnKey;
    u.move = m;
    u.checkAfter = -1;
    u.castling = pos.castling;
    u.epFile = pos.epFile;
    u.halfmoveClock = pos.halfmoveClock;
    u.phaseClass = uint8_t(pos.phaseClass);
    pos.historyKeys[pos.historyCount++] = pos.key;
    pos.undoCount++;

    pos.halfmoveClock = (captured || piece == PAWN) ? 0 : uint8_t(pos.halfmoveClock + 1);

    // Lift the piece.
    pos.occupied &= SquareClear[from];
    pos.colourPieces[us] &= SquareClear[from];
    pos.pieces[us][piece] &= SquareClear[from];
    pos.key ^= ZobristPiece[piece][us][from];
    pos.board[from] = NO_PIECE;

    if (pos.epFile) pos.key ^= ZobristEpFile[pos.epFile - 1];

    if (piece == PAWN) {
        pos.pawnKey ^= ZobristPiece[PAWN][us][from];
        if (!promotion) pos.pawnKey ^= ZobristPiece[PAWN][us][to];
    }

    if (captured) {
        pos.material[them] -= PieceValue[captured];
        pos.phase[them] -= PhaseWeight[captured];
        pos.materialSignature -= MaterialSignatureUnit[them][captured];
        int capSq = to;
        if (isEnPassant(m)) {
            capSq = to + EpCaptureOffset[us];
            pos.occupied &= SquareClear[capSq];
            pos.board[capSq] = NO_PIECE;
        }
        pos.colourPieces[them] &= SquareClear[capSq];
        pos.pieces[them][captured] &= SquareClear[capSq];
        pos.key ^= ZobristPiece[captured][them][capSq];
        if (captured == PAWN) pos.pawnKey ^= ZobristPiece[PAWN][them][capSq];
        if (captured == ROOK) {
            // Only the opponent's own corners matter: a rook taken on its start square.
            uint8_t right = rightsOfRookSquare(pos, to);
            if (right & (them == WHITE ? 3 : 12)) pos.castling &= uint8_t(~right);
        }
    }

    if (piece == KING) {
        if (isCastle(m)) {
            // The king has left its square, so the rook may land there; the
            // king lands last, so it may take the rook's square.
            const int rookFrom = castlingRookSquare(pos, m), rookTo = CastleRookTo[us][to & 7];
            if (rookFrom != rookTo) {
                moveCastlingRook(pos, us, rookFrom, rookTo);
                pos.key ^= ZobristPiece[ROOK][us][rookTo] ^ ZobristPiece[ROOK][us][rookFrom];
            }
        }
        pos.castling &= KingMoveCastleMask[us];
        pos.kingSquare[us] = to;
    } else if (piece == ROOK) {
        uint8_t right = rightsOfRookSquare(pos, from);
        if (right & (us == WHITE ? 3 : 12)) pos.castling &= uint8_t(~right);
    }

    int placed = piece;
    if (promotion) {
        pos.materialSignature += MaterialSignatureUnit[us][promotion] - MaterialSignatureUnit[us][PAWN];
        pos.material[us] += PieceValue[promotion] - PieceValue[PAWN];
        pos.phase[us] += PhaseWeight[promotion];
        placed = promotion;
    }

    pos.occupied |= SquareBit[to];
    pos.colourPieces[us] |= SquareBit[to];
    pos.pieces[us][placed] |= SquareBit[to];
    pos.key ^= ZobristPiece[placed][us][to];
    pos.board[to] = uint8_t(placed);

    if (isDoublePush(m)) {
        pos.key ^= ZobristEpFile[to & 7];
        pos.epFile = uint8_t((to & 7) + 1);
    } else {
        pos.epFile = 0;
    }

    if (pos.castling != oldCastling) pos.key ^= ZobristCastling[pos.castling] ^ ZobristCastling[oldCastling];

    pos.side = them;
    pos.xside = us;
    pos.key ^= ZobristSide;
    pos.phaseClass = phaseClassOf(pos.phase[BLACK] + pos.phase[WHITE]);
}

void unmakeMove(Position& pos, Move m) {
    const int us = pos.xside, them = pos.side;
    const int from = moveFrom(m), to = moveTo(m), piece = movePiece(m);
    const int captured = moveCaptured(m), promotion = movePromotion(m);

    pos.side = us;
    pos.xside = them;
    pos.historyCount--;

    int placed = piece;
    if (promotion) {
        pos.materialSignature -= MaterialSignatureUnit[us][promotion] - MaterialSignatureUnit[us][PAWN];
        pos.material[us] += PieceValue[PAWN] - PieceValue[promotion];
        pos.phase[us] -= PhaseWeight[promotion];
        placed = promotion;
    }

    pos.pieces[us][placed] &= SquareClear[to];
    pos.colourPieces[us] &= SquareClear[to];
    if (!captured || isEnPassant(m)) {
        pos.occupied &= SquareClear[to];
        pos.board[to] = NO_PIECE;
    }

    if (captured) {
        pos.materialSignature += MaterialSignatureUnit[them][captured];
        pos.material[them] += PieceValue[captured];
        pos.phase[them] += PhaseWeight[captured];
        int capSq = to;
        if (isEnPassant(m)) {
            capSq = to + EpCaptureOffset[us];
            pos.occupied |= SquareBit[capSq];
        }
        pos.colourPieces[them] |= SquareBit[capSq];
        pos.pieces[them][captured] |= SquareBit[capSq];
        pos.board[capSq] = uint8_t(captured);
    }

    if (piece == KING) {
        if (isCastle(m)) {
            const int rookFrom = castlingRookSquare(pos, m), rookTo = CastleRookTo[us][to & 7];
            if (rookFrom != rookTo) moveCastlingRook(pos, us, rookTo, rookFrom);
        }
        pos.kingSquare[us] = from;
    }

    pos.occupied |= SquareBit[from];
    pos.colourPieces[us] |= SquareBit[from];
    pos.pieces[us][piece] |= SquareBit[from];
    pos.board[from] = uint8_t(piece);

    pos.undoCount--;
    const UndoRecord& u = pos.undo[pos.undoCount];
    pos.phaseClass = u.phaseClass;
    pos.key = u.key;
    pos.pawnKey = u.pawnKey;
    pos.castling = u.castling;
    pos.epFile = u.epFile;
    pos.halfmoveClock = u.halfmoveClock;
}

void makeNullMove(Position& pos) {
    UndoRecord& u = pos.undo[pos.undoCount];
    u.key = pos.key;
    u.pawnKey = pos.pawnKey;
    u.move = MOVE_NONE;
    u.checkAfter = -1;
    u.epFile = pos.epFile;
    u.halfmoveClock = pos.halfmoveClock;
    pos.undoCount++;
    pos.halfmoveClock = 0;
    if (pos.epFile) {
        pos.key ^= ZobristEpFile[pos.epFile - 1];
        pos.epFile = 0;
    }
    pos.side ^= 1;
    pos.xside ^= 1;
    pos.key ^= ZobristSide;
}

void unmakeNullMove(Position& pos) {
    pos.side ^= 1;
    pos.xside ^= 1;
    pos.undoCount--;
    const UndoRecord& u = pos.undo[pos.undoCount];
    pos.key = u.key;
    pos.pawnKey = u.pawnKey;
    pos.epFile = u.epFile;
    pos.halfmoveClock = u.halfmoveClock;
}
