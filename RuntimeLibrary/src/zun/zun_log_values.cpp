/* zun_log_values: comments and values in the runtime log: integers, reals, string
 * literals and variable references, the complete named vectors and the real
 * matrix written row by row. */
#include <cstdio>
#include <cstring>

#include "zun_log_internal.h"

namespace zun_log_impl {

namespace {

bool is_identifier_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

/* A non-empty identifier is written bare; everything else is quoted. */
bool is_bare_string(const char* s) {
    if (*s == '\0') return false;
    if ((*s >= '0' && *s <= '9') || *s == '+' || *s == '-') return false;
    for (; *s != '\0'; ++s) {
        if (!is_identifier_char(*s)) return false;
    }
    return true;
}

/* Indentation and the separator before a value of n characters; false when the
 * line has no room for the value, which is then dropped whole. */
bool begin_value(zun_log_t* log, size_t n) {
    if (log->buf.len == 0) {
        for (int i = 0; i < log->topindex; ++i) {
            buffer_raw(log, ' ');
            buffer_raw(log, ' ');
        }
    }
    if (!line_has_room(log, n + (log->outstanding_comma ? 2 : 0))) return false;
    if (log->outstanding_comma) {
        buffer_char(log, ',');
        buffer_char(log, ' ');
    }
    return true;
}

void end_value(zun_log_t* log) { log->outstanding_comma = 1; }

void buffer_chars(zun_log_t* log, const char* s) {
    for (; *s != '\0'; ++s) buffer_char(log, *s);
}

/* Values outside a format are shown only where the current node is shown. */
bool current_node_shown(zun_log_t* log) {
    return emitted_category(log, log->frames[log->topindex].c) != 0;
}

}  // namespace

void log_int_value(zun_log_t* log, int x) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", x);
    if (begin_value(log, std::strlen(text))) buffer_chars(log, text);
    end_value(log);
}

/* The u specifier: the int argument's bits read as unsigned, so that value
 * references and sizes of 2^31 and above do not come out negative. */
void log_unsigned_value(zun_log_t* log, unsigned x) {
    char text[32];
    std::snprintf(text, sizeof text, "%u", x);
    if (begin_value(log, std::strlen(text))) buffer_chars(log, text);
    end_value(log);
}

void log_size_value(zun_log_t* log, size_t x) {
    char text[32];
    std::snprintf(text, sizeof text, "%zu", x);
    if (begin_value(log, std::strlen(text))) buffer_chars(log, text);
    end_value(log);
}

void log_real_value(zun_log_t* log, double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%30.16E", x);
    if (begin_value(log, std::strlen(text))) buffer_chars(log, text);
    end_value(log);
}

void log_string_literal_(zun_log_t* log, const char* s) {
    if (s == nullptr) s = "";
    const bool bare = is_bare_string(s);
    if (begin_value(log, bare ? 1 : 2)) {
        if (bare) {
            buffer_text(log, s);
        } else {
            /* The quotes are written whatever is cut in between. */
            buffer_char(log, '"');
            for (const char* p = s; *p != '\0';) {
                if (*p != '"') {
                    p = buffer_text_unit(log, p, nullptr);
                    continue;
                }
                if (line_has_room(log, 2)) {
                    buffer_char(log, '"');
                    buffer_char(log, '"');
                }
                ++p;
            }
            buffer_char(log, '"');
        }
    }
    end_value(log);
}

void log_vref_(zun_log_t* log, char type, int vref) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", vref);
    if (begin_value(log, std::strlen(text) + 5)) {
        /* The delimiters stay single so that the importer can resolve the reference. */
        buffer_char(log, '"');
        buffer_raw(log, '#');
        buffer_text_char(log, type);
        buffer_chars(log, text);
        buffer_raw(log, '#');
        buffer_char(log, '"');
    }
    end_value(log);
}

}  // namespace zun_log_impl

using namespace zun_log_impl;

namespace {

/* Enters a vector leaf named if the parent allows it, writes the values through
 * write_one(i) and emits the whole vector as one line. A named leaf may have taken
 * its parent's category; where that category is hidden, so are its tags, and the
 * values are left out too instead of forming a stray line of bare numbers. */
template <class WriteOne>
void log_vector(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                int n, WriteOne write_one) {
    if (!emitted_category(log, c)) return;
    zun_log_node_t node = zun_log_enter_vector_(log, parent, c, name);
    if (current_node_shown(log)) {
        for (int i = 0; i < n; ++i) write_one(i);
    }
    leave_(log, node);
    emit(log);
}

}  // namespace

void zun_log_comment_(zun_log_t* log, zun_log_category_t c, const char* text) {
    log_comment_(log, c, text);
}

void zun_log_comment(zun_log_t* log, zun_log_category_t c, const char* text) {
    log_comment_(log, c, text);
    emit(log);
}

void zun_log_string_(zun_log_t* log, const char* s) {
    if (current_node_shown(log)) log_string_literal_(log, s);
}

void zun_log_real_(zun_log_t* log, double x) {
    if (current_node_shown(log)) log_real_value(log, x);
}

void zun_log_int_(zun_log_t* log, int x) {
    if (current_node_shown(log)) log_int_value(log, x);
}

void zun_log_vref_(zun_log_t* log, char type, int vref) {
    if (current_node_shown(log)) log_vref_(log, type, vref);
}

void zun_log_reals(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                   const double* data, int n) {
    log_vector(log, parent, c, name, n, [&](int i) { log_real_value(log, data[i]); });
}

void zun_log_ints(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                  const int* data, int n) {
    log_vector(log, parent, c, name, n, [&](int i) { log_int_value(log, data[i]); });
}

void zun_log_strings(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                     const char* const* data, int n) {
    log_vector(log, parent, c, name, n, [&](int i) { log_string_literal_(log, data[i]); });
}

void zun_log_vrefs(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                   char type, const int* data, int n) {
    log_vector(log, parent, c, name, n, [&](int i) { log_vref_(log, type, data[i]); });
}

void zun_log_real_matrix(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c,
                         const char* name, const double* data, int m, int n) {
    if (!emitted_category(log, c)) return;
    const char* label = ok_label_parent(log, parent) ? name : nullptr;
    zun_log_node_t node{enter_(log, c, "matrix", LEAF_MATRIX, label, nullptr, 0)};
    emit(log);
    /* Rows only where the leaf's own tags are shown (see log_vector). */
    int rows = current_node_shown(log) ? m : 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < n; ++j) log_real_value(log, data[i + static_cast<long>(j) * m]);
        log->outstanding_comma = 0;
        buffer_char(log, ';');
        emit(log);
    }
    leave_(log, node);
    emit(log);
}
