// The page in headless Chromium (Debian's, driven by playwright-core, which
// downloads no browser), served by serve.mjs: once cross-origin isolated (the
// threaded engine) and once not (the single-threaded one). Each time: plays
// moves against the engine, analyses (two lines with depth, score, WDL and a
// line of legal moves), moves during the analysis, stops it, sets up a
// position the engine refuses, and keeps a screenshot in the output folder.
// Last, a page whose engine files cannot be loaded must say so.
//
//   node web/tests/browser.mjs <engine folder> <output folder>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const engineDir = resolve(process.argv[2] || join(web, '../build-web'));
const outputDir = resolve(process.argv[3] || engineDir);
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TIMEOUT_MS = 60000;
mkdirSync(outputDir, { recursive: true });

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function startServer() {
  return new Promise((done, failed) => {
    const server = spawn(process.execPath, [join(web, 'serve.mjs'), '--port', '0', '--engine', engineDir]);
    server.stdout.on('data', data => {
      const match = /http:\/\/localhost:(\d+)\//.exec(String(data));
      if (match) done({ server, url: `http://127.0.0.1:${match[1]}/` });
    });
    server.on('exit', code => failed(new Error('the server ended: ' + code)));
  });
}

async function halfMoves(page) {
  return page.$$eval('#moves li', items => items.map(item => item.textContent.trim().split(/\s+/)).flat().length);
}

// Clicks the first piece of the side to move that has a move, then its first target.
async function playSomeMove(page) {
  for (const from of await page.$$eval('#board .square', squares => squares.map(square => square.dataset.square))) {
    await page.click(`[data-square="${from}"]`);
    const target = await page.$('#board .square.target');
    if (target) {
      await target.click();
      return from;
    }
  }
  throw new Error('no piece to move');
}

async function readLines(page) {
  return page.$$eval('#lines tbody tr', rows => rows.map(row => [...row.cells].map(cell => cell.textContent)));
}

function checkLine([number, depth, score, wdl, line], expectedNumber) {
  check(Number(number) === expectedNumber, `line number ${number}`);
  check(/^\d+\/\d+$/.test(depth), `depth ${depth}`);
  check(/^([+-]?\d+\.\d\d|[+-]M\d+)( [≤≥])?$/.test(score), `score ${score}`);
  const parts = wdl.split(' / ').map(Number);
  check(parts.length === 3 && Math.abs(parts[0] + parts[1] + parts[2] - 100) < 0.5, `WDL ${wdl}`);
  check(/^\d+\.(\.\.)? [A-Za-z]/.test(line) && line.split(' ').length >= 2, `line ${line}`);
}

