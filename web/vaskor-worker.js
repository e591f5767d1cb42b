// Vaskor in a worker: each message in is a line for the engine ("uci",
// "position startpos moves e2e4", "go depth 10", "stop"); each line the
// engine prints comes out as one message, a string. Besides, object
// messages: {type: 'ready', threads} once the engine runs, {type: 'error',
// message} when it cannot start or has stopped, {type: 'stderr', line} for
// what the runtime reports on its error output. An object message
// {type: 'end'} in ends the engine's input (it then quits, as at the end of
// a native program's standard input).
//
// In a browser:  new Worker('vaskor-worker.js')
//   The threaded engine where the page is cross-origin isolated (shared
//   memory is allowed), the single-threaded one elsewhere; ?build=threads or
//   ?build=single after the script's name chooses, ?engine=URL names the
//   folder of the engine files (default: engine/ beside this script).
// Under Node.js:  new (require('worker_threads').Worker)('vaskor-worker.js',
//                     {workerData: {build: 'single', engine: '/path/to/engine/'}})
//
// The single-threaded engine offers Threads up to 1 only.
'use strict';
(function () {
  var nodeThreads = typeof importScripts !== 'function' ? require('worker_threads') : null;
  var post = nodeThreads ? function (message) { nodeThreads.parentPort.postMessage(message); }
                         : function (message) { self.postMessage(message); };
  var options = {};
  if (nodeThreads) {
    options = nodeThreads.workerData || {};
  } else {
    new URLSearchParams(self.location.search).forEach(function (value, key) { options[key] = value; });
  }
  var canShareMemory = typeof SharedArrayBuffer === 'function' && (nodeThreads !== null || self.crossOriginIsolated === true);
  var threads = options.build ? options.build === 'threads' : canShareMemory;
  var engineDir = options.engine || (nodeThreads ? require('path').join(__dirname, 'engine') : 'engine');
  if (!/\/$/.test(engineDir)) engineDir += '/';
  if (!nodeThreads) engineDir = new URL(engineDir, self.location.href).href;
  var program = engineDir + (threads ? 'vaskor-17-web-threads.js' : 'vaskor-17-web.js');

  var started = false;
  var failed = false;
  var pending = [];  // lines that arrived before the engine was loaded

  function fail(message) {
    if (failed) return;
    failed = true;
    post({ type: 'error', message: message });
  }

  var engine = {
    arguments: [],
    vaskorMessages: true,
    print: function (line) { post(line); },
    printErr: function (line) { post({ type: 'stderr', line: line }); },
    locateFile: function (file) { return engineDir + file; },
    mainScriptUrlOrBlob: program,
    onAbort: function (what) { fail('the engine stopped: ' + what); },
    onRuntimeInitialized: function () {
      started = true;
      post({ type: 'ready', threads: threads });
      pending.forEach(function (line) {
        if (typeof line === 'string') send(line); else engine.vaskorEnd();
      });
      pending = [];
    },
  };

  function send(line) { engine.vaskorSend(line + '\n'); }

  function receive(data) {
    if (failed) return;
    if (data && data.type === 'end') {
      if (started) engine.vaskorEnd(); else pending.push(data);
      return;
    }
    String(data).split(/\r?\n/).forEach(function (line) {
      if (started) send(line); else pending.push(line);
    });
  }

  if (nodeThreads) {
    nodeThreads.parentPort.on('message', receive);
  } else {
    self.onmessage = function (event) { receive(event.data); };
  }

  if (typeof WebAssembly !== 'object') {
    fail('this browser has no WebAssembly: the engine cannot run');
    return;
  }
  if (threads && !canShareMemory) {
    fail('the threaded engine needs shared memory (a cross-origin isolated page)');
    return;
  }
  try {
    if (nodeThreads) {
      // Run as a function of its own, not require()d: a module's own
      // `var Module` would hide a global one, and its settings with it.
      var path = require('path');
      var code = require('fs').readFileSync(program, 'utf8');
      new Function('Module', 'require', '__filename', '__dirname', 'module', code)(
          engine, require, program, path.dirname(program), {});
    } else {
      self.Module = engine;
      importScripts(program);
    }
  } catch (error) {
    fail('cannot load the engine ' + program + ': ' + (error && error.message ? error.message : error));
  }
})();
