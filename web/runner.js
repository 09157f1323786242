// One check in a fresh instance of the module, so that each result equals a
// fresh run of the program: the document's bytes, its name, the option
// arguments and an optional info file in; standard output and standard error
// as bytes, the exit status and the places of the first findings out.
(function (root) {
  "use strict";

  const PLACE_FIELDS = 8;

  class Bytes {
    constructor() { this.buf = new Uint8Array(4096); this.len = 0; }
    push(b) {
      if (this.len === this.buf.length) {
        const bigger = new Uint8Array(this.buf.length * 2);
        bigger.set(this.buf);
        this.buf = bigger;
      }
      this.buf[this.len++] = b;
    }
    take() { return this.buf.slice(0, this.len); }
  }

  // request: { doc: Uint8Array, name, args: [option arguments],
  //            info: Uint8Array or null, maxPlaces: how many findings to place }.
  // places: PLACE_FIELDS numbers a finding, in the order printed, for the
  // first maxPlaces findings (see web/check.hpp); empty after a run that
  // ended through exit().
  // wasm: a compiled WebAssembly.Module of zorvet.wasm.
  async function runCheck(createZorvet, wasm, request) {
    const out = new Bytes(), err = new Bytes();
    const mod = await createZorvet({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasm, imports).then((instance) => done(instance));
        return {};
      },
      // Byte-wise streams: the program's output as it wrote it, undecoded.
      preRun: [(m) => m.FS.init(null, (b) => { if (b !== null) out.push(b); },
                                      (b) => { if (b !== null) err.push(b); })],
      // exit() inside the program ends this instance only.
      quit(status, toThrow) { throw toThrow; },
      print() {},
      printErr() {},
    });
    const encoder = new TextEncoder();
    const pieces = [encoder.encode(request.args.join(" ") + "\0"),
                    encoder.encode(request.name + "\0"), request.doc,
                    request.info || new Uint8Array(0)];
    const at = pieces.map((p) => {
      const ptr = mod._malloc(Math.max(p.length, 1));
      if (ptr === 0) throw new Error("the module has no memory for the document");
      mod.HEAPU8.set(p, ptr);
      return ptr;
    });
    let status;
    let crash = null;
    let places = new Float64Array(0);
    try {
      status = mod._zorvet_check(at[0], at[1], at[2], request.doc.length,
                                 request.info ? at[3] : 0, pieces[3].length,
                                 Math.min(request.maxPlaces || 0, 0xffffffff));
      const from = mod._zorvet_places() / 8;
      places = mod.HEAPF64.slice(from, from + PLACE_FIELDS * mod._zorvet_place_count());
    } catch (e) {
      if (e && e.name === "ExitStatus") status = e.status;
      else crash = String(e && e.message || e);
    }
    return { stdout: out.take(), stderr: err.take(), status, crash, places };
  }

  const api = { runCheck, PLACE_FIELDS };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.ZorvetRunner = api;
})(this);
