#include "lsp/pull.hpp"

#include "lsp/server.hpp"

namespace zorvet {

using nlohmann::json;

namespace {

json answer(const json& id, const json& result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

// The report of a document: unchanged when the client had its last one.
json report(Session& s, Document& doc, const std::string& had) {
    if (doc.result == 0) doc.result = ++s.results;
    const std::string id = std::to_string(doc.result);
    if (had == id) return {{"kind", "unchanged"}, {"resultId", id}};
    return {{"kind", "full"},
            {"resultId", id},
            {"items", diagnostics_json(doc.diagnostics, doc.checked, s.encoding)}};
}

// The documents a workspace pull reports on: those open in the editor.
json workspace_report(Session& s, const std::map<std::string, std::string>& had, bool& news) {
    json items = json::array();
    news = false;
    for (auto& [uri, doc] : s.documents) {
        if (!pulled(s, doc)) continue;
        auto h = had.find(uri);
        json r = report(s, doc, h == had.end() ? "" : h->second);
        news |= r["kind"] == "full";
        r["uri"] = uri;
        r["version"] = doc.version ? json(*doc.version) : json(nullptr);
        items.push_back(std::move(r));
    }
    return {{"items", items}};
}

// Whether the document's check is still to come.
bool check_to_come(const Session& s, const Document& doc) {
    return s.io.run_checks && doc.is_tex && (doc.pending || s.running_uri == doc.uri);
}

}  // namespace

bool pulled(const Session& s, const Document& doc) {
    return s.pull && !doc.on_disk;
}

void answer_waiting_pulls(Session& s, Document& doc, std::vector<json>& out) {
    for (const json& id : doc.waiting) out.push_back(answer(id, report(s, doc, "")));
    doc.waiting.clear();
}

void answer_all_pulls(Session& s, std::vector<json>& out) {
    for (auto& [uri, doc] : s.documents) answer_waiting_pulls(s, doc, out);
    for (const Session::WorkspacePull& w : s.workspace_pulls)
        out.push_back(answer(w.id, {{"items", json::array()}}));
    s.workspace_pulls.clear();
}

void pulls_after_check(Session& s, Document& doc, bool new_result, std::vector<json>& out) {
    if (!pulled(s, doc)) return;
    if (new_result) doc.result = ++s.results;
    if (check_to_come(s, doc)) return;
    bool asked = !doc.waiting.empty() || !s.workspace_pulls.empty();
    answer_waiting_pulls(s, doc, out);
    if (new_result) {
        for (const Session::WorkspacePull& w : s.workspace_pulls) {
            bool news = false;
            json r = workspace_report(s, w.had, news);
            out.push_back(answer(w.id, r));
        }
        s.workspace_pulls.clear();
    }
    // A check the client did not ask for (a change of the info file or the
    // settings): it is told to pull again.
    if (new_result && !asked && s.refresh_pulls)
        out.push_back({{"jsonrpc", "2.0"},
                       {"id", "zorvet-refresh-" + std::to_string(++s.refreshes)},
                       {"method", "workspace/diagnostic/refresh"}});
}

json document_diagnostic(Session& s, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    std::string had;
    if (params.contains("previousResultId") && params["previousResultId"].is_string())
        had = params["previousResultId"].get<std::string>();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.documents.find(uri);
    if (it == s.documents.end() || it->second.on_disk)
        return {{"kind", "full"}, {"items", json::array()}};
    Document& doc = it->second;
    if (check_to_come(s, doc)) {
        doc.waiting.push_back(s.answering);
        throw AnswerLater{};
    }
    return report(s, doc, had);
}

json workspace_diagnostic(Session& s, const json& params) {
    std::map<std::string, std::string> had;
    for (const json& p : params.value("previousResultIds", json::array()))
        if (p.is_object() && p.contains("uri") && p["uri"].is_string() && p.contains("value") &&
            p["value"].is_string())
            had[p["uri"].get<std::string>()] = p["value"].get<std::string>();
    std::lock_guard<std::mutex> hold(s.lock);
    bool news = false;
    json r = workspace_report(s, had, news);
    // Nothing new: held until a check brings news, so that a client that
    // pulls again at once does not spin. At most a few are held.
    if (!news && s.io.run_checks && s.workspace_pulls.size() < 8) {
        s.workspace_pulls.push_back({s.answering, std::move(had)});
        throw AnswerLater{};
    }
    return r;
}

}  // namespace zorvet
