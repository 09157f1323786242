// The module in Node gives the native program's results byte for byte:
// standard output, standard error and exit status, over the examples with
// every option and a few info files, over hostile documents, and over every
// document of the corpus. Each check runs in a fresh instance, one after
// another in this process, so state carried over would show as a difference.
"use strict";
const fs = require("fs");
const path = require("path");
const { needFile, loadModule, makeNativeRunner } = require("./common.js");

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
];

function same(a, b) {
  return a.stdout.length === b.stdout.length && Buffer.compare(a.stdout, b.stdout) === 0 &&
         Buffer.compare(a.stderr, b.stderr) === 0 && a.status === b.status && !a.crash;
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

  let failed = 0;
  for (const c of cases) {
    const want = nat(c);
    const got = await wasm(c);
    if (!same(got, want)) {
      if (++failed <= 5)
        console.log(`DIFFERS: ${c.name} ${c.args.join(" ")} info=${!!c.info}\n` +
                    `== module: ${show(got)}\n== native: ${show(want)}`);
    }
  }
  console.log(`${cases.length - failed} of ${cases.length} checks equal the native program's ` +
              `(${corpus.length} corpus documents)`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.log("FAILED: " + (e && e.stack || e));
  process.exit(1);
});
