// The page's own modules under Node.js, without a browser or an engine: the
// engine driver (engine.js) against a worker that records what it is sent
// and answers what a test gives it, and the move text of engine lines
// (game.js).
//
//   node web/tests/modules.mjs
import { copyFileSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// The page's modules are ES modules in a folder whose package.json says
// nothing of it (the worker script beside them is a classic script): they
// are read from a copy in a folder that says so.
async function loadModules() {
  const folder = mkdtempSync(join(tmpdir(), 'vaskor-web-modules-'));
  try {
    writeFileSync(join(folder, 'package.json'), '{"type": "module"}\n');
    symlinkSync(join(web, 'node_modules'), join(folder, 'node_modules'), 'dir');
    for (const name of ['engine.js', 'game.js']) copyFileSync(join(web, name), join(folder, name));
    const url = name => pathToFileURL(join(folder, name)).href;
    return { ...await import(url('engine.js')), ...await import(url('game.js')) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const { Engine, Game } = await loadModules();

class ScriptedWorker {
  constructor() {
    this.sent = [];
    ScriptedWorker.last = this;
  }
  postMessage(line) { this.sent.push(line); }
  // Lines of the engine, each a message as from the worker.
  answer(...lines) { lines.forEach(data => this.onmessage({ data })); }
}
globalThis.Worker = ScriptedWorker;

function startEngine() {
  const engine = new Engine({ line() {}, ready() {}, error(message) { throw new Error(message); } });
  const worker = ScriptedWorker.last;
  worker.sent.length = 0;
  return { engine, worker };
}

// A search whose lines and answer are recorded under `name`.
function recordedSearch(heard, name, position) {
  return {
    position,
    go: 'infinite',
    onInfo: info => heard.push(`${name} info ${info.pv.join(' ')}`),
    onBest: move => heard.push(`${name} bestmove ${move}`),
  };
}

const LINE_A = 'info multipv 1 depth 9 seldepth 12 score cp 20 wdl 400 250 350 time 5 nodes 900 nps 1 hashfull 0 pv e2e4 e7e5';
const LINE_B = 'info multipv 1 depth 1 seldepth 1 score cp 30 wdl 400 250 350 time 1 nodes 20 nps 1 hashfull 0 pv e7e5';

// Each case: what the page does while search A (on the start position) runs
// and has shown one line, the engine's lines after that, and what the page
// must hear and send.
const DRIVER_CASES = [
  {
    name: 'a search replaced while its lines are still on their way (a move during an analysis)',
    act: (engine, heard) => engine.search(recordedSearch(heard, 'B', 'startpos moves e2e4')),
    engineLines: [LINE_A, 'bestmove e2e4', LINE_B],
    heard: ['A info e2e4 e7e5', 'A bestmove e2e4', 'B info e7e5'],
    sent: ['stop', 'position startpos moves e2e4', 'go infinite'],
  },
  {
    name: 'a search stopped (the lines of its position stay)',
    act: engine => engine.stop(true),
    engineLines: [LINE_A, 'bestmove e2e4'],
    heard: ['A info e2e4 e7e5', 'A info e2e4 e7e5', 'A bestmove e2e4'],
    sent: ['stop'],
  },
  {
    name: 'a search cancelled (a new game)',
    act: engine => { engine.cancel(); },
    engineLines: [LINE_A, 'bestmove e2e4'],
    heard: ['A info e2e4 e7e5'],
    sent: ['stop'],
  },
];

let failures = 0;
function expect(name, actual, expected) {
  if (JSON.stringify(actual) === JSON.stringify(expected)) return;
  console.log(`${name} FAILED:\n  expected: ${JSON.stringify(expected)}\n  actual:   ${JSON.stringify(actual)}`);
  failures++;
}

for (const test of DRIVER_CASES) {
  const { engine, worker } = startEngine();
  const heard = [];
  engine.search(recordedSearch(heard, 'A', 'startpos'));
  worker.answer(LINE_A);
  worker.sent.length = 0;
  test.act(engine, heard);
  worker.answer(...test.engineLines);
  expect(test.name + ': heard', heard, test.heard);
  expect(test.name + ': sent', worker.sent, test.sent);
}

// Each case: a game's FEN (or moves from the start), an engine line, its text.
const LINE_TEXT_CASES = [
  { moves: [], pv: ['e2e4', 'e7e5', 'g1f3'], text: '1. e4 e5 2. Nf3' },
  { moves: ['e2e4'], pv: ['e7e5', 'g1f3', 'b8c6'], text: '1... e5 2. Nf3 Nc6' },
  { fen: 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 12', pv: ['f1b5'], text: '12. Bb5' },
  // A line of the position before the last move, and one with no moves:
  // no text.
  { moves: ['e2e4'], pv: ['e2e4', 'e7e5'], text: '' },
  { moves: ['e2e4', 'e7e5'], pv: ['e7e5', 'g1f3'], text: '' },
  { moves: [], pv: [], text: '' },
  // A line with an illegal move further on: its moves up to there.
  { moves: [], pv: ['e2e4', 'e2e4'], text: '1. e4' },
  // Chess960 castling, the king taking its rook.
  { fen: 'rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1', chess960: true, pv: ['b1h1', 'b8h8'],
    text: '1. O-O O-O' },
];

for (const { fen, chess960, moves, pv, text } of LINE_TEXT_CASES) {
  const game = new Game(fen, chess960);
  for (const move of moves || []) game.play(move);
  expect(`line text of ${pv.join(' ') || 'no moves'} after ${fen || moves.join(' ') || 'the start'}`,
         game.lineText(pv), text);
}

console.log(`the page's modules: ${DRIVER_CASES.length} engine driver cases, ${LINE_TEXT_CASES.length} line texts` +
            (failures ? `, ${failures} FAILED` : ', as expected'));
process.exit(failures ? 1 : 0);
