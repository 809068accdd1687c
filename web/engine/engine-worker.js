// SPDX-License-Identifier: GPL-3.0-or-later
// A Web Worker that runs one engine: the page's lines become its standard input, and
// every line it writes goes back to the page.
//   page -> worker  {type:"start", engine:"classic"|"strong", book:bytes|null, args?:[words]}
//                   once, then {type:"send", line:"..."} for each line of input
//   worker -> page  {type:"started"}, {type:"line", line}, {type:"exit", code},
//                   {type:"error", message} when loading fails or the engine crashes
let loadError = null;
try {
  importScripts('vorn.js');
} catch (e) {
  loadError = e;
}

let engine = null;      // the module once main() runs
let starting = false;
const early = [];       // lines sent before the engine was up
let finished = false;

function post(message) {
  if (!finished) self.postMessage(message);
}

function fail(message) {
  post({type: 'error', message: String(message)});
  finished = true;
}

function send(line) {
  // The page need not add a line end; one line may not smuggle in others' ends.
  const text = String(line).replace(/\r?\n$/, '');
  if (engine) engine.vornSend(text);
  else early.push(text);
}

function start(message) {
  if (starting) return;
  starting = true;
  if (loadError) {
    fail('the engine could not be loaded: ' + (loadError.message || loadError));
    return;
  }
  // `args`, when given, are command-line words in place of the engine's (tests run bench).
  const args = Array.isArray(message.args) ? message.args.map(String)
             : message.engine === 'strong' ? ['--strong'] : [];
  createVorn({
    noInitialRun: true,
    print: (line) => post({type: 'line', line}),
    printErr: (line) => post({type: 'line', line}),
    onExit: (code) => {
      post({type: 'exit', code});
      finished = true;
    },
    onAbort: (what) => fail('the engine stopped: ' + what),
  }).then((module) => {
    if (message.book) module.FS.writeFile('binbook.bin', new Uint8Array(message.book));
    engine = module;
    for (const line of early.splice(0)) engine.vornSend(line);
    post({type: 'started'});
    try {
      module.callMain(args);
    } catch (e) {
      fail(e && e.message ? e.message : e);
    }
  }, (e) => fail('the engine could not be loaded: ' + (e && e.message ? e.message : e)));
}

// An exit() inside a search or a read that resumed from the event loop ends main() by
// an exception that nothing catches: the exit message has gone already. Anything else
// uncaught is a crash.
self.addEventListener('error', (event) => {
  event.preventDefault();
  if (event.error && event.error.name === 'ExitStatus') return;
  fail('the engine stopped: ' + event.message);
});

self.onmessage = (event) => {
  const message = event.data || {};
  if (message.type === 'start') start(message);
  else if (message.type === 'send') send(message.line);
};
