// The game on the page: chess.js for the rules, SAN and the end of the
// game; castling of Chess960 (which chess.js does not know) on top: its
// rights kept here by rook file, its moves written as UCI_Chess960 writes
// them, the king taking its own rook (e1h1).
import { Chess } from './node_modules/chess.js/dist/esm/chess.js';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FILES = 'abcdefgh';

// The back rank of Chess960 start position `n` (0 to 959), in the usual
// numbering (518 is the standard position).
export function chess960BackRank(n) {
  const rank = Array(8).fill(null);
  const free = () => rank.map((piece, file) => (piece ? -1 : file)).filter(file => file >= 0);
  let q = n;
  rank[2 * (q % 4) + 1] = 'b';
  q = Math.floor(q / 4);
  rank[2 * (q % 4)] = 'b';
  q = Math.floor(q / 4);
  rank[free()[q % 6]] = 'q';
  q = Math.floor(q / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][q];
  const open = free();
  rank[open[knights[0]]] = 'n';
  rank[open[knights[1]]] = 'n';
  const rest = free();
  rank[rest[0]] = 'r';
  rank[rest[1]] = 'k';
  rank[rest[2]] = 'r';
  return rank.join('');
}

// The FEN of Chess960 start position `n`, castling rights by rook file.
export function chess960Fen(n) {
  const back = chess960BackRank(n);
  const rooks = [...back].map((piece, file) => (piece === 'r' ? FILES[file] : '')).join('');
  const rights = [...rooks].reverse().join('').toUpperCase() + [...rooks].reverse().join('');
  return `${back}/pppppppp/8/8/8/8/PPPPPPPP/${back.toUpperCase()} w ${rights} - 0 1`;
}

function other(color) { return color === 'w' ? 'b' : 'w'; }

export class Game {
  // Throws an Error with a message for a FEN chess.js refuses.
  constructor(fen = START_FEN, chess960 = false) {
    this.startFen = fen;
    this.chess960 = chess960;
    this.uciMoves = [];
    this.sanMoves = [];
    this.rights = { w: [], b: [] };  // Chess960: the files of the rooks that may castle
    const fields = fen.trim().split(/\s+/);
    if (chess960) {
      this.chess = new Chess(START_FEN);
      this.loadWithRights(fields, fields[2] || '-');
    } else {
      this.chess = new Chess();
      this.chess.load(fen);
    }
  }

  loadWithRights(fields, castling) {
    const copy = fields.slice();
    while (copy.length < 6) copy.push(['w', '-', '-', '0', '1'][copy.length - 1]);
    copy[2] = '-';
    this.chess.load(copy.join(' '));
    for (const letter of castling === '-' ? '' : castling) {
      const color = letter === letter.toUpperCase() ? 'w' : 'b';
      const rank = color === 'w' ? '1' : '8';
      const king = this.kingSquare(color);
      let file;
      if ('kq'.includes(letter.toLowerCase())) {
        // X-FEN: the outermost rook on that side of the king.
        const files = [...FILES].filter(f => {
          const piece = this.chess.get(f + rank);
          return piece && piece.type === 'r' && piece.color === color &&
                 (letter.toLowerCase() === 'k' ? f > king[0] : f < king[0]);
        });
        file = letter.toLowerCase() === 'k' ? files[files.length - 1] : files[0];
      } else {
        file = letter.toLowerCase();
      }
      if (file && !this.rights[color].includes(file)) this.rights[color].push(file);
    }
  }

  kingSquare(color) {
    for (const row of this.chess.board())
      for (const cell of row)
        if (cell && cell.type === 'k' && cell.color === color) return cell.square;
    return null;
  }

  turn() { return this.chess.turn(); }
  // The FEN; in Chess960 with the castling rights by rook file (Shredder-FEN).
  fen() {
    const fields = this.chess.fen().split(' ');
    if (this.chess960) {
      const files = color => this.rights[color].slice().sort().reverse().join('');
      fields[2] = (files('w').toUpperCase() + files('b')) || '-';
    }
    return fields.join(' ');
  }
  piece(square) { return this.chess.get(square) || null; }

  // The engine's position command for this game.
  positionCommand() {
    return `fen ${this.startFen}` + (this.uciMoves.length ? ' moves ' + this.uciMoves.join(' ') : '');
  }

