/*
 * Holds the message table and matches printed text against it. The embedded JSON is parsed on the
 * first call of messages(), and the lookups scan that one vector in table order, so the first
 * fitting entry wins. The pointers they return stay valid because the vector is not changed after
 * loading.
 */
#include "companion/messages.hpp"

#include <nlohmann/json.hpp>

namespace zorvet {

extern const char messages_json[];  // generated from data/messages.json

namespace {

MessageGroup group_of(const std::string& name) {
    if (name == "finding") return MessageGroup::finding;
    if (name == "info") return MessageGroup::info;
    // Any other group name, a misspelt one included, ends up here.
    return MessageGroup::command_line;
}

std::vector<Message> load() {
    std::vector<Message> all;
    const nlohmann::json table = nlohmann::json::parse(messages_json);
    for (const auto& m : table.at("messages")) {
        Message e;
        e.id = m.at("id").get<std::string>();
        e.group = group_of(m.at("group").get<std::string>());
        e.format = m.at("message").get<std::string>();
        // A null type leaves the string empty, which is what match_message compares with for an
        // untyped finding.
        if (!m.at("type").is_null()) e.type = m.at("type").get<std::string>();
        e.example = m.at("example").get<std::string>();
        e.explanation = m.at("explanation").get<std::string>();
        all.push_back(std::move(e));
    }
    return all;
}

// Whole-text match of a format whose "%s"/"%c" parts match anything; the
// formats hold at most two of them, so backtracking stays cheap.
bool matches(std::string_view format, std::string_view text) {
    size_t hole = format.find('%');
    while (hole != std::string_view::npos && hole + 1 < format.size() && format[hole + 1] != 's' &&
           format[hole + 1] != 'c')
        hole = format.find('%', hole + 1);
    if (hole == std::string_view::npos || hole + 1 >= format.size()) return format == text;
    std::string_view head = format.substr(0, hole);
    std::string_view rest = format.substr(hole + 2);
    if (text.substr(0, head.size()) != head) return false;
    // Tries the longest variable part first, down to an empty one. The test is written as at + 1
    // because at is unsigned: with an empty head, at passes 0 and wraps to the largest value, at +
    // 1 becomes 0, and the loop ends.
    for (size_t at = text.size(); at + 1 > head.size(); --at)
        if (matches(rest, text.substr(at))) return true;
    return false;
}

}  // namespace

const std::vector<Message>& messages() {
    static const std::vector<Message> all = load();
    return all;
}

const Message* match_message(MessageGroup group, std::string_view type, std::string_view text) {
    for (const Message& m : messages())
        if (m.group == group && (group != MessageGroup::finding || m.type == type) &&
            matches(m.format, text))
            return &m;
    return nullptr;
}

std::optional<std::string> message_argument(const Message& message, std::string_view text) {
    std::string_view format = message.format;
    size_t hole = format.find("%s");
    if (hole == std::string_view::npos) return std::nullopt;
    std::string_view head = format.substr(0, hole), tail = format.substr(hole + 2);
    if (text.substr(0, head.size()) != head) return std::nullopt;
    // The tail must match all that is left. With format "a %s b%s" and text "a x b b", the first
    // fit is at end 3 and gives "x", not "x b".
    for (size_t end = head.size(); end <= text.size(); ++end)
        if (matches(tail, text.substr(end)))
            return std::string(text.substr(head.size(), end - head.size()));
    return std::nullopt;
}

const Message* message_by_id(std::string_view id) {
    for (const Message& m : messages())
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace zorvet
