// Diagnostics that the client asks for (textDocument/diagnostic and
// workspace/diagnostic) instead of being sent them. A client that pulls
// is sent none of the open documents' diagnostics, so that it shows each
// once; files it has not open are still sent theirs. A pull of a document
// whose check is due or running is answered when that check ends.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "lsp/session.hpp"

namespace zorvet {

// Whether a document's diagnostics go by pull only.
bool pulled(const Session& s, const Document& doc);

// With s.lock held: a document's diagnostics have changed (new_result) or
// its check has ended (either way): the pulls waiting for it are answered,
// a waiting workspace pull too, and a client that pulled nothing yet is
// told to pull again.
void pulls_after_check(Session& s, Document& doc, bool new_result,
                       std::vector<nlohmann::json>& out);

// With s.lock held: the document is closed, or the server shuts down: the
// pulls waiting for it (or for any) are answered with what there is.
void answer_waiting_pulls(Session& s, Document& doc, std::vector<nlohmann::json>& out);
void answer_all_pulls(Session& s, std::vector<nlohmann::json>& out);

}  // namespace zorvet