  // Chess960 castling moves of the side to move, as [{from, to (the rook),
  // kingTo, rookTo, san}].
  castlingMoves() {
    if (!this.chess960 || this.chess.inCheck()) return [];
    const color = this.turn();
    const rank = color === 'w' ? '1' : '8';
    const king = this.kingSquare(color);
    if (!king || king[1] !== rank) return [];
    const moves = [];
    for (const file of this.rights[color]) {
      const rook = this.chess.get(file + rank);
      if (!rook || rook.type !== 'r' || rook.color !== color) continue;
      const kingSide = file > king[0];
      const kingTo = (kingSide ? 'g' : 'c') + rank;
      const rookTo = (kingSide ? 'f' : 'd') + rank;
      const spanFiles = [king[0], file, kingTo[0], rookTo[0]].map(f => FILES.indexOf(f));
      let clear = true;
      for (let f = Math.min(...spanFiles); f <= Math.max(...spanFiles) && clear; f++) {
        const square = FILES[f] + rank;
        if (square !== king && square !== file + rank && this.chess.get(square)) clear = false;
      }
      const kingFrom = FILES.indexOf(king[0]), kingTarget = FILES.indexOf(kingTo[0]);
      for (let f = Math.min(kingFrom, kingTarget); f <= Math.max(kingFrom, kingTarget) && clear; f++)
        if (this.chess.isAttacked(FILES[f] + rank, other(color))) clear = false;
      if (clear) moves.push({ from: king, to: file + rank, kingTo, rookTo, san: kingSide ? 'O-O' : 'O-O-O' });
    }
    return moves;
  }

  // The squares the piece on `from` may move to (a castling king: to its rook).
  targets(from) {
    const squares = this.chess.moves({ square: from, verbose: true }).map(move => move.to);
    for (const castle of this.castlingMoves()) if (castle.from === from) squares.push(castle.to);
    return [...new Set(squares)];
  }

  // Plays a move given in UCI text; returns its SAN, or null when illegal.
  play(uci) {
    const from = uci.slice(0, 2), to = uci.slice(2, 4), promotion = uci[4];
    let san;
    const castle = this.castlingMoves().find(move => move.from === from && move.to === to);
    if (castle) {
      san = this.castle(castle);
    } else {
      let move;
      try {
        move = this.chess.move({ from, to, promotion });
      } catch (error) {
        return null;
      }
      if (!move) return null;
      san = move.san;
      if (this.chess960) {
        const mover = move.color, rank = mover === 'w' ? '1' : '8';
        if (move.piece === 'k') this.rights[mover] = [];
        if (move.piece === 'r' && from[1] === rank) this.rights[mover] = this.rights[mover].filter(f => f !== from[0]);
        const theirs = other(mover), theirRank = theirs === 'w' ? '1' : '8';
        if (to[1] === theirRank) this.rights[theirs] = this.rights[theirs].filter(f => f !== to[0]);
      }
    }
    this.uciMoves.push(uci);
    this.sanMoves.push(san);
    return san;
  }

  castle(move) {
    const color = this.turn();
    const fields = this.chess.fen().split(' ');
    this.chess.remove(move.from);
    this.chess.remove(move.to);
    this.chess.put({ type: 'k', color }, move.kingTo);
    this.chess.put({ type: 'r', color }, move.rookTo);
    const placement = this.chess.fen().split(' ')[0];
    const fullMove = Number(fields[5]) + (color === 'b' ? 1 : 0);
    this.chess.load([placement, other(color), '-', '-', String(Number(fields[4]) + 1), String(fullMove)].join(' '));
    this.rights[color] = [];
    return move.san + (this.chess.isCheckmate() ? '#' : this.chess.inCheck() ? '+' : '');
  }

  // A copy at the same point, for reading a line of moves ahead.
  copy() {
    const game = Object.create(Game.prototype);
    game.startFen = this.startFen;
    game.chess960 = this.chess960;
    game.uciMoves = this.uciMoves.slice();
    game.sanMoves = this.sanMoves.slice();
    game.rights = { w: this.rights.w.slice(), b: this.rights.b.slice() };
    game.chess = new Chess(this.chess.fen(), { skipValidation: true });
    return game;
  }

  // A line of UCI moves from here in SAN, as far as they are legal.
  sanLine(uciMoves) {
    const game = this.copy();
    const sans = [];
    for (const uci of uciMoves) {
      const san = game.play(uci);
      if (!san) break;
      sans.push(san);
    }
    return sans;
  }

  // A line of UCI moves from here as move text with move numbers ("12... Nf6
  // 13. Bd3"), as far as its moves are legal; empty when the first is not
  // (a line of another position).
  lineText(uciMoves) {
    const whiteFirst = this.turn() === 'w';
    const moveNumber = Number(this.chess.fen().split(' ')[5]);
    return this.sanLine(uciMoves).map((san, index) => {
      const number = moveNumber + Math.floor((index + (whiteFirst ? 0 : 1)) / 2);
      if ((index % 2 === 0) === whiteFirst) return `${number}. ${san}`;
      return index === 0 ? `${number}... ${san}` : san;
    }).join(' ');
  }

  // Null while the game goes on; otherwise why it ended.
  result() {
    if (this.chess.isCheckmate()) return (this.turn() === 'w' ? 'Black' : 'White') + ' wins by checkmate';
    if (this.chess.isStalemate() && this.castlingMoves().length === 0) return 'Draw by stalemate';
    if (this.chess.isInsufficientMaterial()) return 'Draw: insufficient material';
    if (this.chess.isThreefoldRepetition()) return 'Draw by threefold repetition';
    if (this.chess.isDrawByFiftyMoves()) return 'Draw by the fifty-move rule';
    return null;
  }
}
