// The page: a game against Vaskor or an analysis, on the board of board.js,
// with the engine of engine.js in its worker.
import { Board } from './board.js';
import { Engine } from './engine.js';
import { Game, START_FEN, chess960Fen } from './game.js';

const $ = id => document.getElementById(id);
const MAX_LOG_LINES = 400;

let game = new Game();
let engine = null;
let analysing = false;     // an infinite search runs on the board's position
let engineThinking = false;  // the engine searches its move in a game
const lines = new Map();   // multipv -> the cells of that line's latest row

function showError(message) {
  $('error').textContent = message;
  $('error').hidden = false;
}

function clearError() { $('error').hidden = true; }

function log(line) {
  const element = $('log');
  const text = element.textContent.split('\n');
  text.push(line);
  element.textContent = text.slice(-MAX_LOG_LINES).join('\n');
}

const board = new Board($('board'), {
  targets(square) {
    if (!engine || engineThinking || game.result()) return [];
    const piece = game.piece(square);
    if (!piece || piece.color !== game.turn()) return [];
    return game.targets(square);
  },
  move(from, to) {
    const piece = game.piece(from);
    const promotion = piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1') ? $('promotion').value : '';
    userMove(from + to + promotion);
  },
});

function render() {
  const last = game.uciMoves[game.uciMoves.length - 1];
  board.show(square => game.piece(square), last ? [last.slice(0, 2), last.slice(2, 4)] : []);
  const moves = $('moves');
  moves.textContent = '';
  for (let i = 0; i < game.sanMoves.length; i += 2) {
    const item = document.createElement('li');
    item.textContent = game.sanMoves[i] + (game.sanMoves[i + 1] ? ' ' + game.sanMoves[i + 1] : '');
    moves.appendChild(item);
  }
  const result = game.result();
  let status = result || (game.turn() === 'w' ? 'White to move' : 'Black to move');
  if (!result && engineThinking) status += ' (Vaskor thinks)';
  if (!result && analysing) status += ' (analysing)';
  $('status').textContent = status;
  $('fen').value = game.fen();
}

function formatScore(info, whiteToMove) {
  const score = info.score || {};
  const sign = whiteToMove ? 1 : -1;
  let text;
  if (score.mate !== undefined) {
    const mate = score.mate * sign;
    text = (mate > 0 ? '+M' : '-M') + Math.abs(mate);
  } else {
    const cp = (score.cp || 0) * sign;
    text = (cp > 0 ? '+' : '') + (cp / 100).toFixed(2);
  }
  if (score.bound) text += score.bound === 'lowerbound' ? (whiteToMove ? ' ≥' : ' ≤') : (whiteToMove ? ' ≤' : ' ≥');
  return text;
}

function formatWdl(info, whiteToMove) {
  if (!info.wdl) return '';
  const [win, draw, loss] = whiteToMove ? info.wdl : [info.wdl[2], info.wdl[1], info.wdl[0]];
  return `${(win / 10).toFixed(1)} / ${(draw / 10).toFixed(1)} / ${(loss / 10).toFixed(1)}`;
}

// A line of the search on `from` (the game at the search's start), and the
// table of that search's lines. Each row is read as its line comes, in the
// position the line is of; a line whose first move is not legal there is not
// shown (a row without moves).
function showInfo(info, from) {
  const moves = from.lineText(info.pv);
  if (!moves) return;
  const whiteToMove = from.turn() === 'w';
  lines.set(info.multipv, [`${info.depth}/${info.seldepth || info.depth}`, formatScore(info, whiteToMove),
                           formatWdl(info, whiteToMove), moves]);
  const body = $('lines').tBodies[0];
  body.textContent = '';
  for (const key of [...lines.keys()].sort((a, b) => a - b)) {
    const row = body.insertRow();
    [key, ...lines.get(key)].forEach((value, index) => {
      const cell = row.insertCell();
      cell.textContent = value;
      if (index === 4) cell.className = 'pv';
    });
  }
}

function clearLines() {
  lines.clear();
  $('lines').tBodies[0].textContent = '';
}

function limitCommand() {
  const value = Math.max(1, Math.floor(Number($('limit-value').value) || 1));
  return $('limit-kind').value === 'depth' ? `depth ${Math.min(value, 64)}` : `movetime ${value}`;
}

function startAnalysis() {
  if (!engine || engine.failed) return;
  analysing = true;
  clearLines();
  const from = game.copy();
  engine.search({ position: game.positionCommand(), go: 'infinite', onInfo: info => showInfo(info, from) });
  render();
}

function stopAnalysis() {
  if (!analysing) return;
  analysing = false;
  engine.stop(true);
  render();
}

