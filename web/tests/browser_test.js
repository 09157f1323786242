// The page in headless Chromium, driven by puppeteer-core: its findings list
// equals the native program's output for the same bytes and options, for a
// pasted document, the sample, a chosen file and a dropped Latin-1 file; an
// option or an info file changes the list as it changes the program's; a
// finding selects its token where zorvet-json places it (counted as the
// pane counts: UTF-16 units of the text as the pane decoded the bytes), or
// its line when it has no place; a name with a line feed keeps its findings;
// hostile documents and 100 000 findings leave the page responsive; and no
// request is made after the page has loaded. Screenshots go to the
// folder given last.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const { skipOrFail, needFile, makeNativeRunner } = require("./common.js");

const [pageDir, native, examplesDir, shotsDir] = process.argv.slice(2).map((p) => path.resolve(p));

function findChromium() {
  for (const c of ["chromium", "chromium-browser"]) {
    const r = spawnSync("sh", ["-c", `command -v ${c}`], { encoding: "utf8" });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  skipOrFail("chromium is missing; install the Debian package chromium (scripts/setup web does)");
}

function loadPuppeteer() {
  try {
    return require("puppeteer-core");
  } catch (e) {
    skipOrFail("puppeteer-core is missing from .tools/node_modules (scripts/setup web installs it)");
  }
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm" };

// A static server of the page's folder that counts the requests it gets.
function serve(dir) {
  const server = http.createServer((req, res) => {
    server.requests.push(req.url);
    const file = path.join(dir, decodeURIComponent(new URL(req.url, "http://x").pathname));
    const name = file.endsWith("/") ? path.join(file, "index.html") : file;
    if (!name.startsWith(dir) || !fs.existsSync(name)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream" });
    res.end(fs.readFileSync(name));
  });
  server.requests = [];
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const faults = [];
function expect(ok, what) {
  if (!ok) {
    faults.push(what);
    console.log("FAULT: " + what);
  }
}

(async () => {
  needFile(native, "build the dev preset first (cmake --build --preset dev)");
  needFile(path.join(pageDir, "index.html"), "build the web preset first");
  const executablePath = findChromium();
  const puppeteer = loadPuppeteer();
  const nat = makeNativeRunner(native);
  const json = makeNativeRunner(needFile(path.join(path.dirname(native), "zorvet-json"),
                                         "build the dev preset first (cmake --build --preset dev)"));
  fs.mkdirSync(shotsDir, { recursive: true });

  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zorvet-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath, headless: true, args,
                                           protocolTimeout: 120000 });
  const stop = async () => {
    await browser.close().catch(() => {});
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  const watchdog = setTimeout(() => {
    console.log("FAILED: the browser test took too long");
    process.exit(1);
  }, 240000);

  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => document.body.dataset.state === "idle", { timeout: 30000 });
    const loadedRequests = server.requests.length;

    const checks = () => page.evaluate(() => Number(document.body.dataset.checks));
    // Runs action and waits for the check that it starts to be shown.
    async function checked(action) {
      const before = await checks();
      await action();
      await page.waitForFunction(
          (n) => Number(document.body.dataset.checks) > n && document.body.dataset.state === "idle",
          { timeout: 60000 }, before);
    }
    // The list as shown, written back as the program's lines.
    async function shown(name) {
      return page.evaluate((name) => {
        const lines = [...document.querySelectorAll("#findings li")].map((li) => {
          const type = li.dataset.type;
          const text = li.querySelector(".text").textContent;
          return `${name}:${li.dataset.line}: ${type ? type + ": " : ""}${text}`;
        });
        return { lines, status: document.getElementById("status").textContent };
      }, name);
    }
    // Compares the list with the native program's stdout for the request.
    async function same(label, request) {
      const want = nat(request);
      const out = new TextDecoder().decode(want.stdout).split("\n");
      if (out[out.length - 1] === "") out.pop();
      const total = out.length && /^There (is|are) /.test(out[out.length - 1]) ? out.pop() : "";
      // A token text that is a line feed: its report runs over an empty line.
      const wantLines = out.join("\n").replace(/\n\n/g, "\n\u0000").split("\n")
                           .map((l) => l.replace("\u0000", "")).filter((l) => l !== "");
      const got = await shown(request.name);
      const gotLines = got.lines.map((l) => l.replace(/\n$/, ""));
      expect(JSON.stringify(gotLines) === JSON.stringify(wantLines),
             `${label}: the list differs from the program's output\n  got:  ` +
             JSON.stringify(gotLines) + "\n  want: " + JSON.stringify(wantLines));
      expect(got.status.startsWith(`Exit status ${want.status} · ${total || "no errors"}`),
             `${label}: status "${got.status}", want exit status ${want.status} and "${total}"`);
      return gotLines;
    }
    async function setPane(value) {
      await checked(() => page.evaluate((v) => {
        const t = document.getElementById("text");
        t.focus();
        t.value = v;
        t.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
      }, value));
      return new TextEncoder().encode(await page.$eval("#text", (t) => t.value));
    }
    // Where each finding of the request should be selected in the pane,
    // from zorvet-json's offsets and the bytes decoded as the pane decodes
    // them: { from, to } in the pane's text, or { line } for no place.
    function wantedSelections(request, decoding) {
      // (Node's windows-1252 decoder told to keep a byte order mark drops a first 0xFF.)
      const dec = (b) => new TextDecoder(decoding, { ignoreBOM: decoding === "utf-8" }).decode(b);
      // The text area keeps a line feed alone of a carriage return and line feed.
      const paneLength = (end) => {
        let t = dec(request.doc.subarray(0, end)).replace(/\r\n/g, "\n");
        if (t.endsWith("\r") && request.doc[end] === 10) t = t.slice(0, -1);
        return t.length;
      };
      return new TextDecoder().decode(json(request).stdout).split("\n").filter((l) => l)
        .map((l) => JSON.parse(l))
        .map((f) => "offset" in f ? { from: paneLength(f.offset), to: paneLength(f.offset + f.length) }
                                  : { line: f.line });
    }
    // Clicks each listed finding (or presses Enter on it) and compares the
    // selection with the wanted one; returns what was selected.
    async function selections(label, request, decoding, how = "click") {
      const want = wantedSelections(request, decoding);
      const buttons = await page.$$("#findings li button.jump");
      expect(buttons.length === want.length, `${label}: ${buttons.length} rows, ${want.length} findings`);
      const got = [];
      for (let i = 0; i < buttons.length && i < want.length; ++i) {
        if (how === "click") await buttons[i].click();
        else {
          await buttons[i].focus();
          await page.keyboard.press("Enter");
        }
        const sel = await page.$eval("#text", (t, w) => {
          let from = w.from, to = w.to;
          if (w.line !== undefined) {
            const lines = t.value.split("\n");
            from = lines.slice(0, w.line - 1).join("\n").length + (w.line > 1 ? 1 : 0);
            to = from + lines[w.line - 1].length;
          }
          const lh = parseFloat(getComputedStyle(t).lineHeight);
          const line = t.value.slice(0, from).split("\n").length;
          const top = (line - 1) * lh + parseFloat(getComputedStyle(t).paddingTop);
          // Across: the width of the line's text before the token (no tabs here).
          const ctx = document.createElement("canvas").getContext("2d");
          ctx.font = getComputedStyle(t).font;
          const left = ctx.measureText(t.value.slice(t.value.lastIndexOf("\n", from - 1) + 1, from)).width +
                       parseFloat(getComputedStyle(t).paddingLeft);
          return { from: t.selectionStart, to: t.selectionEnd, ok: t.selectionStart === from && t.selectionEnd === to,
                   text: t.value.slice(t.selectionStart, t.selectionEnd),
                   focused: document.activeElement === t,
                   visible: top >= t.scrollTop && top + lh <= t.scrollTop + t.clientHeight &&
                            left >= t.scrollLeft && left + ctx.measureText("_").width <= t.scrollLeft + t.clientWidth,
                   selected: document.querySelector("#findings li.selected") ===
                             document.querySelectorAll("#findings li")[w.i],
                   column: document.querySelectorAll("#findings li")[w.i].dataset.column };
        }, { ...want[i], i });
        expect(sel.ok && sel.focused && sel.visible && sel.selected,
               `${label}: ${how} on finding ${i + 1} selects ${JSON.stringify(sel)}, ` +
               `want ${JSON.stringify(want[i])}`);
        got.push(sel);
      }
      return got;
    }
    async function drop(name, bytes) {
      await checked(() => page.evaluate((name, data) => {
        const raw = atob(data), bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
        const dt = new DataTransfer();
        dt.items.add(new File([bytes], name));
        const editor = document.getElementById("editor");
        editor.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
        editor.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
      }, name, Buffer.from(bytes).toString("base64")));
    }

    // The options are labelled from the program's usage report.
    const labels = await page.$$eval("#settings label", (ls) => ls.map((l) => l.textContent.trim()));
    expect(labels.some((l) => l.includes("allow errors")) &&
           labels.some((l) => l.includes("max newlines in short math mode")),
           "option labels from the usage report: " + JSON.stringify(labels));

    // Pasting faulty.tex: the pane's text is checked as UTF-8.
    const faulty = fs.readFileSync(path.join(examplesDir, "faulty.tex"));
    let pasted = await setPane(new TextDecoder().decode(faulty));
    const plainList = await same("pasted faulty.tex", { name: "document.tex", doc: pasted, args: [], info: null });
    expect(plainList.length > 10, "pasted faulty.tex has findings");

    // Options change the list as they change the program's output.
    await checked(() => page.click("#a-down"));
    await checked(() => page.click("#opt-e"));
    const allowed = await same("-a_ -e", { name: "document.tex", doc: pasted, args: ["-a_", "-e"], info: null });
    expect(!allowed.some((l) => l.includes("'_' outside math mode")) &&
           plainList.some((l) => l.includes("'_' outside math mode")), "-a_ drops the '_' warning");
    await checked(async () => {
      await page.focus("#opt-m");
      await page.$eval("#opt-m", (el) => el.select());
      await page.keyboard.type("0");
    });
    await same("-a_ -e -m0", { name: "document.tex", doc: pasted, args: ["-a_", "-e", "-m0"], info: null });
    await checked(() => page.click("#a-down"));
    await checked(() => page.click("#opt-e"));
    await checked(async () => {
      await page.focus("#opt-m");
      await page.$eval("#opt-m", (el) => el.select());
      await page.keyboard.type("1");
    });

    // The sample is faulty.tex as a file: examples/faulty.out exactly; and
    // twice in a row, the same findings.
    await checked(() => page.click("#sample"));
    const first = await same("sample", { name: "faulty.tex", doc: faulty, args: [], info: null });
    await checked(() => page.click("#sample"));
    const second = await same("sample again", { name: "faulty.tex", doc: faulty, args: [], info: null });
    expect(JSON.stringify(first) === JSON.stringify(second), "two checks in a row agree");
    const faultyOut = fs.readFileSync(path.join(examplesDir, "faulty.out"), "utf8").split("\n")
                        .filter((l) => l && !l.startsWith("There "));
    expect(JSON.stringify(first) === JSON.stringify(faultyOut), "the sample lists examples/faulty.out");

    // A finding, clicked, selects its token (the sample is shown as
    // Latin-1) and scrolls it into view; the keyboard does the same.
    const sample = { name: "faulty.tex", doc: faulty, args: [], info: null };
    await selections("sample", sample, "windows-1252", "click");
    await selections("sample", sample, "windows-1252", "keyboard");
    await page.screenshot({ path: path.join(shotsDir, "page.png") });

    // Two '_' on a line: the second finding selects the second; characters
    // before a token count as the pane counts them (é one unit, 😀 two),
    // its column too; in a file shown as Latin-1 with CRLF line ends, the
    // broken character and the token after it; a report of no place selects
    // its line.
    const twice = await setPane("a_b c_d\n");
    const two = await selections("two '_'", { name: "document.tex", doc: twice, args: [], info: null }, "utf-8");
    expect(two.length === 2 && two[1].from === 5 && two[1].to === 6 && two[1].text === "_" &&
           two[1].column === "6", "the second '_' of a line: " + JSON.stringify(two[1]));
    const far = await setPane("a_b\n" + "a".repeat(400) + " c_d\n");
    await selections("far along a long line", { name: "document.tex", doc: far, args: [], info: null }, "utf-8");
    const wide = await setPane("\u00e9\u{1f600} x_y\n");
    const after = await selections("non-ASCII before", { name: "document.tex", doc: wide, args: [], info: null },
                                   "utf-8");
    expect(after.length === 2 && after[0].text === "\u{1f600}" && after[1].from === 5 &&
           after[1].text === "_" && after[1].column === "6",
           "a token after non-ASCII characters: " + JSON.stringify(after));
    // The bad token of a Latin-1 é, which the blank after it breaks off, is
    // the é.
    const crlf = Buffer.from("a\r\nCaf\xe9 x_1 \\LaTeX is\r\n\r\n{\r\n", "latin1");
    await drop("crlf.tex", crlf);
    const crlfShown = await selections("Latin-1 with CRLF", { name: "crlf.tex", doc: crlf, args: [], info: null },
                                       "windows-1252");
    expect(JSON.stringify(crlfShown.map((s) => s.text)) === JSON.stringify(["{", "\u00e9", "_", "\\LaTeX"]),
           "Latin-1 with CRLF selects " + JSON.stringify(crlfShown.map((s) => s.text)));
    const bom = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from("x_1\r\n\u00e9\u00e9 y_2\r\n")]);
    await drop("bom.tex", bom);
    const bomShown = await selections("UTF-8 with BOM and CRLF", { name: "bom.tex", doc: bom, args: [], info: null },
                                      "utf-8");
    expect(bomShown.map((s) => s.text).join(" ") === "_ \u00e9 _", "UTF-8 with a BOM selects " +
           JSON.stringify(bomShown.map((s) => s.text)));
    const deep = await setPane("x\n" + "{".repeat(70) + "\n");
    const lineOnly = await selections("no place", { name: "document.tex", doc: deep, args: [], info: null },
                                      "utf-8");
    expect(lineOnly.length === 1 && lineOnly[0].text === "{".repeat(70) && lineOnly[0].column === undefined,
           "a report of no place selects its line: " + JSON.stringify(lineOnly));

    // The file chooser reads the file's bytes.
    await checked(async () => (await page.$("#file")).uploadFile(path.join(examplesDir, "faulty.tex")));
    await same("chosen faulty.tex", { name: "faulty.tex", doc: faulty, args: [], info: null });

    // A dropped Latin-1 file keeps its bad token until it is edited.
    const latin1 = Buffer.from("\\documentclass{article}\n\\begin{document}\nCaf\xe9 au lait.\n\\end{document}\n", "latin1");
    await drop("latin1.tex", latin1);
    const l1 = await same("dropped Latin-1", { name: "latin1.tex", doc: latin1, args: [], info: null });
    expect(l1.some((l) => l.startsWith("latin1.tex:3: Warning: bad token")), "the Latin-1 byte is a bad token");
    await checked(async () => {
      await page.focus("#text");
      await page.keyboard.press("End");
      await page.keyboard.type("%");
    });
    const note = await page.$eval("#doc-note", (n) => n.textContent);
    expect(note.includes("UTF-8"), "an edit says the text is checked as UTF-8: " + note);
    const edited = new TextEncoder().encode(await page.$eval("#text", (t) => t.value));
    const e1 = await same("edited Latin-1", { name: "latin1.tex", doc: edited, args: [], info: null });
    expect(!e1.some((l) => l.includes("bad token")), "after the edit, é is UTF-8");

    // A name with a line feed keeps its findings; a right-to-left override
    // in it stays inside the name.
    const fedName = "line\nfeed\u202e.tex", fed = Buffer.from("x_1 {\n");
    await drop(fedName, fed);
    const fedOut = new TextDecoder().decode(nat({ name: fedName, doc: fed, args: [], info: null }).stdout);
    const fedRows = await page.$$eval("#findings li", (ls) => ls.map((l) => l.dataset.line + " " +
                                                       l.querySelector(".text").textContent));
    expect(fedRows.length === 2 && fedRows.length === fedOut.split(fedName + ":").length - 1,
           "a name with a line feed: rows " + JSON.stringify(fedRows) + " for " + JSON.stringify(fedOut));
    const isolated = await page.evaluate(() => ["#doc-name bdi", "#command bdi"].map(
        (q) => document.querySelector(q)?.textContent));
    expect(isolated[0] === fedName && isolated[1].includes("\u202e"),
           "names are isolated: " + JSON.stringify(isolated));

    // An info file typed in the box works as .zorvet does.
    const withEnv = "\\begin{myeq} x^2 \\end{myeq}\n\\cite{a b}\n";
    pasted = await setPane(withEnv);
    const infoText = "mathenv \\begin{myeq}\nmathpars \\norm 1\n";
    await page.click("#info-box summary");
    await checked(async () => {
      await page.focus("#info");
      await page.keyboard.type(infoText);
    });
    const typedInfo = new TextEncoder().encode(await page.$eval("#info", (t) => t.value));
    const withInfo = await same("info file", { name: "document.tex", doc: pasted, args: [], info: typedInfo });
    const without = nat({ name: "document.tex", doc: pasted, args: [], info: null });
    expect(new TextDecoder().decode(without.stdout).includes("'^' outside math mode") &&
           !withInfo.some((l) => l.includes("outside math mode")), "mathenv in the box makes myeq math");
    const faultsShown = await page.$$eval("#info-faults li", (ls) => ls.map((l) => l.textContent));
    expect(faultsShown.length === 1 && faultsShown[0].includes("unknown key `mathpars'"),
           "the info file's fault is listed: " + JSON.stringify(faultsShown));
    await checked(() => page.$eval("#info", (t) => {
      t.value = "";
      t.dispatchEvent(new InputEvent("input", { bubbles: true }));
    }));

    // Hostile documents: the page answers while they are checked, says so,
    // and lists what the program prints.
    const hostile = [
      ["nul.tex", Buffer.from("a\0b\0{\0\n$\0$ x_\0\n")],
      ["braces.tex", Buffer.alloc(10 << 20, "{")],
      ["comment.tex", Buffer.concat([Buffer.from("%"), Buffer.alloc(20 << 20, "c"), Buffer.from("\n}\n")])],
    ];
    for (const [name, bytes] of hostile) {
      const before = await checks();
      const dropped = page.evaluate((name, size, fill, head, tail) => {
        const body = new Uint8Array(size).fill(fill);
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(head), body, new Uint8Array(tail)], name));
        const editor = document.getElementById("editor");
        editor.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
      }, name, ...(name === "nul.tex" ? [0, 0, [...bytes], []]
                    : name === "braces.tex" ? [bytes.length, 0x7b, [], []]
                    : [20 << 20, 0x63, [0x25], [0x0a, 0x7d, 0x0a]]));
      await dropped;
      if (bytes.length > 1 << 20) {
        await page.waitForFunction(() => document.body.dataset.state === "busy", { timeout: 10000 });
        const t0 = Date.now();
        await page.evaluate(() => 1 + 1);
        expect(Date.now() - t0 < 1000, `${name}: the page answers while the check runs`);
      }
      await page.waitForFunction(
          (n) => Number(document.body.dataset.checks) > n && document.body.dataset.state === "idle",
          { timeout: 120000 }, before);
      await same(name, { name, doc: bytes, args: [], info: null });
    }
    // Said while it runs: a check of 10 MB, watched from the start.
    const busySaid = await page.evaluate(() => new Promise((resolve) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(10 << 20).fill(0x7b)], "again.tex"));
      document.getElementById("editor").dispatchEvent(
          new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
      const seen = new Set();
      const status = document.getElementById("status");
      const watch = new MutationObserver(() => {
        seen.add(status.textContent.split(" (")[0]);
        if (document.body.dataset.state === "idle") {
          watch.disconnect();
          resolve([...seen]);
        }
      });
      watch.observe(status, { childList: true, characterData: true, subtree: true });
    }));
    expect(busySaid.some((s) => s.startsWith("Checking")), "the page says it is checking: " +
           JSON.stringify(busySaid));

    // After a large file, a new document is typed in an empty pane.
    await checked(() => page.click("#clear"));
    const cleared = await page.evaluate(() => ({
      value: document.getElementById("text").value, readOnly: document.getElementById("text").readOnly,
      rows: document.querySelectorAll("#findings li").length }));
    expect(cleared.value === "" && !cleared.readOnly && cleared.rows === 0,
           "New document empties the pane: " + JSON.stringify(cleared));

    // A 1 MB document: how long the check takes in the page. The documents'
    // \end{document} is made a comment, so that all of it is read: one of
    // clean text, one with about 14000 findings.
    const timing = {};
    for (const [label, example] of [["clean", "good.tex"], ["faulty", "faulty.tex"]]) {
      const piece = Buffer.from(fs.readFileSync(path.join(examplesDir, example), "latin1")
                                  .replace(/\\end\{document\}/g, "%end{document}"), "latin1");
      const big = Buffer.concat(Array(Math.ceil((1 << 20) / piece.length)).fill(piece))
                      .subarray(0, 1 << 20);
      await drop(`big-${label}.tex`, big);
      const [inWorker, shownMs] = await page.evaluate(
          () => [Number(document.body.dataset.ms), Number(document.body.dataset.shownMs)]);
      await same(`1 MB ${label}`, { name: `big-${label}.tex`, doc: big, args: [], info: null });
      // worker_ms: the check in the worker (a fresh instance included);
      // check_to_list_ms: from asking for the check to the list on the page.
      timing[label] = { bytes: big.length, worker_ms: Math.round(inWorker),
                        check_to_list_ms: Math.round(shownMs) };
    }
    // 100 000 findings: no task of the page's thread is long, from the drop
    // to the list, while a finding is clicked, the pane scrolled and the
    // info box typed in. Tasks under 50 ms are not reported: 0 means fewer.
    await page.evaluate(() => {
      window.longestTask = 0;
      new PerformanceObserver((l) => {
        for (const e of l.getEntries()) window.longestTask = Math.max(window.longestTask, e.duration);
      }).observe({ type: "longtask" });
    });
    const many = 100000;
    await checked(() => page.evaluate((n) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new TextEncoder().encode("\\begin\n".repeat(n))], "many.tex"));
      document.getElementById("editor").dispatchEvent(
          new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, many));
    const manyShown = await page.evaluate(() => ({
      status: document.getElementById("status").textContent,
      rows: document.querySelectorAll("#findings li").length }));
    expect(manyShown.status.startsWith(`Exit status 1 · There are ${many} errors in total · ${many} findings`) &&
           manyShown.rows === 2001, `${many} findings: ${JSON.stringify(manyShown)}`);
    await (await page.$('#findings li[data-line="1500"] button.jump')).click();
    const far1500 = await page.$eval("#text", (t) => [t.selectionStart, t.selectionEnd]);
    expect(far1500[0] === 1499 * 7 && far1500[1] === 1499 * 7 + 6,
           `${many} findings: the finding of line 1500 selects ${JSON.stringify(far1500)}`);
    await page.$eval("#text", (t) => { t.scrollTop = 40000; });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // The gutter holds the marks of the lines in view, and the raw output
    // waits until it is opened.
    const drawn = await page.evaluate(() => ({
      marks: document.querySelectorAll("#marks .mark.e").length,
      numbers: document.getElementById("numbers").textContent.split("\n").length,
      raw: document.getElementById("raw-stdout").textContent.length }));
    expect(drawn.marks > 10 && drawn.marks < 100 && drawn.numbers < 100 && drawn.raw === 0,
           `${many} findings: the gutter and the raw output hold ${JSON.stringify(drawn)}`);
    await checked(async () => {
      await page.focus("#info");
      await page.keyboard.type("% x");
    });
    const longest = Math.round(await page.evaluate(() => window.longestTask));
    timing.many_findings = { findings: many, longest_task_ms: longest };
    expect(longest < 1000, `${many} findings: a task of ${longest} ms on the page's thread`);
    await page.$eval("#raw", (d) => { d.open = true; });
    // The toggle event that fills it comes after.
    await page.waitForFunction(() => document.getElementById("raw-stdout").textContent !== "",
                               { timeout: 10000 }).catch(() => {});
    const rawShown = await page.$eval("#raw-stdout", (p) => ({
      size: p.textContent.length, save: p.querySelector("a[download]")?.textContent }));
    expect(rawShown.size > 100000 && rawShown.size < 300000 && rawShown.save === "save all of it",
           `${many} findings: the raw output opened shows ${JSON.stringify(rawShown)}`);
    await page.$eval("#raw", (d) => { d.open = false; });
    fs.writeFileSync(path.join(shotsDir, "timing.json"), JSON.stringify(timing, null, 1) + "\n");
    console.log("1 MB documents, and the longest task at 100 000 findings: " + JSON.stringify(timing));

    // Readable on a narrow screen: nothing wider than the screen.
    await checked(() => page.click("#sample"));
    await page.setViewport({ width: 380, height: 800 });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
    expect(overflow <= 0, `narrow screen: the page is ${overflow}px wider than the screen`);
    await page.screenshot({ path: path.join(shotsDir, "page-narrow.png"), fullPage: true });

    expect(server.requests.length === loadedRequests,
           "requests after the page loaded: " + server.requests.slice(loadedRequests).join(" "));
    expect(errors.length === 0, "errors in the page: " + errors.join("; "));
  } finally {
    clearTimeout(watchdog);
    await stop();
  }
  console.log(faults.length ? `FAILED: ${faults.length} fault(s)` :
                              "the page's findings equal the program's; screenshots in " + shotsDir);
  process.exit(faults.length ? 1 : 0);
})().catch((e) => {
  console.log("FAILED: " + (e && e.stack || e));
  process.exit(1);
});
