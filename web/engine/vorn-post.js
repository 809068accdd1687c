// SPDX-License-Identifier: GPL-3.0-or-later
// ccall puts a string argument on the WebAssembly stack, which a long PGN text would run
// past; a long string goes to the heap instead, for the length of the call.
(function () {
  var onStack = Module['ccall'];
  Module['ccall'] = function (ident, returnType, argTypes, args, opts) {
    var held = [];
    if (argTypes && args) {
      argTypes = Array.prototype.slice.call(argTypes);
      args = Array.prototype.slice.call(args);
      for (var i = 0; i < args.length; ++i) {
        if (argTypes[i] !== 'string' || typeof args[i] !== 'string' || args[i].length < 4096) continue;
        var size = lengthBytesUTF8(args[i]) + 1;
        var p = _malloc(size);
        if (!p) throw new Error('no memory for a string of ' + size + ' bytes');
        stringToUTF8(args[i], p, size);
        held.push(p);
        args[i] = p;
        argTypes[i] = 'number';
      }
    }
    try {
      return onStack(ident, returnType, argTypes, args, opts);
    } finally {
      held.forEach(function (p) { _free(p); });
    }
  };
  Module['cwrap'] = function (ident, returnType, argTypes, opts) {
    return function () { return Module['ccall'](ident, returnType, argTypes, arguments, opts); };
  };
})();
