// Hover: what the message of a diagnostic under the cursor means and what
// to do, from the message table.
#include "companion/messages.hpp"
#include "lsp/server.hpp"
#include "lsp/text.hpp"

namespace zorvet {

using nlohmann::json;

namespace {

// Text from the document in Markdown: each ASCII punctuation character
// escaped, so that none of it becomes a link, emphasis or markup.
std::string markdown_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool punctuation = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
                           (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
        if (punctuation) out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

}  // namespace

json hover(Session& s, const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    size_t line = params.at("position").at("line").get<size_t>();
    size_t character = params.at("position").at("character").get<size_t>();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) return nullptr;
    character = to_utf16(text_line(it->second.text, line), character, s.encoding);
    std::string text;
    for (const Diagnostic& d : it->second.diagnostics) {
        bool inside = d.end_line > d.line
                          ? line == d.line && character >= d.start
                          : line == d.line && character >= d.start && character <= d.end;
        if (!inside) continue;
        const Message* m = message_by_id(d.code);
        if (m == nullptr) continue;
        if (!text.empty()) text += s.markdown_hover ? "\n\n---\n\n" : "\n\n";
        if (s.markdown_hover)
            text += "**" + markdown_text(d.message) + "** (zorvet `" + d.code + "`)\n\n" +
                    m->explanation;
        else
            text += d.message + " (zorvet " + d.code + ")\n\n" + m->explanation;
    }
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", s.markdown_hover ? "markdown" : "plaintext"}, {"value", text}}}};
}

}  // namespace zorvet
