// Piece-square values by colour, piece type and square. Black's values are
// White's on the vertically mirrored square.
#pragma once

extern int PieceSquareMg[2][8][64];
extern int PieceSquareEg[2][8][64];

void initPieceSquareTables();
