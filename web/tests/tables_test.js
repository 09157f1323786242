// The page's tables against the program: the options table covers the
// program's usage report and makes only arguments it accepts; every finding
// and info-file fault the program prints for the examples and the corpus is
// read back with its line, type and message id.
"use strict";
const fs = require("fs");
const path = require("path");
const { needFile, makeNativeRunner } = require("./common.js");

const [pageDir, native, examplesDir, corpusDir] = process.argv.slice(2).map((p) => path.resolve(p));
const faults = [];
const expect = (ok, what) => { if (!ok) faults.push(what); };

needFile(native, "build the dev preset first (cmake --build --preset dev)");
// data.js holds consts for the page; read it as a module here.
const data = new Function(fs.readFileSync(path.join(pageDir, "data.js"), "utf8") +
                          "\nreturn { ZORVET_MESSAGES, ZORVET_SAMPLE };")();
const { options, optionArguments, parseUsage } = require(path.join(pageDir, "options.js"));
const { parseFindings, parseInfoFaults } = require(path.join(pageDir, "findings.js"));
const nat = makeNativeRunner(native);
const empty = { name: "a.tex", doc: Buffer.from("x\n"), info: null };

// The usage report's options, each offered by the page.
const usageRun = nat({ ...empty, args: ["-?"] });
const usage = parseUsage(Buffer.from(usageRun.stderr).toString());
expect(Object.keys(usage).length === 7, "seven options in the usage report: " + JSON.stringify(usage));
for (const key of Object.keys(usage))
  expect(key === "-a" || options.some((o) => o.usage === key), `the page offers ${key}`);
for (const o of options) expect(o.usage in usage, `${o.id} names the usage line ${o.usage}`);
const letters = /X=\[([^\]]*)\]/.exec(usage["-aX..."] || "");
expect(letters && [...letters[1]].sort().join("") ===
       options.filter((o) => o.letter).map((o) => o.letter).sort().join(""),
       "the -a letters are those of the usage report");

// What the table makes, the program takes.
const all = {};
for (const o of options) all[o.id] = o.number ? 7 : true;
const choices = [{}, all, ...options.map((o) => ({ [o.id]: o.number ? 0 : true }))];
for (const c of choices) {
  const args = optionArguments(c);
  const r = nat({ ...empty, args });
  expect(r.stderr.length === 0, `${args.join(" ")} is accepted`);
}
expect(JSON.stringify(optionArguments(all)) === JSON.stringify(["-a", "-e", "-u", "-A", "-U", "-m7"]),
       "every option: " + JSON.stringify(optionArguments(all)));
expect(optionArguments({ "opt-m": 1 }).length === 0, "the default -m1 is left out");
expect(JSON.stringify(optionArguments({ "a-up": true, "a-blank": true })) === '["-a^b"]',
       "two -a letters make one argument");

// Every printed finding is read back, with a message id.
const docs = [];
for (const f of fs.readdirSync(examplesDir).filter((f) => f.endsWith(".tex")))
  docs.push([f, fs.readFileSync(path.join(examplesDir, f))]);
for (const f of fs.readdirSync(corpusDir))
  docs.push([f, fs.readFileSync(path.join(corpusDir, f))]);
docs.push(["feed.tex", Buffer.from("caf\xc3\n\\" + "a".repeat(300) + "\n", "latin1")]);
const info = Buffer.from("% x\nmathpars \\norm 1\nmathpar norm\nmathenv \\x\nskipenv \\begin{equation}\n");
let read = 0;
for (const [name, doc] of docs) {
  const r = nat({ name, doc, args: [], info });
  const out = new TextDecoder().decode(r.stdout);
  const { findings, total } = parseFindings(data.ZORVET_MESSAGES, out, name);
  const printed = out.split("\n").filter((l) => l.startsWith(name + ":")).length;
  expect(findings.length === printed, `${name}: ${findings.length} of ${printed} findings read`);
  for (const f of findings)
    expect(f.message !== null && f.line > 0, `${name}: no message for ${JSON.stringify(f)}`);
  expect((r.status === 1) === (total !== ""), `${name}: the total line goes with status 1`);
  const infoFaults = parseInfoFaults(data.ZORVET_MESSAGES, new TextDecoder().decode(r.stderr));
  expect(infoFaults.length === 4 && infoFaults.every((f) => f.message),
         `${name}: info faults ${JSON.stringify(infoFaults)}`);
  read += findings.length;
}
expect(data.ZORVET_SAMPLE.hex.length === 2 * fs.statSync(path.join(examplesDir, "faulty.tex")).size,
       "the sample is examples/faulty.tex");

for (const f of faults) console.log("FAULT: " + f);
console.log(faults.length ? `FAILED: ${faults.length} fault(s)` :
            `options cover the usage report; ${read} findings of ${docs.length} documents read back`);
process.exit(faults.length ? 1 : 0);
