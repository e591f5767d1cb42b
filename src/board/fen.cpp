#include "board/fen.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/movetext.h"

namespace {

enum ScanState { Placement, SideLetter, SideSpace, Castling, EnPassant, Halfmove, Fullmove };

const char BlackLetters[] = " pnbrqk";
const char WhiteLetters[] = " PNBRQK";

int lookup(const char* letters, char c) {
    const char* p = strchr(letters, c);
    return (p && c) ? int(p - letters) : -1;
}

// The en-passant field once it has ended; an empty one names no square and
// is refused rather than guessed.
bool endEnPassantField(FenRecord& rec, bool dash, int letter) {
    if (!dash && letter < 0) return false;
    rec.epFile = dash ? 0 : uint8_t(letter + 1);
    return true;
}

}  // namespace

bool scanFEN(const char* text, FenRecord& out, FenCheck check, CastlingRules rules) {
    const bool pawnRankRule = check == FenCheck::Strict;
    FenRecord rec;
    memset(&rec, 0, sizeof(rec));
    int counts[2][8] = {};
    int state = Placement;
    int file = 0, rank = 7;
    int epLetter = -1, epIndex = 0;
    bool epDash = false;
    unsigned halfmove = 0;
    int digits = 0;

    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);; p++) {
        unsigned char c = *p;
        if (c == 0) break;
        if (c < 0x20 || c > 0x7F) return false;
        bool ended = false;
        switch (state) {
        case Placement: {
            if (file >= 8) {
                if (c == ' ') state = SideLetter;
                else if (c == '/' && rank > 0) { rank--; file = 0; }
                else return false;
                break;
            }
            if (c == '/') { rank--; file = 0; break; }
            if (c >= '1' && c <= '8') {
                file += c - '0';
                if (file > 8 || rank < 0) return false;
                break;
            }
            int colour = BLACK, type = lookup(BlackLetters, char(c));
            if (type < 0) { colour = WHITE; type = lookup(WhiteLetters, char(c)); }
            if (type < 0 || rank < 0) return false;
            int limit = type == PAWN ? 8 : type == KING ? 1 : 9;
            if (++counts[colour][type] > limit) return false;
            if (type != NO_PIECE) {
                if (pawnRankRule && type == PAWN && (rank == 0 || rank == 7)) return false;
                rec.type[makeSquare(file, rank)] = uint8_t(type);
                rec.colour[makeSquare(file, rank)] = uint8_t(colour);
            }
            file++;
            break;
        }
        case SideLetter:
            if (c == 'w') rec.side = WHITE;
            else if (c == 'b') rec.side = BLACK;
            else return false;
            state = SideSpace;
            break;
        case SideSpace:
            if (c != ' ') return false;
            state = Castling;
            break;
        case Castling:
            if (c == 'K') rec.castling |= 1;
            else if (c == 'Q') rec.castling |= 2;
            else if (c == 'k') rec.castling |= 4;
            else if (c == 'q') rec.castling |= 8;
            else if (rules == CastlingRules::Chess960 && c >= 'A' && c <= 'H')
                rec.castlingFiles[WHITE] |= uint8_t(1 << (c - 'A'));
            else if (rules == CastlingRules::Chess960 && c >= 'a' && c <= 'h')
                rec.castlingFiles[BLACK] |= uint8_t(1 << (c - 'a'));
            else if (c == ' ') state = EnPassant;
            else if (c != '-') return false;
            break;
        case EnPassant:
            if (c == ' ') {
                if (!endEnPassantField(rec, epDash, epLetter)) return false;
                state = Halfmove;
            } else if (c == '-') {
                epDash = true;
                epIndex++;
            } else if (c == ';') {
                // skipped
            } else if (c >= 'a' && c <= 'h' && epIndex == 0) {
                epLetter = c - 'a';
                epIndex++;
            } else if (c >= '1' && c <= '8' && epIndex == 1) {
                epIndex++;
            } else {
                return false;
            }
            break;
        case Halfmove:
        case Fullmove:
            if (c >= '0' && c <= '9') {
                if (++digits > 30) return false;
                if (state == Halfmove) halfmove = (halfmove * 10 + (c - '0')) & 0xFF;
            } else if (c == ' ') {
                if (state == Halfmove) {
                    rec.halfmoveClock = uint8_t(halfmove);
                    state = Fullmove;
                    digits = 0;
                } else {
                    ended = true;
                }
            } else {
                ended = true;
            }
            break;
        }
        if (ended) break;
    }
    // Four fields (EPD records, some front ends) end after the en-passant
    // square: no move has been made towards the fifty-move rule.
    if (state == EnPassant && (check == FenCheck::Strict || !endEnPassantField(rec, epDash, epLetter)))
        return false;
    if (state < EnPassant) return false;
    out = rec;
    return true;
}