async function runPage(context, url, expectedEngine) {
  const page = await context.newPage();
  page.setDefaultTimeout(TIMEOUT_MS);
  const problems = [];
  page.on('pageerror', error => problems.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-engine]');
  const engine = await page.getAttribute('body', 'data-engine');
  check(engine === expectedEngine, `the page chose the ${engine} engine, not the ${expectedEngine} one`);

  // A game: two moves of ours, each answered.
  await page.selectOption('#limit-kind', 'depth');
  await page.fill('#limit-value', '6');
  await page.dispatchEvent('#limit-value', 'change');
  await page.click('[data-square="e2"]');
  await page.click('[data-square="e4"]');
  await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 1 &&
                                   document.querySelector('#moves li').textContent.trim().split(/\s+/).length === 2);
  await playSomeMove(page);
  await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 2 &&
                                   document.querySelectorAll('#moves li')[1].textContent.trim().split(/\s+/).length === 2);
  const moves = await page.$$eval('#moves li', items => items.map(item => item.textContent));
  check(moves[0].startsWith('e4 '), `first move ${moves[0]}`);

  // An analysis with two lines, shown as they come; with two threads where
  // the engine has them.
  check(await page.isVisible('#threads') === (expectedEngine === 'threads'), 'the Threads field');
  if (expectedEngine === 'threads') {
    await page.fill('#threads', '2');
    await page.dispatchEvent('#threads', 'change');
  }
  await page.selectOption('#mode', 'analyse');
  await page.fill('#multipv', '2');
  await page.dispatchEvent('#multipv', 'change');
  await page.click('#analyse');
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('#lines tbody tr');
    return rows.length === 2 && [...rows].every(row => Number(row.cells[1].textContent.split('/')[0]) >= 6);
  });
  const lines = await readLines(page);
  lines.forEach((line, index) => checkLine(line, index + 1));
  check(lines[0][4] !== lines[1][4], 'the two lines are the same');
  check((await page.textContent('#status')).includes('analysing'), 'no analysis in the status');

  // A move during the analysis: the analysis goes on from the new position.
  // The lines of the search before, which the engine still sends until it
  // has read the stop, are never shown with the new position: every table
  // drawn after the move has only lines from Black's move on.
  const before = await halfMoves(page);
  await page.evaluate(() => {
    const halfMoves = () => [...document.querySelectorAll('#moves li')]
      .map(item => item.textContent.trim().split(/\s+/)).flat().length;
    window.drawnLines = [];
    new MutationObserver(() => window.drawnLines.push({
      halfMoves: halfMoves(),
      lines: [...document.querySelectorAll('#lines tbody tr')].map(row => row.cells[4].textContent),
    })).observe(document.querySelector('#lines tbody'), { childList: true });
  });
  await playSomeMove(page);
  check(await halfMoves(page) === before + 1, 'the move during the analysis was not played');
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('#lines tbody tr');
    return rows.length === 2 && [...rows].every(row => Number(row.cells[1].textContent.split('/')[0]) >= 5);
  });
  const after = await readLines(page);
  after.forEach((line, index) => checkLine(line, index + 1));
  const drawn = (await page.evaluate(() => window.drawnLines)).filter(table => table.halfMoves === before + 1);
  for (const line of drawn.map(table => table.lines).flat())
    check(/^\d+\.\.\. \S/.test(line), `a line shown after White's move that does not start with a Black move: '${line}'`);
  await page.screenshot({ path: join(outputDir, `web-page-${expectedEngine}.png`), fullPage: true });

  // Stop: the lines stay as they are.
  await page.click('#stop');
  await page.waitForFunction(() => !document.querySelector('#status').textContent.includes('analysing'));
  await page.waitForFunction(() => document.querySelector('#log').textContent.trim().split('\n').pop().startsWith('bestmove'));
  const stopped = await readLines(page);
  await page.waitForTimeout(500);
  check(JSON.stringify(await readLines(page)) === JSON.stringify(stopped), 'the lines still change after the stop');

  // A position the engine refuses (the side not to move is in check): an
  // error, and the game stays.
  const fen = await page.inputValue('#fen');
  await page.fill('#fen', '4k3/4R3/8/8/8/8/8/4K3 w - - 0 1');
  await page.click('#set-fen');
  await page.waitForSelector('#error:not([hidden])');
  const error = await page.textContent('#error');
  check(/refused/.test(error) && /invalid FEN/i.test(error), `error for the refused position: ${error}`);
  check(await page.inputValue('#fen') === fen || (await halfMoves(page)) === before + 1, 'the game changed');

  // A good one, then a new game.
  await page.fill('#fen', '8/8/8/8/8/6k1/8/R5K1 w - - 0 1');
  await page.click('#set-fen');
  await page.waitForSelector('#error', { state: 'hidden' });
  await page.click('#new-game');
  await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 0);

  // A Chess960 start, analysed: the engine is told, and its lines are read
  // in the position's own castling rules.
  await page.click('#chess960');
  await page.waitForFunction(() => document.querySelector('#status').textContent.includes('Chess960 position'));
  const fen960 = await page.inputValue('#fen');
  check(/^[rnbqk]{8}\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/[RNBQK]{8} w [A-H]{2}[a-h]{2} - 0 1$/.test(fen960),
        `Chess960 FEN ${fen960}`);
  check((await page.textContent('#log')).includes('setoption name UCI_Chess960 value true'), 'UCI_Chess960 not set');
  await page.click('#analyse');
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('#lines tbody tr');
    return rows.length === 2 && Number(rows[0].cells[1].textContent.split('/')[0]) >= 5;
  });
  (await readLines(page)).forEach((line, index) => checkLine(line, index + 1));
  await page.click('#stop');
  await page.waitForFunction(() => !document.querySelector('#status').textContent.includes('analysing'));
  check(!(await page.isVisible('#error')), 'an error after the Chess960 analysis: ' + await page.textContent('#error'));
  check(problems.length === 0, 'errors on the page: ' + problems.join('; '));
  await page.close();
  console.log(`page with the ${expectedEngine} engine: moves ${moves.join(' ')}; analysis ${lines[0].join(' | ')}; ` +
              `refused FEN: ${error}; Chess960 ${fen960}`);
}

// The engine files, or the worker script, cannot be loaded, or the browser
// has no WebAssembly: the page says so.
async function runBrokenEngine(context, url) {
  const cases = [
    ['engine files missing', page => page.route('**/engine/**', route => route.fulfill({ status: 404, body: 'not here' })),
     /cannot load the engine/],
    ['worker script missing', page => page.route('**/vaskor-worker.js', route => route.fulfill({ status: 404, body: 'not here' })),
     /worker failed to load/],
    ['no WebAssembly', page => page.addInitScript(() => { delete globalThis.WebAssembly; }), /no WebAssembly/],
  ];
  for (const [name, breakPage, expected] of cases) {
    const page = await context.newPage();
    page.setDefaultTimeout(TIMEOUT_MS);
    await breakPage(page);
    await page.goto(url);
    await page.waitForSelector('#error:not([hidden])');
    const error = await page.textContent('#error');
    check(expected.test(error), `error with ${name}: ${error}`);
    check((await page.textContent('#engine-status')) === 'no engine', `engine status with ${name}`);
    await page.close();
    console.log(`page with ${name}: ${error}`);
  }
}

const profile = mkdtempSync(join(tmpdir(), 'vaskor-chromium-'));
const { server, url } = await startServer();
let context;
let status = 0;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  await runPage(context, url, 'threads');
  await runPage(context, url + '?isolation=off', 'single');
  await runBrokenEngine(context, url + '?isolation=off');
  console.log(`screenshots: ${join(outputDir, 'web-page-threads.png')}, ${join(outputDir, 'web-page-single.png')}`);
} catch (error) {
  console.log('browser test FAILED: ' + error.message);
  status = 1;
} finally {
  if (context) await context.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
