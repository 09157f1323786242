// The page's worker: runs each check it is sent, off the page's thread, so
// that a huge or hostile document cannot freeze the page. The findings are
// read back here too (at a million of them, reading them takes a second),
// and the listed ones placed in the pane's text.
// The page builds this worker from zorvet.js, runner.js, data.js,
// findings.js and this file, and sends it the compiled module first.
"use strict";
let wasm = null;
self.onmessage = async (event) => {
  const msg = event.data;
  if (msg.wasm) {
    wasm = msg.wasm;
    return;
  }
  const started = performance.now();
  const maxRows = msg.maxRows || 0;
  let result;
  try {
    // A few more places than rows, for the reports printed without a line.
    result = await ZorvetRunner.runCheck(createZorvet, wasm, { ...msg, maxPlaces: maxRows + 64 });
  } catch (e) {
    result = { stdout: new Uint8Array(0), stderr: new Uint8Array(0), status: null,
               crash: String(e && e.message || e) };
  }
  result.id = msg.id;
  result.ms = performance.now() - started;
  const out = new TextDecoder("utf-8").decode(result.stdout);
  result.summary = ZorvetFindings.summarize(ZORVET_MESSAGES, out, msg.name, maxRows);
  ZorvetFindings.placeRows(result.summary.rows, result.places, ZorvetRunner.PLACE_FIELDS, msg.doc,
                           msg.pane);
  result.places = null;
  const moved = [result.stdout.buffer, result.stderr.buffer];
  moved.push(result.summary.lines.buffer, result.summary.kinds.buffer);
  self.postMessage(result, moved);
};
