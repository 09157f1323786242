// Message list: prints errors at once, keeps up to 20 warnings per file and
// prints them sorted by token number at the end of the file.
#include "src/warning.hpp"

#include <cstdio>
#include <cstring>

#include "src/zorvet.hpp"

namespace zorvet {

long long n_errors = 0;

namespace {

struct Message {
    Msg_Type msg_type;
    const char* format;  // the caller's constant format, not owned
    Token token;         // copy taken when the report was made
    int byte;            // the byte of the token's text it is about; -1: all of it
};

Message message[max_messages];  // stored reports of the current file
int n_messages = 0;             // used records at the start of `message`
int last_Msg_Type = 0;          // type of the latest report not dropped; 0 at file start
Finding_Observer observer = nullptr;
bool observed_printed = false;  // the observer sees the findings, and they are printed too

// Writes the format with its one "%s" replaced by the text. The format is
// never handed to printf, so only "%s" is special.
void print_format(const char* format, const char* text) {
    const char* s = std::strstr(format, "%s");
    if (s == nullptr) {
        std::fputs(format, stdout);
        return;
    }
    std::fwrite(format, 1, static_cast<std::size_t>(s - format), stdout);
    put_outside_text(stdout, text);
    std::fputs(s + 2, stdout);
}

void print_message(const Message& m) {
    if (observer != nullptr) {
        observer(Finding_Report{m.msg_type, m.format, m.token.text, m.token.line, m.token.number,
                                m.token.type, m.byte, false});
        if (!observed_printed) {
            if (m.msg_type != Warning) ++n_errors;
            return;
        }
    }
    if (m.token.line != 0) {
        put_outside_text(stdout, file_name);
        std::printf(":%lld: ", m.token.line);
    }
    if (m.msg_type == Warning) {
        std::fputs("Warning: ", stdout);
    } else {
        std::fputs("Error: ", stdout);
        ++n_errors;
    }
    print_format(m.format, m.token.text);
    std::putchar('\n');
    check_standard_output();
}

// Stable exchange sort by token number; at most 20 records.
void sort_messages() {
    for (int i = 1; i < n_messages; ++i) {
        for (int j = i; j > 0 && message[j - 1].token.number > message[j].token.number; --j) {
            Message t = message[j];
            message[j] = message[j - 1];
            message[j - 1] = t;
        }
    }
}

}  // namespace

void init_message_list() {
    n_messages = 0;
    last_Msg_Type = 0;
}

void report(Msg_Type type, const char* format, const Token* t) {
    report_byte(type, format, t, -1);
}

void report_byte(Msg_Type type, const char* format, const Token* t, int byte) {
    if (last_Msg_Type == Fatal) return;
    last_Msg_Type = type;
    if (t == nullptr && observer != nullptr) {
        observer(Finding_Report{type, format, "", token.line, 0, 0, -1, true});
        if (!observed_printed) {
            ++n_errors;
            return;
        }
    }
    if (t == nullptr) {
        put_outside_text(stdout, file_name);
        std::printf(":%lld: ", token.line);
        std::fputs(format, stdout);
        std::putchar('\n');
        check_standard_output();
        ++n_errors;
        return;
    }
    if (type == Error || type == Fatal) {
        Message m{type, format, *t, byte};
        print_message(m);
        return;
    }
    if (n_messages == max_messages) return;
    Message& m = message[n_messages++];
    m.msg_type = type;
    m.format = format;
    m.token = *t;
    m.byte = byte;
    if (n_messages == max_messages) {
        m.format = ">>>> too many messages";
        m.byte = -1;
        m.msg_type = Fatal;
    }
}

void set_finding_observer(Finding_Observer o, bool printed) {
    observer = o;
    observed_printed = printed;
}

bool warnings_are_dropped() {
    return last_Msg_Type == Fatal || n_messages == max_messages;
}

void produce_messages() {
    sort_messages();
    for (int i = 0; i < n_messages; ++i) print_message(message[i]);
}

}  // namespace zorvet
