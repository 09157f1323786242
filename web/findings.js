// Reading the checker's output back, as the page lists it: the finding lines
// of standard output, the info-file faults of standard error and the total
// line, each finding matched with its entry of the message table.
(function (root) {
  "use strict";

  // Whole-text match of a format whose "%s"/"%c" parts match any run.
  function matches(format, text) {
    let hole = format.indexOf("%");
    while (hole >= 0 && hole + 1 < format.length && format[hole + 1] !== "s" &&
           format[hole + 1] !== "c")
      hole = format.indexOf("%", hole + 1);
    if (hole < 0 || hole + 1 >= format.length) return format === text;
    const head = format.slice(0, hole);
    const rest = format.slice(hole + 2);
    if (!text.startsWith(head)) return false;
    for (let at = text.length; at >= head.length; --at)
      if (matches(rest, text.slice(at))) return true;
    return false;
  }

  function matchMessage(messages, group, type, text) {
    for (const m of messages)
      if (m.group === group && (group !== "finding" || (m.type || "") === type) &&
          matches(m.message, text))
        return m;
    return null;
  }

  // "NNN: " at the front of rest: [number, what follows], or null.
  function takeLineNumber(rest) {
    const m = /^([0-9]{1,18}): /.exec(rest);
    return m ? [Number(m[1]), rest.slice(m[0].length)] : null;
  }

  function splitLines(text) {
    const lines = text.split("\n");
    if (lines.length && lines[lines.length - 1] === "") lines.pop();
    return lines;
  }

  const TOTAL = /^There (is|are) [0-9]+ errors? in total$/;

  // Calls found(line, type, text) for each finding of one run over the
  // document called name, in the order printed, and returns the total line
  // ("" when there is none). The name is matched at the start of a line
  // against the output itself, not line by line, as it may hold a line
  // feed. A token text that is a line feed carries the report over an empty
  // line.
  function eachFinding(out, name, found) {
    const head = name + ":";
    let total = "";
    let at = 0;
    while (at < out.length) {
      let end = out.indexOf("\n", at);
      if (end < 0) end = out.length;
      if (out.startsWith(head, at)) {
        const from = at + head.length;
        let stop = out.indexOf("\n", from);
        if (stop < 0) stop = out.length;
        const got = takeLineNumber(out.slice(from, stop));
        if (got !== null) {
          end = stop;
          let [number, rest] = got;
          let type = "";
          for (const word of ["Warning", "Error"])
            if (rest.length > word.length + 1 && rest.startsWith(word + ": ")) {
              type = word;
              rest = rest.slice(word.length + 2);
              break;
            }
          at = end + 1;
          if (at < out.length && out[at] === "\n") {
            rest += "\n";
            ++at;
          }
          found(number, type, rest);
          continue;
        }
      }
      if (out.startsWith("There ", at) && TOTAL.test(out.slice(at, end))) total = out.slice(at, end);
      at = end + 1;
    }
    return total;
  }

  // The findings of one run over the document called name, in the order
  // printed, and the total line ("" when there is none).
  function parseFindings(messages, out, name) {
    const findings = [];
    const total = eachFinding(out, name, (line, type, text) => {
      findings.push({ line, type, text, message: matchMessage(messages, "finding", type, text) });
    });
    return { findings, total };
  }

  // What the page shows of a run, made where the check ran: the count of
  // findings and of warnings, the first maxRows findings with their
  // message's id (null for none), and the lines with findings in order with
  // their kind (2 when one is an error, 1 for warnings only).
  function summarize(messages, out, name, maxRows) {
    const rows = [];
    const kinds = new Map();
    let count = 0, warnings = 0;
    const total = eachFinding(out, name, (line, type, text) => {
      if (rows.length < maxRows) {
        const m = matchMessage(messages, "finding", type, text);
        rows.push({ line, type, text, id: m ? m.id : null });
      }
      ++count;
      if (type === "Warning") ++warnings;
      const kind = type === "Warning" ? 1 : 2;
      if ((kinds.get(line) || 0) < kind) kinds.set(line, kind);
    });
    const lines = Int32Array.from(kinds.keys()).sort();
    const lineKinds = Uint8Array.from(lines, (l) => kinds.get(l));
    return { total, count, warnings, rows, lines, kinds: lineKinds };
  }

  // The UTF-16 units of the pane's text that stand for the bytes before
  // each of the offsets (ascending) of the document as the pane shows it:
  // decoded as UTF-8 (a character of 4 bytes is two units) or as
  // windows-1252 (a byte is a unit); a carriage return before a line feed is
  // none, as a text area drops it.
  function paneUnits(doc, decoding, offsets) {
    const units = new Array(offsets.length);
    const utf8 = decoding !== "windows-1252";
    let n = 0, i = 0;
    for (let k = 0; k < offsets.length; ++k) {
      const to = Math.min(offsets[k], doc.length);
      for (; i < to; ++i) {
        const b = doc[i];
        if (b === 13 ? doc[i + 1] === 10 : utf8 && b >= 0x80 && b < 0xc0) continue;
        n += utf8 && b >= 0xf0 ? 2 : 1;
      }
      units[k] = n;
    }
    return units;
  }

  // Gives the listed findings (rows, in the order printed) their places,
  // from the module's records of the first findings (fields numbers each:
  // line, placed, offset, length, column in bytes, ...; see web/check.hpp):
  // column, the column from 1 as the pane counts it, and from and to, the
  // range in the pane's text, when it lies in the part of the document the
  // pane shows (pane: { decoding, bytes }). A report printed without a line
  // is not read back as a row, so its record is passed over; should the
  // lines disagree, the rows from there on keep their lines only.
  function placeRows(rows, places, fields, doc, pane) {
    if (!pane || !places) return;
    const placed = [];
    let j = 0;
    for (const row of rows) {
      while (j < places.length && places[j] === 0) j += fields;
      if (j >= places.length || places[j] !== row.line) break;
      if (places[j + 1] === 1) {
        const start = places[j + 2], end = start + places[j + 3];
        placed.push({ row, start, end, lineStart: start - (places[j + 4] - 1) });
      }
      j += fields;
    }
    if (placed.length === 0) return;
    const offsets = [...new Set(placed.flatMap((p) => [p.lineStart, p.start, p.end]))]
                      .sort((a, b) => a - b);
    const units = paneUnits(doc, pane.decoding, offsets);
    const unitsAt = new Map(offsets.map((o, k) => [o, units[k]]));
    for (const p of placed) {
      p.row.column = unitsAt.get(p.start) - unitsAt.get(p.lineStart) + 1;
      if (p.end <= pane.bytes) {
        p.row.from = unitsAt.get(p.start);
        p.row.to = unitsAt.get(p.end);
      }
    }
  }

  // The info-file faults, ".zorvet:LINE: MESSAGE in info file".
  function parseInfoFaults(messages, err) {
    const faults = [];
    for (const line of splitLines(err)) {
      const m = /^\.zorvet:([0-9]{1,18}): (.*) in info file$/.exec(line);
      if (!m) continue;
      faults.push({ line: Number(m[1]), type: "", text: m[2],
                    message: matchMessage(messages, "info", "", m[2]) });
    }
    return faults;
  }

  const api = { matches, matchMessage, parseFindings, parseInfoFaults, summarize, placeRows };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.ZorvetFindings = api;
})(this);
