// The script side of platform_web.cpp, run before the web build's runtime
// starts. Module.vaskorSend(text) hands the engine input: whole lines, each
// ending in a newline, kept back in order while the engine's input queue is
// full. Module.vaskorEnd() ends the input (the engine reads it as "quit").
// Run from the command line under Node.js (not by the worker script, which
// sets Module.vaskorMessages), the program reads its standard input as the
// native programs do.
(function () {
  var backlog = [];  // byte arrays not yet taken, oldest first
  var ended = false;
  var ready = false;
  var retry = null;
  var MAX_CHUNK = 65536;

  // Lets the single-threaded build, asleep in its wait for input, go on.
  function wakeEngine() {
    var wakeUp = Module['vaskorWakeUp'];
    if (!wakeUp) return;
    Module['vaskorWakeUp'] = null;
    setTimeout(wakeUp, 0);
  }

  function flush() {
    retry = null;
    if (!ready) return;
    while (backlog.length) {
      var bytes = backlog[0];
      var at = Module['_malloc'](bytes.length);
      HEAPU8.set(bytes, at);
      var taken = Module['_vaskor_input'](at, bytes.length);
      Module['_free'](at);
      if (!taken) {
        retry = setTimeout(flush, 10);
        break;
      }
      backlog.shift();
    }
    if (!backlog.length && ended) Module['_vaskor_input_end']();
    wakeEngine();
  }

  function queue(bytes) {
    for (var start = 0; start < bytes.length; start += MAX_CHUNK)
      backlog.push(bytes.subarray(start, Math.min(bytes.length, start + MAX_CHUNK)));
    if (!retry) flush();
  }

  Module['vaskorSend'] = function (text) {
    if (ended) return;
    queue(new TextEncoder().encode(text));
  };
  Module['vaskorEnd'] = function () {
    ended = true;
    if (!retry) flush();
  };

  // Node.js 18 and later have fetch(), which this runtime then takes to load
  // the module by its file name and fails: read the file instead. (A
  // pthread's worker instantiates the module it was sent: left alone.)
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
               typeof process.versions.node == 'string';
  if (isNode && !Module['instantiateWasm']) {
    Module['instantiateWasm'] = function (imports, receiveInstance) {
      WebAssembly.instantiate(require('fs').readFileSync(wasmBinaryFile), imports).then(function (result) {
        receiveInstance(result.instance, result.module);
      }, function (reason) { abort(reason); });
      return {};
    };
  }

  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    if (!isNode || Module['ENVIRONMENT_IS_PTHREAD'] || Module['vaskorMessages']) return;
    process.stdin.on('data', function (chunk) { if (!ended) queue(new Uint8Array(chunk)); });
    process.stdin.on('end', function () { Module['vaskorEnd'](); });
  });
  Module['onRuntimeInitialized'] = (function (next) {
    return function () {
      ready = true;
      flush();
      if (next) next();
    };
  })(Module['onRuntimeInitialized']);
})();
