/* zun_log_text: text as the log writes it into a line. Every line must stay
 * well-formed XML in UTF-8 whatever the text holds, also text that comes from the
 * importer (a rejected category, a resource URI): markup characters become
 * entities, a carriage return its character reference, and control characters, bytes
 * that are not valid UTF-8 and the non-characters U+FFFE and U+FFFF the replacement
 * character U+FFFD. Also the cap on the length of one line. */
#include <cstdio>
#include <cstring>

#include "zun_log_internal.h"

namespace zun_log_impl {

namespace {

/* U+FFFD in UTF-8. */
constexpr char replacement[] = "\xEF\xBF\xBD";

void put(text_unit* u, const char* s) {
    for (; *s != '\0'; ++s) u->bytes[u->n++] = *s;
}

/* The length of the well-formed UTF-8 sequence that starts at p with a lead byte of
 * 0x80 or more; 0 when it is ill-formed, *consumed then the length of its longest
 * well-formed prefix (at least 1), which one replacement character stands for. */
size_t utf8_sequence(const unsigned char* p, const unsigned char* end, size_t* consumed) {
    const unsigned c = p[0];
    size_t follow = 0;
    unsigned lo = 0x80, hi = 0xBF; /* the range of the second byte */
    if (c >= 0xC2 && c <= 0xDF) {
        follow = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        follow = 2;
        if (c == 0xE0) lo = 0xA0; /* no overlong forms */
        if (c == 0xED) hi = 0x9F; /* no surrogates */
    } else if (c >= 0xF0 && c <= 0xF4) {
        follow = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F; /* nothing above U+10FFFF */
    } else {
        *consumed = 1;
        return 0;
    }
    for (size_t i = 1; i <= follow; ++i) {
        /* A NUL terminator is no continuation byte, so the test also stops there. */
        if ((end != nullptr && p + i >= end) || p[i] < lo || p[i] > hi) {
            *consumed = i;
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    return follow + 1;
}

}  // namespace

size_t encode_text_unit(const char* s, const char* end, text_unit* u) {
    u->n = 0;
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x80) {
        switch (c) {
            case '<':
                put(u, "&lt;");
                break;
            case '>':
                put(u, "&gt;");
                break;
            case '&':
                put(u, "&amp;");
                break;
            /* The line follows the FMI logger convention: "##" is one hash mark. */
            case '#':
                put(u, "##");
                break;
            case '\n':
                put(u, "&##10;");
                break;
            case '\r':
                put(u, "&##13;");
                break;
            case '\t':
                put(u, "\t");
                break;
            default:
                if (c < 0x20) {
                    put(u, replacement);
                } else {
                    u->bytes[u->n++] = static_cast<char>(c);
                }
        }
        return 1;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    size_t consumed = 0;
    const size_t n = utf8_sequence(p, e, &consumed);
    /* U+FFFE and U+FFFF are valid UTF-8 but no XML characters. */
    if (n == 0 || (n == 3 && c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)) {
        put(u, replacement);
        return n == 0 ? consumed : n;
    }
    std::memcpy(u->bytes, s, n);
    u->n = n;
    return n;
}

bool append_unit(zun_log_t* log, const text_unit& u) {
    if (!line_has_room(log, u.n)) return false;
    for (size_t i = 0; i < u.n; ++i) buffer_raw(log, u.bytes[i]);
    return true;
}

const char* buffer_text_unit(zun_log_t* log, const char* s, const char* end) {
    text_unit u;
    const size_t n = encode_text_unit(s, end, &u);
    append_unit(log, u);
    return s + n;
}

void buffer_text_char(zun_log_t* log, char ch) {
    const char s[2] = {ch, '\0'};
    buffer_text_unit(log, s, s + 1);
}

void buffer_text(zun_log_t* log, const char* s) {
    if (s == nullptr) return;
    while (*s != '\0') s = buffer_text_unit(log, s, nullptr);
}

bool line_has_room_slow(zun_log_t* log, size_t n) {
    if (log->line_cut) return false;
    if (log->buf.len + n <= log->max_line_length) return true;
    log->line_cut = 1;
    return false;
}

void report_cut_line(zun_log_t* log, zun_log_category_t c) {
    log->line_cut = 0;
    char text[96];
    std::snprintf(text, sizeof text,
                  "Logger error: line cut at %zu characters; the rest of it was dropped.",
                  log->max_line_length);
    set_category(log, c);
    /* Written as markup, past any cap: the text is plain ASCII, and a report that
     * were cut itself would report again. */
    for (const char* p = text; *p != '\0'; ++p) buffer_char(log, *p);
    emit(log);
}

}  // namespace zun_log_impl

using namespace zun_log_impl;

size_t zun_log_escape_text(const char* text, char* out, size_t size) {
    size_t length = 0;
    if (text == nullptr) text = "";
    while (*text != '\0') {
        text_unit u;
        text += encode_text_unit(text, nullptr, &u);
        for (size_t i = 0; i < u.n; ++i, ++length) {
            if (length + 1 < size) out[length] = u.bytes[i];
        }
    }
    if (size > 0) out[length < size ? length : size - 1] = '\0';
    return length;
}