namespace {

bool isPieceAt(const FenRecord& rec, int sq, int colour, int type) {
    return rec.type[sq] == type && rec.colour[sq] == colour;
}

// Chess960: each right of the record goes with a rook on its king's back
// rank: a file letter names the rook, K or Q (k or q) the outermost one on
// that side of the king; of several named on one side the outermost counts.
// Rights that find no rook are dropped. A right whose king or rook stands
// off e1/e8 and the corners makes the position a Chess960 one.
void tieRightsToRooks(const FenRecord& rec, Position& pos) {
    setStandardCastlingRooks(pos);
    pos.castling = 0;
    for (int colour = BLACK; colour <= WHITE; colour++) {
        const int rank = colour == WHITE ? 0 : 7;
        int kingFile = -1;
        for (int f = 0; f < 8; f++)
            if (isPieceAt(rec, makeSquare(f, rank), colour, KING)) kingFile = f;
        if (kingFile < 0) continue;
        for (bool kingSide : {true, false}) {
            const int index = castlingIndex(colour, kingSide);
            const bool outermostNamed = rec.castling & (1 << index);
            const int step = kingSide ? -1 : 1;
            // From the corner towards the king: the first rook found is the outermost.
            for (int f = kingSide ? 7 : 0; f != kingFile; f += step) {
                const int sq = makeSquare(f, rank);
                if (!isPieceAt(rec, sq, colour, ROOK)) continue;
                if (!outermostNamed && !(rec.castlingFiles[colour] & (1 << f))) continue;
                pos.castling |= uint8_t(1 << index);
                pos.castlingRook[index] = uint8_t(sq);
                if (kingFile != 4 || f != (kingSide ? 7 : 0)) pos.chess960 = 1;
                break;
            }
        }
    }
}

void buildFromRecord(Position& pos, const FenRecord& rec, CastlingRules rules) {
    memset(&pos, 0, offsetof(Position, undoCount));
    for (int sq = 0; sq < 64; sq++)
        if (rec.type[sq]) pos.pieces[rec.colour[sq]][rec.type[sq]] |= SquareBit[sq];
    pos.side = rec.side;
    if (rules == CastlingRules::Chess960) {
        tieRightsToRooks(rec, pos);
    } else {
        pos.castling = rec.castling;
        setStandardCastlingRooks(pos);
    }
    pos.epFile = rec.epFile;
    pos.halfmoveClock = rec.halfmoveClock;
    // A colour without a king keeps a placeholder square; play refuses such positions.
    pos.kingSquare[BLACK] = pos.kingSquare[WHITE] = 0;
    rebuildDerivedFields(pos);
    pos.undoCount = 0;
    pos.historyCount = 0;
}

}  // namespace

bool readFEN(Position& pos, const char* text, CastlingRules rules) {
    FenRecord rec;
    if (!scanFEN(text, rec, FenCheck::Play, rules)) return false;
    buildFromRecord(pos, rec, rules);
    return true;
}

// Castling rights whose king or rook is not at home (the Chess960 rules drop
// them while tying rights to rooks), and an en-passant file with no pawn that
// could just have made the double push, would make the generators emit moves
// for pieces that are not there. Play drops them.
static void dropImpossibleRights(FenRecord& rec, CastlingRules rules) {
    struct Right { uint8_t bit; int colour; int king; int rook; };
    const Right rights[4] = {{1, WHITE, E1, H1}, {2, WHITE, E1, A1}, {4, BLACK, E8, H8}, {8, BLACK, E8, A8}};
    if (rules == CastlingRules::Standard) {
        for (const Right& r : rights) {
            bool kingHome = rec.type[r.king] == KING && rec.colour[r.king] == r.colour;
            bool rookHome = rec.type[r.rook] == ROOK && rec.colour[r.rook] == r.colour;
            if (!kingHome || !rookHome) rec.castling &= uint8_t(~r.bit);
        }
    }
    if (rec.epFile) {
        int f = rec.epFile - 1;
        // White to move: the target is on rank 6, the black pawn on rank 5.
        int target = rec.side == WHITE ? makeSquare(f, 5) : makeSquare(f, 2);
        int pawnSq = rec.side == WHITE ? target - 8 : target + 8;
        int origin = rec.side == WHITE ? target + 8 : target - 8;
        bool pawnThere = rec.type[pawnSq] == PAWN && rec.colour[pawnSq] == (rec.side ^ 1);
        if (!pawnThere || rec.type[target] || rec.type[origin]) rec.epFile = 0;
    }
}

