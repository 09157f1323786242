// The module in Node gives the native program's results byte for byte:
// standard output, standard error and exit status, over the examples with
// every option and a few info files, over hostile documents, and over every
// document of the corpus; and the places of its findings are those that
// zorvet-json gives. Each check runs in a fresh instance, one after another
// in this process, so state carried over would show as a difference.
"use strict";
const fs = require("fs");
const path = require("path");
const { needFile, loadModule, makeNativeRunner } = require("./common.js");
const { PLACE_FIELDS } = require("../runner.js");

const [pageDir, native, examplesDir, corpusDir] = process.argv.slice(2).map((p) => path.resolve(p));

const optionSets = [[], ["-a"], ["-a^b"], ["-a_#"], ["-e"], ["-u"], ["-A"], ["-U"], ["-m0"],
                    ["-m3", "-e"], ["-a", "-u", "-U", "-m2"], ["-A", "-e"],
                    ["-m"], ["-x"]];
const infoFiles = [
  null,
  Buffer.from("% project commands\nmathenv \\begin{myeq}\nskippar \\cite 1\nblankOK \\LaTeX\n"),
  Buffer.from("mathpars \\norm 1\nmathpar norm 1\nmathenv \\foo\nskipenv \\begin{equation}\n"),
];

const hostile = [
  ["nul.tex", Buffer.from("a\0b\x01c{\0}\x7f\n$x\0$\n")],
  ["braces.tex", Buffer.alloc(2 << 20, "{")],
  ["comment.tex", Buffer.concat([Buffer.from("%"), Buffer.alloc(3 << 20, "x"), Buffer.from("\n}")])],
  ["latin1.tex", Buffer.from("Caf\xe9 {au} lait $x\n", "latin1")],
  ["empty.tex", Buffer.alloc(0)],
  ["places.tex", Buffer.from("a_b c_d \\LaTeX x\r\n\u00e9 _ \u{1f600}#\r\n\xff\xfe_\rx_\n" +
                             "\\verb\nx \\ensuremath", "latin1")],
];

function same(a, b) {
  return a.stdout.length === b.stdout.length && Buffer.compare(a.stdout, b.stdout) === 0 &&
         Buffer.compare(a.stderr, b.stderr) === 0 && a.status === b.status && !a.crash;
}

// zorvet-json's places as the module gives them: one record a finding.
function jsonPlaces(out) {
  const places = [];
  for (const line of Buffer.from(out).toString("utf8").split("\n")) {
    if (line === "") continue;
    const f = JSON.parse(line);
    places.push("column" in f
      ? [f.line, 1, f.offset, f.length, f.column, f.end_column, f.column_utf16, f.end_column_utf16]
      : [f.line, 0, 0, 0, 0, 0, 0, 0]);
  }
  return places;
}

function modulePlaces(places) {
  const out = [];
  for (let i = 0; i < places.length; i += PLACE_FIELDS) out.push([...places.subarray(i, i + PLACE_FIELDS)]);
  return out;
}

function show(r) {
  return `status ${r.status}${r.crash ? " crash " + r.crash : ""}\n` +
         `--- stdout\n${Buffer.from(r.stdout).toString("latin1").slice(0, 2000)}\n` +
         `--- stderr\n${Buffer.from(r.stderr).toString("latin1").slice(0, 2000)}`;
}

(async () => {
  needFile(native, "build the dev preset first (cmake --build --preset dev)");
  needFile(corpusDir, "the corpus of real documents");
  const wasm = await loadModule(pageDir);
  const nat = makeNativeRunner(native);
  const json = makeNativeRunner(needFile(path.join(path.dirname(native), "zorvet-json"),
                                         "build the dev preset first (cmake --build --preset dev)"));

  const cases = [];
  for (const f of fs.readdirSync(examplesDir).filter((f) => f.endsWith(".tex")).sort()) {
    const doc = fs.readFileSync(path.join(examplesDir, f));
    for (const args of optionSets)
      for (const info of infoFiles) cases.push({ name: f, doc, args, info });
  }
  for (const [name, doc] of hostile) cases.push({ name, doc, args: [], info: null });
  const corpus = fs.readdirSync(corpusDir).filter((f) => fs.statSync(path.join(corpusDir, f)).isFile()).sort();
  for (const f of corpus) {
    const doc = fs.readFileSync(path.join(corpusDir, f));
    cases.push({ name: f, doc, args: [], info: null });
    cases.push({ name: f, doc, args: ["-a", "-u", "-m3"], info: infoFiles[1] });
  }

  let failed = 0, misplaced = 0, placed = 0;
  for (const c of cases) {
    const want = nat(c);
    const got = await wasm({ ...c, maxPlaces: 1e9 });
    if (!same(got, want)) {
      if (++failed <= 5)
        console.log(`DIFFERS: ${c.name} ${c.args.join(" ")} info=${!!c.info}\n` +
                    `== module: ${show(got)}\n== native: ${show(want)}`);
    }
    const wantPlaces = JSON.stringify(jsonPlaces(json(c).stdout));
    const gotPlaces = JSON.stringify(modulePlaces(got.places));
    placed += got.places.length / PLACE_FIELDS;
    if (gotPlaces !== wantPlaces && ++misplaced <= 5)
      console.log(`PLACES DIFFER: ${c.name} ${c.args.join(" ")} info=${!!c.info}\n` +
                  `== module: ${gotPlaces.slice(0, 2000)}\n== zorvet-json: ${wantPlaces.slice(0, 2000)}`);
  }
  // Asked for the places of the first findings only, as the page asks, the
  // module keeps those and no more.
  const many = { name: "many.tex", doc: Buffer.from("\\begin\n".repeat(5000) + "x_1\n"), args: [], info: null };
  const first = await wasm({ ...many, maxPlaces: 100 });
  const firstWanted = JSON.stringify(jsonPlaces(json(many).stdout).slice(0, 100));
  if (JSON.stringify(modulePlaces(first.places)) !== firstWanted) {
    ++misplaced;
    console.log(`PLACES DIFFER: the first 100 of many.tex: ${JSON.stringify(modulePlaces(first.places)).slice(0, 500)}`);
  }
  console.log(`${cases.length - failed} of ${cases.length} checks equal the native program's ` +
              `(${corpus.length} corpus documents); the places of ${placed} findings in ` +
              `${cases.length - misplaced} of them equal zorvet-json's`);
  process.exit(failed || misplaced ? 1 : 0);
})().catch((e) => {
  console.log("FAILED: " + (e && e.stack || e));
  process.exit(1);
});
