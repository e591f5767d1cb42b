// The page's side of the engine: the worker (vaskor-worker.js), UCI lines to
// it, its lines parsed. One search at a time: a new one waits until the one
// before has answered with its bestmove. The lines of a search come until its
// bestmove, also after a "stop": those of a search already replaced by a new
// one are of a position the page has left, and go unheard.

// "info ..." as an object: depth, seldepth, multipv, score {cp|mate, bound},
// wdl [win, draw, loss] per mille, nodes, nps, pv (UCI moves). Null for an
// info line without a principal variation.
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    if (word === 'string') return null;
    if (['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'time', 'hashfull'].includes(word)) {
      info[word] = Number(words[++i]);
    } else if (word === 'score') {
      const kind = words[++i];
      info.score = { [kind]: Number(words[++i]) };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.score.bound = words[++i];
    } else if (word === 'wdl') {
      info.wdl = [Number(words[i + 1]), Number(words[i + 2]), Number(words[i + 3])];
      i += 3;
    } else if (word === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    }
  }
  return info.pv && info.depth !== undefined ? info : null;
}

export class Engine {
  // listener: {line(text), ready({threads}), error(message), info(info),
  // bestmove(move, ponder)}
  constructor(listener, workerUrl = 'vaskor-worker.js') {
    this.listener = listener;
    this.searching = false;
    this.next = null;     // the search that waits for the running one to end
    this.checks = [];     // [{resolve, notes}] answered by readyok in order
    this.idleWaiters = [];  // resolved when no search runs or waits
    this.failed = false;
    try {
      this.worker = new Worker(workerUrl);
    } catch (error) {
      this.fail('The engine worker cannot be started: ' + error.message);
      return;
    }
    this.worker.onerror = event => {
      event.preventDefault();
      this.fail('The engine worker failed to load' + (event.message ? ': ' + event.message : '') + '.');
    };
    this.worker.onmessage = event => this.receive(event.data);
    this.send('uci');
    this.send('setoption name UCI_ShowWDL value true');
  }

  fail(message) {
    if (this.failed) return;
    this.failed = true;
    this.searching = false;
    this.listener.error(message);
  }

  send(line) {
    if (this.failed) return;
    this.listener.line('> ' + line);
    this.worker.postMessage(line);
  }

  receive(data) {
    if (typeof data !== 'string') {
      if (data.type === 'ready') this.listener.ready(data);
      else if (data.type === 'error') this.fail('The engine failed: ' + data.message);
      else if (data.type === 'stderr') this.listener.line('! ' + data.line);
      return;
    }
    this.listener.line(data);
    if (data.startsWith('info string ')) {
      if (this.checks.length) this.checks[0].notes.push(data.slice(12));
      return;
    }
    if (data === 'readyok') {
      const check = this.checks.shift();
      if (check) check.resolve(check.notes);
      return;
    }
    if (data.startsWith('bestmove')) {
      const words = data.split(/\s+/);
      this.searching = false;
      const current = this.current;
      this.current = null;
      if (current && current.onBest) current.onBest(words[1], words[3]);
      if (this.next) {
        const next = this.next;
        this.next = null;
        this.start(next);
      } else {
        this.idleWaiters.splice(0).forEach(resolve => resolve());
      }
      return;
    }
    const info = parseInfo(data);
    if (info && this.current && this.current.onInfo) this.current.onInfo(info);
  }

  // Resolves, at the engine's readyok, with the info strings it printed
  // after the lines sent before (a refused position says so there).
  sync() {
    return new Promise(resolve => {
      this.checks.push({ resolve, notes: [] });
      this.send('isready');
    });
  }

  setOption(name, value) { this.send(`setoption name ${name} value ${value}`); }

  // search: {position: 'fen ... moves ...', go: 'depth 10', onInfo, onBest}
  search(search) {
    if (this.searching) {
      this.silenceLines();
      this.next = search;
      this.stop();
    } else {
      this.start(search);
    }
  }

  start(search) {
    this.current = { ...search };
    this.searching = true;
    this.send('position ' + search.position);
    this.send('go ' + search.go);
  }

  // Stops the running search (its bestmove still arrives) and drops the one
  // waiting.
  stop(dropNext = false) {
    if (dropNext) this.next = null;
    if (this.searching) this.send('stop');
  }

  // The running search's lines still on their way go unheard.
  silenceLines() {
    if (this.current) this.current.onInfo = null;
  }

  // Stops whatever runs, its lines and answer unheard; resolves once the
  // engine is idle.
  cancel() {
    this.next = null;
    this.silenceLines();
    if (this.current) this.current.onBest = null;
    this.stop();
    return this.searching ? new Promise(resolve => this.idleWaiters.push(resolve)) : Promise.resolve();
  }
}