bool setupPlayableFEN(Position& pos, const char* text, CastlingRules rules) {
    FenRecord rec;
    if (!scanFEN(text, rec, FenCheck::Play, rules)) return false;
    int kings[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++)
        if (rec.type[sq] == KING) kings[rec.colour[sq]]++;
    if (kings[BLACK] != 1 || kings[WHITE] != 1) return false;
    dropImpossibleRights(rec, rules);
    // Check the side not to move on a scratch copy before touching the position.
    Position scratch;
    buildFromRecord(scratch, rec, rules);
    if (isAttacked(scratch, scratch.kingSquare[scratch.xside], scratch.side)) return false;
    buildFromRecord(pos, rec, rules);
    return true;
}

namespace {

// X-FEN: a right's rook is named by K or Q (k or q) unless another rook of
// its colour stands further out on the same side.
bool isOutermostRook(const Position& pos, int index) {
    const int colour = index < 2 ? WHITE : BLACK;
    const int rook = pos.castlingRook[index];
    const Bitboard rank = Bitboard(0xFF) << (colour == WHITE ? 0 : 56);
    const int corner = (colour == WHITE ? 0 : 56) + ((index & 1) ? 0 : 7);
    const Bitboard beyond = (Between[rook][corner] | SquareBit[corner]) & ~SquareBit[rook] & rank;
    return !(beyond & pos.pieces[colour][ROOK]);
}

char* writeCastlingField(const Position& pos, FenStyle style, char* p) {
    static const char standardLetters[4] = {'K', 'Q', 'k', 'q'};
    if (!pos.castling) *p++ = '-';
    for (int index = 0; index < 4; index++) {
        if (!(pos.castling & (1 << index))) continue;
        const bool fileLetter =
            style == FenStyle::Shredder || (style == FenStyle::XFen && !isOutermostRook(pos, index));
        if (fileLetter)
            *p++ = char((index < 2 ? 'A' : 'a') + fileOf(pos.castlingRook[index]));
        else
            *p++ = standardLetters[index];
    }
    return p;
}

}  // namespace

bool writeFEN(const Position& pos, char* buffer, FenStyle style) {
    char* p = buffer;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int sq = makeSquare(file, rank);
            int type = pos.board[sq];
            if (!type) { empty++; continue; }
            if (empty) { *p++ = char('0' + empty); empty = 0; }
            *p++ = colourAt(pos, sq) == WHITE ? WhiteLetters[type] : BlackLetters[type];
        }
        if (empty) *p++ = char('0' + empty);
        if (rank) *p++ = '/';
    }
    *p++ = ' ';
    *p++ = pos.side == WHITE ? 'w' : 'b';
    *p++ = ' ';
    p = writeCastlingField(pos, style, p);
    *p++ = ' ';
    if (pos.epFile) {
        *p++ = char('a' + pos.epFile - 1);
        *p++ = pos.side == WHITE ? '6' : '3';
    } else {
        *p++ = '-';
    }
    sprintf(p, " %u 0", unsigned(pos.halfmoveClock));
    return true;
}

void printBoard(const Position& pos) {
    static const char separator[] = "|---|---|---|---|---|---|---|---|\n";
    fputs(separator, stdout);
    for (int rank = 7; rank >= 0; rank--) {
        char line[64];
        char* p = line;
        *p++ = '|';
        for (int file = 0; file < 8; file++) {
            int sq = makeSquare(file, rank);
            int type = pos.board[sq];
            *p++ = ' ';
            *p++ = !type ? ' ' : colourAt(pos, sq) == WHITE ? WhiteLetters[type] : BlackLetters[type];
            *p++ = ' ';
            *p++ = '|';
        }
        *p++ = '\n';
        *p = 0;
        fputs(line, stdout);
        fputs(separator, stdout);
    }
    fputs(pos.side == WHITE ? "White to play\n" : "Black to play\n", stdout);
}
