// The program's options as the page offers them. Each entry names the line
// of the program's usage report that explains it; the page shows that text,
// read from the module, and a test holds this table and the report together.
(function (root) {
  "use strict";

  // letter: a permission of the option -a (all four together make "-a").
  // flag: an option argument of its own. number: "-m" and its digits.
  const options = [
    { id: "a-up", letter: "^", usage: "-aX...", label: "^ outside math mode" },
    { id: "a-down", letter: "_", usage: "-aX...", label: "_ outside math mode" },
    { id: "a-hash", letter: "#", usage: "-aX...", label: "unusual #" },
    { id: "a-blank", letter: "b", usage: "-aX...", label: "blank after command" },
    { id: "opt-e", flag: "-e", usage: "-e" },
    { id: "opt-u", flag: "-u", usage: "-u" },
    { id: "opt-A", flag: "-A", usage: "-A" },
    { id: "opt-U", flag: "-U", usage: "-U" },
    { id: "opt-m", number: "-m", usage: "-mN", default: 1 },
  ];

  // The option arguments for a choice: { "a-up": true, ..., "opt-m": 3 }.
  function optionArguments(choice) {
    const args = [];
    const letters = options.filter((o) => o.letter && choice[o.id]).map((o) => o.letter);
    if (letters.length === 4) args.push("-a");
    else if (letters.length) args.push("-a" + letters.join(""));
    for (const o of options) {
      if (o.flag && choice[o.id]) args.push(o.flag);
      if (o.number && choice[o.id] !== undefined && choice[o.id] !== o.default)
        args.push(o.number + String(choice[o.id]));
    }
    return args;
  }

  // The usage report's option lines: { "-e": "(allow errors)", ... }.
  function parseUsage(err) {
    const found = {};
    for (const line of err.split("\n")) {
      const m = /^\t(-\S+)\t(.*)$/.exec(line);
      if (m) found[m[1]] = m[2];
    }
    return found;
  }

  const api = { options, optionArguments, parseUsage };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.ZorvetOptions = api;
})(this);
