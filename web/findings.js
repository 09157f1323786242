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

  const api = { matches, matchMessage, parseFindings, parseInfoFaults, summarize };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.ZorvetFindings = api;
})(this);
