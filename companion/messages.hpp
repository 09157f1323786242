// The checker's closed set of messages, with their stable ids and
// explanations, read from the one table in data/messages.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvet {

enum class MessageGroup { finding, info, command_line };

struct Message {
    std::string id;
    MessageGroup group;
    std::string format;       // as the program writes it, "%s" or "%c" for a variable part
    std::string type;         // "Warning", "Error", or empty for an untyped report
    std::string example;      // Markdown
    std::string explanation;  // Markdown: what it means and what to do
};

// Every message, in the order of the table.
const std::vector<Message>& messages();

// The message whose format matches text in full ("%s" and "%c" match any
// run of bytes), among those of the group and, for findings, of the type
// word ("" for the untyped reports); nullptr when none does.
const Message* match_message(MessageGroup group, std::string_view type, std::string_view text);

const Message* message_by_id(std::string_view id);

// The part of text that the first "%s" of the message's format stands for
// (the token's text), or nothing when the format has none or does not match.
// The shortest match wins, as the formats end in fixed words.
std::optional<std::string> message_argument(const Message& message, std::string_view text);

}  // namespace zorvet
