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

  // The findings of one run over the document called name, in the order
  // printed, and the total line ("" when there is none). A token text that
  // is a line feed carries the report over an empty line.
  function parseFindings(messages, out, name) {
    const lines = splitLines(out);
    const findings = [];
    let total = "";
    for (let i = 0; i < lines.length; ++i) {
      const line = lines[i];
      if (/^There (is|are) [0-9]+ errors? in total$/.test(line)) {
        total = line;
        continue;
      }
      if (!line.startsWith(name + ":")) continue;
      const got = takeLineNumber(line.slice(name.length + 1));
      if (got === null) continue;
      let [number, rest] = got;
      let type = "";
      for (const word of ["Warning", "Error"])
        if (rest.length > word.length + 1 && rest.startsWith(word + ": ")) {
          type = word;
          rest = rest.slice(word.length + 2);
          break;
        }
      let text = rest;
      if (i + 1 < lines.length && lines[i + 1] === "") {
        text += "\n";
        ++i;
      }
      findings.push({ line: number, type, text,
                      message: matchMessage(messages, "finding", type, text) });
    }
    return { findings, total };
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

  const api = { matches, matchMessage, parseFindings, parseInfoFaults };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.ZorvetFindings = api;
})(this);
