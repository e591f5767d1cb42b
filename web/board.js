// A board of 64 buttons: pieces as Unicode glyphs, a move made by clicking
// the piece and then its square (a castling king: its rook). It knows no
// rules: the page says which piece may go where.
const GLYPHS = { k: '\u265a', q: '\u265b', r: '\u265c', b: '\u265d', n: '\u265e', p: '\u265f' };
const NAMES = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };
const FILES = 'abcdefgh';

export class Board {
  // element: an empty container. hooks.targets(square) -> squares the piece
  // there may go to (empty when it may not move); hooks.move(from, to).
  constructor(element, hooks) {
    this.element = element;
    this.hooks = hooks;
    this.flipped = false;
    this.selected = null;
    this.marks = [];
    this.lastMove = [];
    this.squares = new Map();
    for (let i = 0; i < 64; i++) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'square';
      button.addEventListener('click', () => this.click(button.dataset.square));
      element.appendChild(button);
    }
    this.layout();
  }

  layout() {
    const buttons = [...this.element.children];
    this.squares.clear();
    buttons.forEach((button, index) => {
      const row = Math.floor(index / 8), column = index % 8;
      const file = this.flipped ? 7 - column : column, rank = this.flipped ? row + 1 : 8 - row;
      const square = FILES[file] + rank;
      button.dataset.square = square;
      button.classList.toggle('dark', (file + rank) % 2 === 1);
      button.classList.toggle('light', (file + rank) % 2 === 0);
      this.squares.set(square, button);
    });
  }

  flip() {
    this.flipped = !this.flipped;
    this.layout();
    if (this.position) this.show(this.position, this.lastMove);
  }

  // position: square -> {type, color} or null for every square.
  show(position, lastMove = []) {
    this.position = position;
    this.lastMove = lastMove;
    this.selected = null;
    this.marks = [];
    for (const [square, button] of this.squares) {
      const piece = position(square);
      button.textContent = piece ? GLYPHS[piece.type] : '';
      button.classList.toggle('white-piece', !!piece && piece.color === 'w');
      button.classList.toggle('black-piece', !!piece && piece.color === 'b');
      button.setAttribute('aria-label', square + (piece ? ` ${piece.color === 'w' ? 'white' : 'black'} ${NAMES[piece.type]}` : ''));
      button.classList.remove('selected', 'target');
      button.classList.toggle('last', lastMove.includes(square));
    }
  }

  click(square) {
    if (this.selected && this.marks.includes(square)) {
      const from = this.selected;
      this.unselect();
      this.hooks.move(from, square);
      return;
    }
    this.unselect();
    const targets = this.hooks.targets(square);
    if (!targets.length) return;
    this.selected = square;
    this.marks = targets;
    this.squares.get(square).classList.add('selected');
    for (const target of targets) this.squares.get(target).classList.add('target');
  }

  unselect() {
    if (this.selected) this.squares.get(this.selected).classList.remove('selected');
    for (const target of this.marks) this.squares.get(target).classList.remove('target');
    this.selected = null;
    this.marks = [];
  }
}
