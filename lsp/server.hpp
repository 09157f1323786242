// The message dispatcher: one table from method name to handler, the
// protocol's lifecycle (initialize, shutdown, exit) and its error answers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lsp/framing.hpp"
#include "lsp/session.hpp"

namespace zorvet {

// JSON-RPC and protocol error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;
constexpr int request_failed = -32803;

// The ids of our workspace/applyEdit requests begin with this.
constexpr const char* edit_request_prefix = "zorvet-edit-";

// A request that a handler turns down with an error answer.
struct RequestError {
    int code;
    std::string message;
};

// Thrown by a handler that answers its request later (the id of which is
// in Session::answering).
struct AnswerLater {};

// Handles one frame's body: answers a request (an error answer for a
// message of the wrong shape), carries out a notification.
void handle_message(Session& s, const std::string& body);

// Reads frames until exit or the end of input; the exit status: 0 after
// shutdown and exit, 1 otherwise.
int serve(FrameReader& reader, SessionIo io);

// The handlers of the features (hover.cpp, codeaction.cpp), called with a
// request's params.
nlohmann::json hover(Session& s, const nlohmann::json& params);
nlohmann::json code_actions(Session& s, const nlohmann::json& params);
nlohmann::json execute_command(Session& s, const nlohmann::json& params);
nlohmann::json resolve_code_action(Session& s, const nlohmann::json& params);
nlohmann::json document_diagnostic(Session& s, const nlohmann::json& params);   // pull.cpp
nlohmann::json workspace_diagnostic(Session& s, const nlohmann::json& params);  // pull.cpp

}  // namespace zorvet
