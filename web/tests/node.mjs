// The web programs under Node.js, each build in turn: the bench signature
// of the command-line program, and recorded sessions (tests/sessions/cases)
// replayed through the worker script, compared with the native programs'
// recorded output after the same masking (tests/sessions/mask.sed).
//
//   node web/tests/node.mjs <engine folder> [case ...]
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const sessions = join(root, 'tests/sessions');
const engineDir = resolve(process.argv[2] || join(root, 'build-web')) + '/';
// Sessions whose input reaches no file (no book, no vaskor.ini, no tool
// arguments) and whose searches end by depth, nodes or a line of the
// input, never by the clock: what the web programs must print exactly as
// the native ones. Both protocols.
// (uci-zero-clock and xboard-clock, whose empty clocks end a search at
// the first input check, differ: with input from a file, the native program
// counts a line as waiting at every check.)
const DEFAULT_CASES = ['uci-identify', 'uci-infinite', 'uci-multipv', 'uci-python-chess', 'uci-chess960',
                       'uci-depth-games', 'uci-nodes', 'uci-ponder', 'uci-searchmoves-mate', 'uci-bad-input',
                       'uci-setoption', 'uci-print', 'uci-strength', 'xboard-analyze', 'xboard-game',
                       'xboard-chess960', 'xboard-ponder', 'xboard-movenow', 'xboard-setboard', 'xboard-options',
                       'xboard-print', 'xboard-python-chess'];
const cases = process.argv.length > 3 ? process.argv.slice(3) : DEFAULT_CASES;
const BUILDS = [
  { build: 'single', program: 'vaskor-17-web.js' },
  { build: 'threads', program: 'vaskor-17-web-threads.js' },
];
const SESSION_TIMEOUT_MS = 120000;

// The one difference the native recordings are allowed: the platform the
// banner and the identification name.
function nativePlatform(text) {
  return text.replace(/^Vaskor 1\.7 \(wasm\) by/gm, 'Vaskor 1.7 (64 bits) by')
             .replace(/^id name Vaskor 1\.7 wasm$/gm, 'id name Vaskor 1.7 64 bits')
             .replace(/myname="Vaskor 1\.7 wasm"/g, 'myname="Vaskor 1.7 64 bits"');
}

function mask(text) {
  return execFileSync('sed', ['-E', '-f', join(sessions, 'mask.sed')], { input: text, encoding: 'utf8' });
}

// The recording without the lines about files and the exit status, which a
// worker has not got.
function expectedOutput(name) {
  const text = readFileSync(join(sessions, 'cases', name + '.out'), 'utf8');
  return text.split('\n').filter(line => !line.startsWith('# ')).join('\n');
}

// Sends the whole input at once, as a file gives it to the native program,
// then its end; collects the lines until the engine has quit.
function replay(build, name) {
  return converse(build, readFileSync(join(sessions, 'cases', name + '.in'), 'utf8'));
}

function converse(build, input) {
  return new Promise((done, failed) => {
    const lines = [];
    const worker = new Worker(join(root, 'web/vaskor-worker.js'), { workerData: { build, engine: engineDir } });
    const timer = setTimeout(() => { worker.terminate(); failed(new Error('no end after ' + SESSION_TIMEOUT_MS + ' ms')); },
                             SESSION_TIMEOUT_MS);
    worker.on('message', message => {
      if (typeof message === 'string') lines.push(message);
      else if (message.type === 'error') failed(new Error(message.message));
    });
    worker.on('error', error => failed(error));
    worker.on('exit', () => { clearTimeout(timer); done(lines.map(line => line + '\n').join('')); });
    worker.postMessage(input.replace(/\n$/, ''));
    worker.postMessage({ type: 'end' });
  });
}

function benchSignature(program) {
  // The bench tool, like the native one, ends with status 1.
  const output = spawnSync(process.execPath, [engineDir + program, '-bench'], { encoding: 'utf8' }).stdout;
  const nodes = /^Nodes searched: (\d+)$/m.exec(output);
  const speed = /^Nodes\/second: (\d+)$/m.exec(output);
  return { nodes: nodes ? nodes[1] : output, speed: speed ? speed[1] : '?' };
}

const signature = readFileSync(join(sessions, '../bench-signature.txt'), 'utf8').trim();
let failures = 0;
for (const { build, program } of BUILDS) {
  if (!existsSync(engineDir + program)) {
    console.log(`${program}: not built`);
    failures++;
    continue;
  }
  const bench = benchSignature(program);
  if (bench.nodes === signature) {
    console.log(`${program} -bench: Nodes searched: ${bench.nodes} (${bench.speed} nodes/second)`);
  } else {
    console.log(`${program} -bench FAILED: expected ${signature}, got\n${bench.nodes}`);
    failures++;
  }
  let same = 0;
  for (const name of cases) {
    let actual;
    try {
      actual = mask(nativePlatform(await replay(build, name)));
    } catch (error) {
      console.log(`${name} (${build}) FAILED: ${error.message}`);
      failures++;
      continue;
    }
    const expected = expectedOutput(name);
    if (actual === expected) {
      same++;
      continue;
    }
    const a = actual.split('\n'), e = expected.split('\n');
    let line = 0;
    while (line < a.length && line < e.length && a[line] === e[line]) line++;
    console.log(`${name} (${build}) FAILED at line ${line + 1}:\n  expected: ${e[line]}\n  actual:   ${a[line]}`);
    failures++;
  }
  console.log(`${same} of ${cases.length} sessions through the worker (${build}) as the native program printed them`);

  // More threads than one: the threaded build searches with them; the
  // single-threaded one, which cannot start any, searches with its one
  // thread exactly as when asked for one.
  const session = count => `uci\nsetoption name Threads value ${count}\nposition startpos moves e2e4\ngo depth 9\nisready\n`;
  try {
    const one = mask(await converse(build, session(1)));
    const four = mask(await converse(build, session(4)));
    const answered = /^bestmove \S+/m.test(four) && /^readyok$/m.test(four);
    if (!answered || (build === 'single' && four !== one)) {
      console.log(`Threads 4 (${build}) FAILED:\n${four}`);
      failures++;
    } else {
      console.log(`Threads 4 (${build}): ${build === 'single' ? 'the same search as with one thread' : 'answered'}`);
    }
  } catch (error) {
    console.log(`Threads 4 (${build}) FAILED: ${error.message}`);
    failures++;
  }
}
process.exit(failures ? 1 : 0);
