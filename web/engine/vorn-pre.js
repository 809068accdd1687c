// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input of the engine in a browser or under Node: a queue of bytes that the
// page (or worker) fills with Module.vornSend(line) and ends with Module.vornEndInput().
// src/driver/platform_web.cpp reads it, and waits on it through Asyncify.
Module.vornInput = (function () {
  var chunks = [];   // Uint8Arrays, the first one read from `offset` on
  var offset = 0;
  var queued = 0;    // bytes not yet taken
  var ended = false;
  var waiter = null; // the suspended read's wake-up

  function wake() {
    if (waiter) {
      var w = waiter;
      waiter = null;
      w();
    }
  }

  // One turn of the event loop, without the 4 ms that nested timers are held to.
  var yieldOnce;
  if (typeof setImmediate === 'function') {
    yieldOnce = function (wakeUp) { setImmediate(wakeUp); };
  } else if (typeof MessageChannel === 'function') {
    var channel = new MessageChannel();
    var pending = [];
    channel.port1.onmessage = function () { pending.shift()(); };
    yieldOnce = function (wakeUp) { pending.push(wakeUp); channel.port2.postMessage(0); };
  } else {
    yieldOnce = function (wakeUp) { setTimeout(wakeUp, 0); };
  }

  return {
    send: function (text) {
      if (ended) return;
      var bytes = new TextEncoder().encode(text);
      if (bytes.length === 0) return;
      chunks.push(bytes);
      queued += bytes.length;
      wake();
    },
    end: function () {
      ended = true;
      wake();
    },
    waiting: function () {
      return queued > 0 ? queued : (ended ? -1 : 0);
    },
    take: function (buffer, capacity) {
      if (queued === 0) return ended ? -1 : 0;
      var n = 0;
      while (n < capacity && chunks.length) {
        var c = chunks[0];
        var k = Math.min(capacity - n, c.length - offset);
        HEAPU8.set(c.subarray(offset, offset + k), buffer + n);
        n += k;
        offset += k;
        if (offset === c.length) {
          chunks.shift();
          offset = 0;
        }
      }
      queued -= n;
      return n;
    },
    whenReady: function (wakeUp) {
      if (queued > 0 || ended) wakeUp();
      else waiter = wakeUp;
    },
    yieldOnce: yieldOnce,
  };
})();

// One line of standard input; the line end is added.
Module.vornSend = function (line) { Module.vornInput.send(line + '\n'); };
// The end of standard input, which ends the engine as "quit" does.
Module.vornEndInput = function () { Module.vornInput.end(); };
