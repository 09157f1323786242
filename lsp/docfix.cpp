// Fixes in the document. Each kind names its anchor, the byte where the
// checker's token stands, and a test that a byte can be that anchor. A
// range narrowed to the token gives the anchor; a range of the whole line
// gives it only when the line holds exactly one place that passes the test
// outside comments and verbatim text (anywhere, for the environment tokens
// that count as hidden themselves), and the line has one such finding.

#include "lsp/docfix.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "lsp/text.hpp"

namespace zorvet {

extern const char known_commands_txt[];

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_alnum(char c) {
    return is_letter(c) || (c >= '0' && c <= '9');
}

// Whether the backslash at i begins a command: an odd run of backslashes
// ends there ("\\" is a token of its own).
bool begins_command(std::string_view t, size_t i) {
    if (i >= t.size() || t[i] != '\\') return false;
    size_t n = 0;
    while (n <= i && t[i - n] == '\\') ++n;
    return n % 2 == 1;
}

// Whether the byte at i is written as a command's escaped character (\_).
bool escaped(std::string_view t, size_t i) {
    return i > 0 && begins_command(t, i - 1);
}

using Test = std::function<bool(size_t)>;

// The anchor of d, checked by test.
std::optional<size_t> anchor_of(const Diagnostic& d, const std::vector<Diagnostic>& all,
                                std::string_view text, const std::vector<size_t>& starts,
                                const Test& test, bool skip_hidden = true) {
    if (d.line >= starts.size()) return std::nullopt;
    std::string_view line = text_line(text, starts, d.line);
    const size_t at = starts[d.line];
    const bool whole = !d.exact && (d.end_line > d.line ||
                                    (d.start == 0 && d.end == utf16_units(line, line.size())));
    if (!whole) {
        size_t k = at + byte_offset(line, d.start);
        if (!test(k)) return std::nullopt;
        return k;
    }
    size_t same = 0;
    for (const Diagnostic& o : all) same += o.line == d.line && o.code == d.code;
    if (same != 1) return std::nullopt;
    std::vector<size_t> found;
    for (size_t k = 0; k <= line.size(); ++k)
        if (test(at + k)) {
            if (found.size() == 8) return std::nullopt;
            found.push_back(at + k);
        }
    std::vector<size_t> seen;
    std::vector<Place> places = skip_hidden ? places_of(text, found) : std::vector<Place>();
    for (size_t i = 0; i < found.size(); ++i)
        if (!skip_hidden || !places[i].hidden) seen.push_back(found[i]);
    if (seen.size() != 1) return std::nullopt;
    return seen[0];
}

// The operand of "_" or "^" that starts at i: a braced group on the line,
// a command, or a run of letters and digits; its end, or i for none.
size_t operand_end(std::string_view t, size_t i) {
    if (i >= t.size()) return i;
    if (t[i] == '{') {
        for (size_t k = i + 1; k < t.size() && t[k] != '\n'; ++k) {
            if (t[k] == '{' || t[k] == '%' || t[k] == '$') return i;
            if (t[k] == '}') return k + 1;
        }
        return i;
    }
    size_t k = i;
    if (begins_command(t, i)) ++k;
    while (k < t.size() && is_alnum(t[k])) ++k;
    return k > i + (begins_command(t, i) ? 1 : 0) ? k : i;
}

// Where the operand that ends at end begins, found backwards as
// operand_end reads it forwards; end for none.
size_t operand_start(std::string_view t, size_t end) {
    if (end == 0) return end;
    size_t k = end;
    if (t[end - 1] == '}') {
        for (k = end - 1; k > 0 && t[k - 1] != '{'; --k)
            if (t[k - 1] == '}' || t[k - 1] == '%' || t[k - 1] == '$' || t[k - 1] == '\n')
                return end;
        if (k == 0) return end;
        --k;
    } else {
        while (k > 0 && is_alnum(t[k - 1])) --k;
        if (k == end) return end;
        if (k > 0 && begins_command(t, k - 1)) --k;
    }
    return operand_end(t, k) == end ? k : end;
}

// The first sign of the formula that the sign at at stands in: back over
// each operand that a sign before it takes, so that every sign of
// \alpha_i^2 gives the same formula.
size_t first_sign(std::string_view t, size_t at) {
    for (;;) {
        size_t start = operand_start(t, at);
        if (start == at || start == 0) return at;
        const size_t sign = start - 1;
        if ((t[sign] != '_' && t[sign] != '^') || escaped(t, sign)) return at;
        at = sign;
    }
}

// The fixes of the sign at at; the formula in $...$ only where no dollar
// is left open, which the first dollar of it would close.
void math_fixes(std::string_view t, size_t at, bool dollar_open, std::vector<DocumentFix>& out) {
    const char sign = t[at];
    out.push_back({std::string("Write \\") + sign + (sign == '^' ? "{}" : ""),
                   {at, at + 1, sign == '^' ? R"(\^{})" : R"(\_)"}});
    // The formula around it: a word before its first sign, and operands
    // after each sign.
    if (dollar_open) return;
    at = first_sign(t, at);
    size_t from = at;
    while (from > 0 && is_alnum(t[from - 1])) --from;
    if (from > 0 && begins_command(t, from - 1)) --from;
    if (from == at) return;
    if (from > 0 && t[from - 1] == '$') return;
    size_t to = at;
    while (to < t.size() && (t[to] == '_' || t[to] == '^') && !escaped(t, to)) {
        size_t end = operand_end(t, to + 1);
        if (end == to + 1) return;
        to = end;
    }
    if (to < t.size() && t[to] == '$') return;
    std::string formula(t.substr(from, to - from));
    out.push_back({"Write $" + formula + "$", {from, to, "$" + formula + "$"}});
}

// Some commands that the checker always allows a blank after, in math
// mode or not.
bool always_blank_ok(std::string_view name) {
    static const char* const names[] = {
        R"(\item)",     R"(\hline)",   R"(\centering)",   R"(\noindent)", R"(\par)",
        R"(\and)",      R"(\newline)", R"(\small)",       R"(\large)",    R"(\footnotesize)",
        R"(\bfseries)", R"(\itshape)", R"(\ttfamily)",    R"(\quad)",     R"(\ldots)",
        R"(\vfill)",    R"(\hfill)",   R"(\raggedright)", R"(\em)",       R"(\relax)"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The name in an environment token "\begin{name}" or "\end{name}".
std::string_view env_name(std::string_view token) {
    size_t open = token.find('{');
    if (open == std::string_view::npos || token.back() != '}') return {};
    return token.substr(open + 1, token.size() - open - 2);
}

struct Entry {
    const Diagnostic* d;
    std::optional<size_t> at;
};

// The unmatched tokens, each at its place where that is sure; none for
// more than the checker's stack holds.
std::vector<Entry> unmatched_entries(const std::vector<Diagnostic>& all, std::string_view t,
                                     const std::vector<size_t>& starts) {
    std::vector<Entry> entries;
    if (std::count_if(all.begin(), all.end(),
                      [](const Diagnostic& o) { return o.code == "unmatched"; }) > 64)
        return entries;
    for (const Diagnostic& o : all) {
        if (o.code != "unmatched" || o.token.empty()) continue;
        const std::string& tok = o.token;
        entries.push_back({&o, anchor_of(
                                   o, all, t, starts,
                                   [&](size_t k) {
                                       return t.substr(k, tok.size()) == tok &&
                                              (tok[0] != '\\' || begins_command(t, k));
                                   },
                                   false)});
    }
    return entries;
}

// Whether the delimiters of t pair among themselves as the checker pairs
// them, each closing the last one open. Anything this reading may see
// otherwise than the checker (a comment, \verb, an environment token with
// a blank before its brace) counts as not.
bool balanced(std::string_view t) {
    std::vector<std::string_view> open;
    auto pairs = [](std::string_view a, std::string_view b) {
        if (a[0] == '$') return b[0] == '$';
        if (a == "{") return b == "}";
        if (a == R"(\()") return b == R"(\))";
        if (a == R"(\[)") return b == R"(\])";
        return a.rfind(R"(\begin{)", 0) == 0 && b.rfind(R"(\end{)", 0) == 0 &&
               a.substr(7) == b.substr(5);
    };
    for (size_t i = 0; i < t.size(); ++i) {
        std::string_view tok;
        const char c = t[i];
        if (c == '%') return false;
        if (c == '{' || c == '}' || c == '$') {
            tok = t.substr(i, 1);
        } else if (c == '\\') {
            if (i + 1 == t.size()) return false;
            const char n = t[i + 1];
            if (n == '(' || n == ')' || n == '[' || n == ']') {
                tok = t.substr(i, 2);
                ++i;
            } else if (is_letter(n)) {
                size_t e = i + 1;
                while (e < t.size() && is_letter(t[e])) ++e;
                std::string_view word = t.substr(i, e - i);
                if (word == R"(\verb)") return false;
                if (word == R"(\begin)" || word == R"(\end)") {
                    size_t close = t.find('}', e);
                    if (e == t.size() || t[e] != '{' || close == std::string_view::npos ||
                        t.substr(e + 1, close - e - 1).find_first_of("\n{\\%") !=
                            std::string_view::npos)
                        return false;
                    tok = t.substr(i, close + 1 - i);
                    e = close + 1;
                }
                i = e - 1;
                if (tok.empty()) continue;
            } else {
                ++i;  // an escaped character, or "\\"
                continue;
            }
        } else {
            continue;
        }
        if (!open.empty() && pairs(open.back(), tok))
            open.pop_back();
        else
            open.push_back(tok);
    }
    return open.empty();
}

// Whether an environment of this name, opened or closed, changes how the
// text after it reads: math mode, or text skipped unread (the checker's
// verbatim environments and those that packages read so).
bool changes_reading(std::string_view name) {
    static constexpr std::string_view skipped[] = {
        "verbatim",  "verbatim*",  "Verbatim", "Verbatim*", "BVerbatim",
        "LVerbatim", "lstlisting", "minted",   "comment",   "alltt"};
    if (is_known_math(name) || name == "equation" || name == "eqnarray*") return true;
    for (std::string_view v : skipped)
        if (name == v) return true;
    return false;
}

// For "begin{name}" (or "end{name}") without its backslash, with the
// brace at open: whether the environment token that the backslash makes
// closes an unmatched partner, so that it brings no finding of its own.
// The partner is the nearest sure unmatched token after it (before it),
// every unmatched token of the lines between has a sure place, and what
// lies between them pairs among itself.
bool has_partner(std::string_view word, size_t from, size_t open,
                 const std::vector<Diagnostic>& all, std::string_view t,
                 const std::vector<size_t>& starts) {
    const size_t close = t.find('}', open);
    if (close == std::string_view::npos ||
        t.substr(open + 1, close - open - 1).find_first_of("\n{\\%") != std::string_view::npos)
        return false;
    const std::string_view name = t.substr(open + 1, close - open - 1);
    if (changes_reading(name)) return false;
    const bool is_begin = word == "begin";
    const std::string partner =
        std::string(is_begin ? R"(\end{)" : R"(\begin{)") + std::string(name) + "}";
    const size_t self_end = close + 1;
    const Entry* other = nullptr;
    const std::vector<Entry> entries = unmatched_entries(all, t, starts);
    for (const Entry& e : entries) {
        if (!e.at) continue;
        bool side = is_begin ? *e.at >= self_end : *e.at + e.d->token.size() <= from;
        if (side && (!other || (is_begin ? *e.at < *other->at : *e.at > *other->at))) other = &e;
    }
    if (!other || other->d->token != partner) return false;
    const auto next_line = std::upper_bound(starts.begin(), starts.end(), from);
    const size_t line = static_cast<size_t>(next_line - starts.begin()) - 1;
    const size_t low = std::min(line, other->d->line), high = std::max(line, other->d->line);
    for (const Entry& e : entries)
        if (!e.at && e.d->line >= low && e.d->line <= high) return false;
    if (is_begin) return balanced(t.substr(self_end, *other->at - self_end));
    const size_t body = *other->at + partner.size();
    return balanced(t.substr(body, from - body));
}

// For an unmatched "\end{x}" right after an unmatched "\begin{y}" (or that
// begin right before such an end): change one name to the other. Only
// where every unmatched token of those lines has a sure place, and the body
// between them holds nothing that math mode changes (math signs, a command
// followed by a blank), so that either name checks the same.
void environment_fixes(const Diagnostic& d, const std::vector<Diagnostic>& all, std::string_view t,
                       const std::vector<size_t>& starts, std::vector<DocumentFix>& out) {
    const std::vector<Entry> entries = unmatched_entries(all, t, starts);
    const Entry* self = nullptr;
    for (const Entry& e : entries)
        if (e.d == &d) self = &e;
    if (!self || !self->at) return;
    const bool is_end = d.token.rfind(R"(\end{)", 0) == 0;
    // The nearest sure entry before (for an end) or after (for a begin).
    const Entry* other = nullptr;
    for (const Entry& e : entries) {
        if (!e.at || e.d == &d) continue;
        bool side = is_end ? *e.at < *self->at : *e.at > *self->at;
        if (side && (!other || (is_end ? *e.at > *other->at : *e.at < *other->at))) other = &e;
    }
    if (!other) return;
    const Entry& begin = is_end ? *other : *self;
    const Entry& end = is_end ? *self : *other;
    if (begin.d->token.rfind(R"(\begin{)", 0) != 0 || end.d->token.rfind(R"(\end{)", 0) != 0)
        return;
    for (const Entry& e : entries)
        if (!e.at && e.d->line >= begin.d->line && e.d->line <= end.d->line) return;
    const std::string_view y = env_name(begin.d->token), x = env_name(end.d->token);
    if (x.empty() || y.empty() || x == y || changes_reading(x) || changes_reading(y)) return;
    const size_t body = *begin.at + begin.d->token.size();
    if (body > *end.at) return;
    std::string_view inside = t.substr(body, *end.at - body);
    if (inside.find_first_of("_^$") != std::string_view::npos) return;
    for (size_t k = 0; k + 1 < inside.size(); ++k) {
        if (!begins_command(inside, k)) continue;
        char c = inside[k + 1];
        if (c == '(' || c == ')' || c == '[' || c == ']') return;
        size_t e = k + 1;
        while (e < inside.size() && is_letter(inside[e])) ++e;
        if (e > k + 1 && e < inside.size() && is_blank(inside[e]) &&
            !always_blank_ok(inside.substr(k, e - k)))
            return;
    }
    const size_t end_name = *end.at + end.d->token.size() - 1 - x.size();
    const size_t begin_name = *begin.at + begin.d->token.size() - 1 - y.size();
    std::string to_y = std::string(R"(\end{)") + std::string(y) + "}";
    std::string to_x = std::string(R"(\begin{)") + std::string(x) + "}";
    out.push_back({"Change " + end.d->token + " to " + to_y,
                   {end_name, end_name + x.size(), std::string(y)}});
    out.push_back({"Change " + begin.d->token + " to " + to_x,
                   {begin_name, begin_name + y.size(), std::string(x)}});
}

}  // namespace

bool is_known_math(std::string_view name) {
    static const char* const names[] = {
        "align",    "align*",    "alignat",   "alignat*", "flalign",     "flalign*",    "gather",
        "gather*",  "multline",  "multline*", "eqnarray", "math",        "displaymath", "equation*",
        "xalignat", "xxalignat", "dmath",     "dmath*",   "IEEEeqnarray"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool is_known_command(std::string_view name) {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        std::string_view all = known_commands_txt;
        while (!all.empty()) {
            size_t nl = all.find('\n');
            std::string_view line = all.substr(0, nl);
            all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.remove_suffix(1);
            if (!line.empty() && line[0] == '\\') v.push_back(line);
        }
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(names.begin(), names.end(), name);
}

std::string applied(std::string_view text, const ByteEdit& e) {
    std::string out(text.substr(0, e.from));
    out += e.text;
    out += text.substr(e.to);
    return out;
}

std::vector<DocumentFix> document_fixes(const Diagnostic& d, const std::vector<Diagnostic>& all,
                                        std::string_view t, const std::vector<size_t>& starts) {
    std::vector<DocumentFix> out;
    if (d.code == "blank-after-command") {
        const std::string& cmd = d.token;
        if (cmd.size() < 2 || cmd[0] != '\\') return out;
        // The anchor is the command, followed by a blank.
        auto at = anchor_of(d, all, t, starts, [&](size_t k) {
            return t.substr(k, cmd.size()) == cmd && begins_command(t, k) &&
                   k + cmd.size() < t.size() && is_blank(t[k + cmd.size()]);
        });
        if (!at) return out;
        const size_t end = *at + cmd.size();
        out.push_back({"Write " + cmd + "{}", {end, end, "{}"}});
        if (t[end] == ' ' || t[end] == '\t')
            out.push_back({"Write " + cmd + R"(\ )", {end, end + 1, R"(\ )"}});
    } else if (d.code == "outside-math") {
        if (d.token != "_" && d.token != "^") return out;
        const char sign = d.token[0];
        auto at = anchor_of(d, all, t, starts, [&](size_t k) {
            return k < t.size() && t[k] == sign && !escaped(t, k);
        });
        const bool dollar_open = std::any_of(all.begin(), all.end(), [](const Diagnostic& o) {
            return o.code == "unmatched" && !o.token.empty() && o.token[0] == '$';
        });
        if (at) math_fixes(t, *at, dollar_open, out);
    } else if (d.code == "stray-hash") {
        auto at = anchor_of(d, all, t, starts, [&](size_t k) {
            return k < t.size() && t[k] == '#' && !escaped(t, k) && (k == 0 || t[k - 1] != '#') &&
                   (k + 1 == t.size() ||
                    (t[k + 1] != '#' && !(t[k + 1] >= '0' && t[k + 1] <= '9')));
        });
        if (at) out.push_back({R"(Write \#)", {*at, *at + 1, R"(\#)"}, true});
    } else if (d.code == "protect-blank") {
        // The anchor is the token after \protect, which is no command.
        const std::string_view protect = R"(\protect)";
        auto at = anchor_of(d, all, t, starts, [&](size_t k) {
            if (k < protect.size() || t.substr(k - protect.size(), protect.size()) != protect ||
                !begins_command(t, k - protect.size()))
                return false;
            if (k < t.size() && is_letter(t[k])) return false;
            return !(begins_command(t, k) && k + 1 < t.size() && is_letter(t[k + 1]));
        });
        if (!at) return out;
        size_t from = *at - protect.size();
        while (from >= protect.size() &&
               t.substr(from - protect.size(), protect.size()) == protect &&
               begins_command(t, from - protect.size()))
            from -= protect.size();
        out.push_back({R"(Remove \protect)", {from, *at, ""}, true});
    } else if (d.code == "unmatched" && d.token.size() > 1 && d.token[0] == '\\') {
        environment_fixes(d, all, t, starts, out);
    } else if (d.code == "suspect-brace") {
        // The anchor is the token after the brace that follows the word.
        auto at = anchor_of(d, all, t, starts, [&](size_t k) {
            return k >= 2 && k < t.size() && t[k - 1] == '{' && is_letter(t[k - 2]) &&
                   t[k] != '\\' && t[k] != '\n';
        });
        if (!at) return out;
        size_t from = *at - 1;
        while (from > 0 && is_letter(t[from - 1])) --from;
        if (from > 0 && (t[from - 1] == '@' || begins_command(t, from - 1))) return out;
        std::string_view word = t.substr(from, *at - 1 - from);
        std::string name(1, '\\');
        name += word;
        // An environment token that closes nothing, or that nothing
        // closes, would be unmatched.
        if ((word == "begin" || word == "end") && !has_partner(word, from, *at - 1, all, t, starts))
            return out;
        if (is_known_command(name))
            out.push_back({"Write " + name + "{", {from, from, "\\"}, true});
    }
    return out;
}

}  // namespace zorvet
