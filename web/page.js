// The checker page: the source pane, the options, the findings list and the
// message explanations. Each check runs in a Web Worker, in a fresh instance
// of the module; a check still running when another is asked for is dropped
// with its worker.
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const text = $("text"), gutter = $("gutter"), info = $("info");
  const statusLine = $("status"), list = $("findings");

  const DEFAULT_NAME = "document.tex";
  const TYPE_DELAY_MS = 300;      // quiet time after a keystroke before a check
  // Larger files are checked whole but shown in part, read-only: a text
  // area lays out all its lines again at each keystroke, a tenth of a
  // second for 10 000 lines.
  const PANE_LIMIT = 4 << 20;
  const PANE_LINES = 5000;
  const PREVIEW_BYTES = 256 << 10;
  const PREVIEW_LINES = 2000;
  const MAX_ROWS = 2000;          // findings listed; the raw output holds them all
  const ROWS_A_FRAME = 250;
  const MAX_GUTTER_LINES = 200000;
  const RAW_LIMIT = 256 << 10;    // raw output shown; all of it can be saved

  // The document: the bytes of a loaded file until the pane is edited, then
  // the pane's text as UTF-8; and how the pane shows the loaded bytes (their
  // decoding and how many of them), by which the findings are placed in it.
  let doc = { name: DEFAULT_NAME, bytes: null, pane: null };
  let worker = null, workerBusy = false, workerURL = null, wasm = null;
  let checkStarted = 0;
  let nextId = 0, pendingId = 0, typeTimer = 0, busyTimer = 0;
  // The lines with findings, in order, and their kinds (2 error, 1 warning).
  const noMarks = { lines: new Int32Array(0), kinds: new Uint8Array(0) };
  let marks = noMarks;
  let raw = null, rawShown = false, rawURLs = [];
  let usage = {};
  let checks = 0;

  // ---- Messages and their explanations -------------------------------------
  const messageById = new Map(ZORVET_MESSAGES.map((m) => [m.id, m]));
  function escapeHTML(s) {
    return s.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;",
                                          '"': "&quot;", "'": "&#39;" })[c]);
  }
  // The table's Markdown: code spans, links (kept as their text) and <br>.
  function markdown(s) {
    return s.split("<br>").map((part) => {
      let html = "";
      const re = /(`+)([\s\S]*?[^`])\1(?!`)/g;
      let at = 0, m;
      while ((m = re.exec(part)) !== null) {
        html += plain(part.slice(at, m.index)) + "<code>" + escapeHTML(m[2].trim()) + "</code>";
        at = m.index + m[0].length;
      }
      return html + plain(part.slice(at));
    }).join("<br>");
  }
  function plain(s) {
    return escapeHTML(s).replace(/\[([^\]]*)\]\([^)]*\)/g, "$1");
  }
  function buildMessageList() {
    const dl = $("message-list");
    for (const m of ZORVET_MESSAGES) {
      const dt = document.createElement("dt");
      dt.id = "msg-" + m.id;
      dt.innerHTML = `<code>${escapeHTML(m.message)}</code> <span class="id">${escapeHTML(m.id)}` +
                     (m.type ? " · " + m.type : "") + "</span>";
      const dd = document.createElement("dd");
      dd.innerHTML = `<p>${markdown(m.explanation)}</p><p>Example: ${markdown(m.example)}</p>`;
      dl.append(dt, dd);
    }
  }

  // ---- Options ------------------------------------------------------------
  function buildOptions() {
    const allow = $("allow-options"), other = $("other-options");
    allow.textContent = other.textContent = "";
    for (const o of ZorvetOptions.options) {
      const label = document.createElement("label");
      const explained = (usage[o.usage] || "").replace(/^\((.*)\)$/, "$1");
      if (o.letter) {
        label.innerHTML = `<input type="checkbox" id="${o.id}"> ${escapeHTML(o.label)} ` +
                          `<code class="usage">-a${escapeHTML(o.letter)}</code>`;
        allow.append(label);
      } else if (o.flag) {
        label.innerHTML = `<input type="checkbox" id="${o.id}"> <code>${o.flag}</code> ` +
                          `<span class="usage">${escapeHTML(explained)}</span>`;
        other.append(label);
      } else {
        label.innerHTML = `<code>${o.number}</code> <input type="number" id="${o.id}" min="0" ` +
                          `max="999999999" step="1" value="${o.default}" inputmode="numeric"> ` +
                          `<span class="usage">${escapeHTML(explained)}</span>`;
        other.append(label);
      }
    }
    if (usage["-aX..."]) $("allow").title = usage["-aX..."];
    for (const o of ZorvetOptions.options)
      $(o.id).addEventListener(o.number ? "input" : "change", () => { showCommand(); check(); });
    showCommand();
  }
  function optionChoice() {
    const choice = {};
    for (const o of ZorvetOptions.options) {
      const el = $(o.id);
      if (!el) continue;
      if (o.number) {
        const ok = /^[0-9]{1,9}$/.test(el.value);
        el.setCustomValidity(ok ? "" : "a whole number from 0");
        choice[o.id] = ok ? Number(el.value) : o.default;
      } else choice[o.id] = el.checked;
    }
    return choice;
  }
  function quoteArg(a) {
    return /^[A-Za-z0-9_.\/^#-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'";
  }
  // A name in a <bdi>, so that right-to-left text in it cannot reorder
  // what stands around it.
  function isolated(name) {
    const b = document.createElement("bdi");
    b.textContent = name;
    return b;
  }
  function showCommand() {
    const args = ZorvetOptions.optionArguments(optionChoice());
    const command = $("command");
    command.textContent = ["zorvet", ...args].map(quoteArg).join(" ") + " ";
    command.append(isolated(quoteArg(doc.name)));
  }
  function showDocName(what) {
    const el = $("doc-name");
    el.textContent = "";
    if (what !== "") el.append(isolated(doc.name), " (" + what + ")");
  }

  // ---- The source pane ----------------------------------------------------
  function lineCount(s) {
    let n = 1;
    for (let i = s.indexOf("\n"); i >= 0; i = s.indexOf("\n", i + 1)) ++n;
    return n;
  }
  // The gutter holds only the lines in view, their numbers and the marks of
  // finding lines, whatever the length of the document; a scroll redraws it.
  let gutterLines = 1, hereLine = 0, lineHeight = 0, padTop = 0, gutterFrame = 0;
  function drawGutter(here) {
    hereLine = here;
    gutterLines = Math.min(lineCount(text.value), MAX_GUTTER_LINES);
    gutter.scrollTop = text.scrollTop;
    if (!gutterFrame) gutterFrame = requestAnimationFrame(paintGutter);
  }
  // The first line in marks.lines at or after line.
  function firstMarkFrom(line) {
    let lo = 0, hi = marks.lines.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (marks.lines[mid] < line) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  function paintGutter() {
    gutterFrame = 0;
    const numbers = $("numbers");
    if (!lineHeight) {
      lineHeight = parseFloat(getComputedStyle(numbers).lineHeight) || 20;
      padTop = parseFloat(getComputedStyle(numbers).paddingTop) || 0;
    }
    const n = gutterLines;
    const view = Math.ceil((text.clientHeight || 600) / lineHeight);
    const first = Math.min(n, Math.max(0, Math.floor(text.scrollTop / lineHeight) - 2));
    const last = Math.min(n, first + view + 4);  // lines first+1 .. last are drawn
    const shown = new Array(last - first);
    for (let i = first; i < last; ++i) shown[i - first] = i + 1;
    // One line more than the pane, as the pane's scroll bar takes one.
    numbers.textContent = shown.join("\n") + "\n ";
    numbers.style.paddingTop = padTop + first * lineHeight + "px";
    numbers.style.paddingBottom = padTop + (n - last) * lineHeight + "px";
    numbers.style.minWidth = String(n).length + "ch";
    const box = $("marks");
    box.textContent = "";
    const add = (line, kind) => {
      const m = document.createElement("div");
      m.className = "mark " + kind;
      m.style.top = padTop + (line - 1) * lineHeight + "px";
      m.style.height = lineHeight + "px";
      box.append(m);
    };
    for (let k = firstMarkFrom(first + 1); k < marks.lines.length && marks.lines[k] <= last; ++k)
      add(marks.lines[k], marks.kinds[k] === 2 ? "e" : "w");
    if (hereLine > first && hereLine <= last) add(hereLine, "here");
    gutter.scrollTop = text.scrollTop;
  }
  text.addEventListener("scroll", () => {
    gutter.scrollTop = text.scrollTop;
    if (!gutterFrame) gutterFrame = requestAnimationFrame(paintGutter);
  });

  // A byte order mark stays in the text, so that the text is the file's
  // bytes, unedited, and the places of findings count it.
  function decodeForPane(bytes) {
    try {
      return [new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes), "", "utf-8"];
    } catch (e) {
      return [new TextDecoder("windows-1252").decode(bytes), "not UTF-8, shown as Latin-1",
              "windows-1252"];
    }
  }
  // Usable as one file argument in the module's working folder.
  function safeName(name) {
    name = (name || "").replace(/[\/\\\0]/g, "_").replace(/\s+$/, "");
    if (name === "" || name === "." || name === ".." || name === ".zorvet") return DEFAULT_NAME;
    return name.startsWith("-") ? "_" + name : name;
  }
  // Where the n-th line of bytes ends, past its line feed; -1 when there
  // are fewer line feeds.
  function lineEnd(bytes, n) {
    let at = -1;
    for (let i = 0; i < n; ++i)
      if ((at = bytes.indexOf(10, at + 1)) < 0) return -1;
    return at + 1;
  }
  function loadBytes(name, bytes) {
    doc = { name: safeName(name), bytes, pane: null };
    let shown = bytes, cut = false;
    const longEnd = lineEnd(bytes, PANE_LINES);
    if (bytes.length > PANE_LIMIT || (longEnd >= 0 && longEnd < bytes.length)) {
      shown = bytes.subarray(0, PREVIEW_BYTES);
      const end = lineEnd(shown, PREVIEW_LINES), nl = shown.lastIndexOf(10);
      if (end > 0) shown = shown.subarray(0, end);
      else if (nl > 0) shown = shown.subarray(0, nl + 1);
      cut = true;
    }
    const [t, how, decoding] = decodeForPane(shown);
    doc.pane = { decoding, bytes: shown.length };
    text.value = t;
    text.readOnly = cut;
    text.scrollTop = 0;
    text.scrollLeft = 0;
    showDocName(sizeText(bytes.length));
    let note = "Checking the file's bytes as they are" + (how ? " (" + how + ")" : "") +
               "; once you edit the text, it is checked as UTF-8.";
    if (cut)
      note = `The file is large: the pane shows its first ${lineCountOf(shown)} lines ` +
             `(${sizeText(shown.length)}), read-only; the whole file is checked as its bytes.`;
    $("doc-note").textContent = note;
    marks = noMarks;
    drawGutter(0);
    showCommand();
    check();
  }
  function lineCountOf(bytes) {
    let n = 0;
    for (let at = bytes.indexOf(10); at >= 0; at = bytes.indexOf(10, at + 1)) ++n;
    return n;
  }
  function sizeText(n) {
    return n < 1024 ? n + " bytes" : n < 1 << 20 ? (n / 1024).toFixed(1) + " KB"
                                             : (n / 1048576).toFixed(1) + " MB";
  }
  function readFile(file) {
    file.arrayBuffer().then((buf) => loadBytes(file.name, new Uint8Array(buf)),
                            (e) => { $("doc-note").textContent = "Cannot read the file: " + e; });
  }

  text.addEventListener("input", () => {
    if (doc.bytes !== null) {
      doc.bytes = doc.pane = null;
      $("doc-note").textContent = "Edited: the pane's text is checked as UTF-8.";
      showDocName("edited");
    }
    drawGutter(0);
    clearTimeout(typeTimer);
    typeTimer = setTimeout(check, TYPE_DELAY_MS);
  });
  info.addEventListener("input", () => {
    clearTimeout(typeTimer);
    typeTimer = setTimeout(check, TYPE_DELAY_MS);
  });
  $("file").addEventListener("change", (e) => {
    if (e.target.files.length) readFile(e.target.files[0]);
    e.target.value = "";
  });
  $("sample").addEventListener("click", () => {
    const hex = ZORVET_SAMPLE.hex, bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    loadBytes(ZORVET_SAMPLE.name, bytes);
  });
  $("clear").addEventListener("click", () => {
    doc = { name: DEFAULT_NAME, bytes: null, pane: null };
    text.value = "";
    text.readOnly = false;
    showDocName("");
    $("doc-note").textContent = "";
    marks = noMarks;
    drawGutter(0);
    text.focus();
    check();
  });
  const editor = $("editor");
  editor.addEventListener("dragover", (e) => {
    e.preventDefault();
    editor.classList.add("dragging");
  });
  editor.addEventListener("dragleave", () => editor.classList.remove("dragging"));
  editor.addEventListener("drop", (e) => {
    editor.classList.remove("dragging");
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    readFile(e.dataTransfer.files[0]);
  });

  // Scrolls the pane to show line n (of the pane) from its column x (in
  // characters, tabs expanded).
  let charWidth = 0;
  function scrollTo(n, x) {
    const lh = parseFloat(getComputedStyle(text).lineHeight) || 20;
    text.scrollTop = Math.max(0, (n - 1) * lh - text.clientHeight / 3);
    if (!charWidth) {
      const ctx = document.createElement("canvas").getContext("2d");
      ctx.font = getComputedStyle(text).font;
      charWidth = ctx.measureText("0000000000").width / 10 || 8.4;
    }
    const px = x * charWidth;
    text.scrollLeft = px < text.clientWidth * 2 / 3 ? 0 : px - text.clientWidth / 3;
    drawGutter(n);
  }

  // Selects the units [from, to) of the pane's text, the place of a
  // finding, and scrolls them into view.
  function goToRange(from, to) {
    const v = text.value;
    let n = 1, lineStart = 0;
    for (let nl = v.indexOf("\n"); nl >= 0 && nl < from; nl = v.indexOf("\n", nl + 1)) {
      ++n;
      lineStart = nl + 1;
    }
    let x = 0;
    for (let i = lineStart; i < from; ++i) x = v[i] === "\t" ? x - x % 8 + 8 : x + 1;
    text.focus({ preventScroll: true });
    text.setSelectionRange(from, to);
    scrollTo(n, x);
  }

  // Selects line n in the pane and scrolls it into view.
  function goToLine(n) {
    const v = text.value;
    let start = 0;
    for (let i = 1; i < n; ++i) {
      const nl = v.indexOf("\n", start);
      if (nl < 0) {
        $("doc-note").textContent = `Line ${n} lies beyond the part of the file shown.`;
        return;
      }
      start = nl + 1;
    }
    let end = v.indexOf("\n", start);
    if (end < 0) end = v.length;
    text.focus({ preventScroll: true });
    text.setSelectionRange(start, end);
    scrollTo(n, 0);
  }

  // ---- Checking -----------------------------------------------------------
  function startWorker() {
    worker = new Worker(workerURL);
    worker.postMessage({ wasm });
    worker.onmessage = (e) => {
      workerBusy = false;
      if (e.data.id === pendingId) finish(e.data);
    };
    worker.onerror = (e) => {
      workerBusy = false;
      finish({ id: pendingId, stdout: new Uint8Array(0), stderr: new Uint8Array(0), status: null,
               crash: e.message || "the worker stopped", ms: 0 });
    };
  }
  function send(request) {
    if (workerBusy) {  // a newer check replaces one that is still running
      worker.terminate();
      startWorker();
    }
    workerBusy = true;
    request.id = pendingId = ++nextId;
    worker.postMessage(request);
    return request.id;
  }
  function check() {
    clearTimeout(typeTimer);
    cancelAnimationFrame(rowsFrame);
    if (!worker) return;
    showCommand();
    const bytes = doc.bytes !== null ? doc.bytes : new TextEncoder().encode(text.value);
    const infoText = info.value === "" ? null : new TextEncoder().encode(info.value);
    send({ doc: bytes, name: doc.name, args: ZorvetOptions.optionArguments(optionChoice()),
           info: infoText, maxRows: MAX_ROWS,
           pane: doc.pane || { decoding: "utf-8", bytes: bytes.length } });
    const started = performance.now();
    document.body.dataset.state = "busy";
    clearInterval(busyTimer);
    const say = () => {
      const s = ((performance.now() - started) / 1000).toFixed(1);
      statusLine.textContent = `Checking ${sizeText(bytes.length)}… (${s} s)`;
    };
    checkStarted = started;
    // Quick checks do not flicker; a large document is said at once.
    busyTimer = setTimeout(() => {
      statusLine.classList.add("busy");
      say();
      busyTimer = setInterval(say, 500);
    }, bytes.length > PREVIEW_BYTES ? 0 : 150);
  }

  // The program's output as it printed it, filled in when it is opened:
  // its first RAW_LIMIT bytes, and all of it to save.
  function showRaw() {
    if (!$("raw").open || rawShown || raw === null) return;
    rawShown = true;
    for (const url of rawURLs) URL.revokeObjectURL(url);
    rawURLs = [];
    for (const [id, bytes, file] of [["raw-stdout", raw.stdout, "stdout.txt"],
                                     ["raw-stderr", raw.stderr, "stderr.txt"]]) {
      const pre = $(id);
      let shown = bytes;
      if (bytes.length > RAW_LIMIT) {
        shown = bytes.subarray(0, RAW_LIMIT);
        const nl = shown.lastIndexOf(10);
        if (nl > 0) shown = shown.subarray(0, nl + 1);
      }
      pre.textContent = new TextDecoder("utf-8").decode(shown);
      if (shown.length < bytes.length) {
        const a = document.createElement("a");
        a.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
        a.download = file;
        a.textContent = "save all of it";
        rawURLs.push(a.href);
        pre.append(`… ${sizeText(bytes.length - shown.length)} more: `, a);
      }
    }
  }
  $("raw").addEventListener("toggle", showRaw);

  function finish(result) {
    clearTimeout(busyTimer);
    clearInterval(busyTimer);
    statusLine.classList.remove("busy");
    const err = new TextDecoder("utf-8").decode(result.stderr);
    raw = { stdout: result.stdout, stderr: result.stderr };
    rawShown = false;
    showRaw();
    const sum = result.summary ||  // none when the worker itself failed
                { total: "", count: 0, warnings: 0, rows: [], lines: noMarks.lines, kinds: noMarks.kinds };
    const faults = ZorvetFindings.parseInfoFaults(ZORVET_MESSAGES, err);
    marks = { lines: sum.lines, kinds: sum.kinds };
    const faultList = $("info-faults");
    faultList.textContent = "";
    for (const f of faults) faultList.append(faultRow(f));
    $("info-faults-box").hidden = faults.length === 0;
    drawGutter(0);

    const warnings = sum.warnings, count = sum.count;
    let s, said = "";
    if (result.crash) s = "The check failed: " + result.crash;
    else {
      s = `Exit status ${result.status} · ` + (sum.total || "no errors") +
          ` · ${count} finding${count === 1 ? "" : "s"} (${warnings} ` +
          `warning${warnings === 1 ? "" : "s"}) · ${Math.round(result.ms)} ms`;
      const other = err.split("\n").filter((l) => l && !/ in info file$/.test(l));
      if (other.length) {
        s += " · the program says: ";
        said = other[0];
      }
    }
    statusLine.textContent = s;
    if (said) statusLine.append(isolated(said));
    listRows(sum, result);
  }

  // The list is filled a few hundred rows a frame, so that no frame has
  // all of them to lay out; the check is done when the last are in.
  let rowsFrame = 0;
  function listRows(sum, result) {
    cancelAnimationFrame(rowsFrame);
    list.textContent = "";
    let at = 0;
    const more = () => {
      const rows = document.createDocumentFragment();
      for (const end = Math.min(sum.rows.length, at + ROWS_A_FRAME); at < end; ++at) {
        const r = sum.rows[at];
        rows.append(findingRow({ line: r.line, column: r.column, from: r.from, to: r.to,
                                 type: r.type, text: r.text,
                                 message: r.id === null ? null : messageById.get(r.id) }));
      }
      if (at === sum.rows.length && sum.count > at) {
        const li = document.createElement("li");
        li.textContent = `… and ${sum.count - at} more (see the program's output below)`;
        rows.append(li);
      }
      list.append(rows);
      if (at < sum.rows.length) rowsFrame = requestAnimationFrame(more);
      else checkShown(result);
    };
    more();
  }
  function checkShown(result) {
    document.body.dataset.state = "idle";
    document.body.dataset.checks = String(++checks);
    document.body.dataset.ms = String(result.ms);
    document.body.dataset.shownMs = String(performance.now() - checkStarted);
  }

  function explainLink(m) {
    const a = document.createElement("a");
    a.className = "explain";
    a.href = "#msg-" + m.id;
    a.textContent = "explain";
    a.title = m.explanation.replace(/`/g, "");
    return a;
  }
  function findingRow(f) {
    const li = document.createElement("li");
    li.dataset.line = String(f.line);
    li.dataset.type = f.type;
    const jump = document.createElement("button");
    jump.type = "button";
    jump.className = "jump";
    if (f.column === undefined) {
      jump.textContent = "line " + f.line;
      jump.setAttribute("aria-label", `Go to line ${f.line}`);
    } else {
      li.dataset.column = String(f.column);
      jump.textContent = `line ${f.line}:${f.column}`;
      jump.setAttribute("aria-label", `Go to line ${f.line}, column ${f.column}`);
    }
    const type = document.createElement("span");
    type.className = "type " + (f.type || "none");
    type.textContent = f.type || "Report";
    if (!f.type) type.title = "printed without a type word; it counts as an error";
    const msg = document.createElement("span");
    msg.className = "text";
    msg.textContent = f.text;
    li.append(jump, type, msg);
    if (f.message) {
      li.dataset.id = f.message.id;
      li.append(explainLink(f.message));
    }
    li.addEventListener("click", (e) => {
      if (e.target.closest("a")) return;
      for (const s of list.querySelectorAll("li.selected")) s.classList.remove("selected");
      li.classList.add("selected");
      if (f.from !== undefined) goToRange(f.from, f.to);
      else goToLine(f.line);
    });
    return li;
  }
  function faultRow(f) {
    const li = document.createElement("li");
    li.dataset.line = String(f.line);
    const where = document.createElement("span");
    where.className = "type none";
    where.textContent = ".zorvet line " + f.line;
    const msg = document.createElement("span");
    msg.className = "text";
    msg.textContent = f.text;
    li.append(where, msg);
    if (f.message) li.append(explainLink(f.message));
    return li;
  }

  // ---- Start --------------------------------------------------------------
  // Everything the worker needs is fetched once here; after that the page
  // makes no request, not even for a new worker.
  async function boot() {
    buildMessageList();
    buildOptions();
    drawGutter(0);
    const get = (f) => fetch(f).then((r) => {
      if (!r.ok) throw new Error(f + ": " + r.status);
      return r;
    });
    const scripts = ["zorvet.js", "runner.js", "data.js", "findings.js", "worker.js"];
    const [binary, ...texts] = await Promise.all([
      get("zorvet.wasm").then((r) => r.arrayBuffer()),
      ...scripts.map((f) => get(f).then((r) => r.text()))]);
    wasm = await WebAssembly.compile(binary);
    workerURL = URL.createObjectURL(new Blob(texts.flatMap((t) => [t, "\n"]),
                                             { type: "text/javascript" }));
    startWorker();
    // The options' explanations, from the program's own usage report, in a
    // worker of their own.
    usage = await new Promise((resolve) => {
      const w = new Worker(workerURL);
      w.onmessage = (e) => {
        w.terminate();
        resolve(ZorvetOptions.parseUsage(new TextDecoder().decode(e.data.stderr)));
      };
      w.onerror = () => resolve({});
      w.postMessage({ wasm });
      w.postMessage({ id: 0, doc: new Uint8Array(0), name: DEFAULT_NAME, args: ["-?"], info: null });
    });
    const choice = optionChoice();
    buildOptions();
    for (const o of ZorvetOptions.options) {
      if (o.number) $(o.id).value = String(choice[o.id]);
      else $(o.id).checked = choice[o.id];
    }
    statusLine.textContent = "Ready: type or paste LaTeX, open or drop a file, or load the sample.";
    document.body.dataset.state = "idle";
    document.body.dataset.checks = "0";
    if (text.value !== "") check();
  }
  boot().catch((e) => {
    statusLine.textContent = "The checker could not be loaded: " + e.message +
                             " (serve this folder from a web server; see the README).";
    document.body.dataset.state = "failed";
  });
})();
