// Helpers of the page's tests: skipping a test whose tool is missing (a
// failure under CI=true), the module in Node, and the native program.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");

const SKIP = 77;

function skipOrFail(why) {
  if (process.env.CI === "true") {
    console.log("FAILED: " + why);
    process.exit(1);
  }
  console.log("SKIPPED: " + why);
  process.exit(SKIP);
}

function needFile(file, what) {
  if (!fs.existsSync(file)) skipOrFail(`${file} is missing: ${what}`);
  return file;
}

// The compiled module and its loader from the page's folder.
async function loadModule(pageDir) {
  const createZorvet = require(path.join(pageDir, "zorvet.js"));
  const wasm = await WebAssembly.compile(fs.readFileSync(path.join(pageDir, "zorvet.wasm")));
  const { runCheck } = require(path.join(pageDir, "runner.js"));
  return (request) => runCheck(createZorvet, wasm, request);
}

// The native program on the same request, in a folder of its own.
function makeNativeRunner(native) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zorvet-web-"));
  process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
  return (request) => {
    for (const f of fs.readdirSync(dir)) fs.rmSync(path.join(dir, f), { force: true });
    fs.writeFileSync(path.join(dir, request.name), request.doc);
    if (request.info) fs.writeFileSync(path.join(dir, ".zorvet"), request.info);
    const r = spawnSync(native, [...request.args, request.name],
                        { cwd: dir, maxBuffer: 1 << 28, timeout: 60000 });
    return { stdout: new Uint8Array(r.stdout), stderr: new Uint8Array(r.stderr),
             status: r.status, crash: r.error ? String(r.error) : null };
  };
}

module.exports = { SKIP, skipOrFail, needFile, loadModule, makeNativeRunner };