function engineMove() {
  if (game.result()) return;
  engineThinking = true;
  clearLines();
  const from = game.copy();
  const startedFor = game;
  engine.search({
    position: game.positionCommand(),
    go: limitCommand(),
    onInfo: info => showInfo(info, from),
    onBest: move => {
      engineThinking = false;
      if (startedFor !== game) return;
      if (!game.play(move)) showError(`Vaskor answered ${move}, which is no legal move here.`);
      render();
    },
  });
  render();
}

function enginesTurn() {
  return $('mode').value === 'play' && game.turn() !== $('human-color').value && !game.result();
}

// A move on the board. During an analysis the analysis goes on from the new
// position; in a game, Vaskor answers.
function userMove(uci) {
  if (!game.play(uci)) return;
  clearError();
  render();
  if (analysing) startAnalysis();
  else if (enginesTurn()) engineMove();
}

async function newGame(fen = START_FEN, chess960 = false) {
  let next;
  try {
    next = new Game(fen, chess960);
  } catch (error) {
    showError(`This position cannot be set up: ${error.message}`);
    return false;
  }
  const wasAnalysing = analysing;
  analysing = false;
  engineThinking = false;
  if (engine && !engine.failed) {
    await engine.cancel();
    engine.setOption('UCI_Chess960', chess960 ? 'true' : 'false');
    engine.send('ucinewgame');
    engine.send('position ' + next.positionCommand());
    // A position the engine refuses, it says so in an info string.
    const notes = await engine.sync();
    if (notes.length) {
      showError(`Vaskor refused this position: ${notes.join('; ')}`);
      engine.setOption('UCI_Chess960', game.chess960 ? 'true' : 'false');
      engine.send('position ' + game.positionCommand());
      if (wasAnalysing) startAnalysis();
      return false;
    }
  }
  game = next;
  clearError();
  clearLines();
  render();
  if (wasAnalysing) startAnalysis();
  else if (engine && enginesTurn()) engineMove();
  return true;
}

function startEngine() {
  if (typeof WebAssembly !== 'object' || typeof Worker !== 'function') {
    showError('This browser cannot run Vaskor: it has no WebAssembly' +
              (typeof Worker !== 'function' ? ' or no Web Workers.' : '.'));
    $('engine-status').textContent = 'no engine';
    return;
  }
  engine = new Engine({
    line: log,
    ready: ({ threads }) => {
      $('engine-status').textContent = threads ? 'engine ready (WebAssembly, threads)' : 'engine ready (WebAssembly, one thread)';
      document.body.dataset.engine = threads ? 'threads' : 'single';
      $('threads-label').hidden = !threads;
      if (enginesTurn() && !engineThinking) engineMove();
    },
    error: message => {
      showError(message);
      $('engine-status').textContent = 'no engine';
      analysing = engineThinking = false;
      render();
    },
  });
}

$('new-game').addEventListener('click', () => newGame());
$('chess960').addEventListener('click', () => {
  const number = Math.floor(Math.random() * 960);
  $('fen-960').checked = true;
  newGame(chess960Fen(number), true).then(done => {
    if (done) $('status').textContent += ` (Chess960 position ${number})`;
  });
});
$('flip').addEventListener('click', () => board.flip());
$('set-fen').addEventListener('click', () => {
  const fen = $('fen').value.trim();
  if (!fen) {
    showError('Type a FEN first.');
    return;
  }
  newGame(fen, $('fen-960').checked);
});
$('analyse').addEventListener('click', () => {
  if (engineThinking) return;
  startAnalysis();
});
$('stop').addEventListener('click', () => {
  if (analysing) {
    stopAnalysis();
    // In a game, Vaskor then answers if it is its turn.
    if (enginesTurn()) engineMove();
  } else if (engineThinking) {
    engine.stop();
  }
});
// An option changes between searches: a running analysis stops, and goes on
// with the new value.
async function changeOption(name, input, maximum) {
  const value = Math.min(maximum, Math.max(1, Math.floor(Number(input.value) || 1)));
  input.value = value;
  if (!engine || engine.failed || engineThinking) return;
  const wasAnalysing = analysing;
  analysing = false;
  await engine.cancel();
  engine.setOption(name, value);
  if (wasAnalysing) startAnalysis();
}
$('multipv').addEventListener('change', () => changeOption('MultiPV', $('multipv'), 32));
$('threads').addEventListener('change', () => changeOption('Threads', $('threads'), 64));
$('mode').addEventListener('change', () => {
  if ($('mode').value === 'play' && analysing) stopAnalysis();
  if (enginesTurn() && !engineThinking && !analysing) engineMove();
});
$('human-color').addEventListener('change', () => {
  if (enginesTurn() && !engineThinking && !analysing) engineMove();
});

render();
startEngine();
