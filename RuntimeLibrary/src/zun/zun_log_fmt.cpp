/* zun_log_fmt: the log format language. Plain text with <name:%spec> attributes,
 * each rendered as a named "value" child node holding one argument, and the four
 * operations that take a format (zun_log_node, zun_log_enter_fmt, zun_log_fmt,
 * zun_log_fmt_). */
#include <cctype>
#include <cstdarg>

#include "zun_log_internal.h"

namespace zun_log_impl {

namespace {

bool is_name_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

bool is_blank(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

bool is_one_of(char ch, const char* set) {
    if (ch == '\0') return false;
    for (; *set != '\0'; ++set) {
        if (*set == ch) return true;
    }
    return false;
}

/* Enters the value node of one attribute: named when the parent check passes. */
zun_log_node_t enter_value(zun_log_t* log, zun_log_node_t p, zun_log_category_t c, const char* name,
                           const char* name_end, int flags) {
    const char* label = ok_label_parent(log, p) ? name : nullptr;
    return zun_log_node_t{enter_(log, c, "value", LEAF_VALUE, label, name_end, flags)};
}

/* The value node may have taken the parent's category; its value is written only
 * where that category is shown. The argument has been read in any case. */
bool value_shown(zun_log_t* log) {
    return emitted_category(log, log->frames[log->topindex].c) != 0;
}

/* Parses and writes one attribute starting at *pos (a name character). Advances
 * *pos past the specifier; on a format error writes the logger error and returns
 * false, having read no argument for this attribute. */
bool log_attribute(zun_log_t* log, zun_log_node_t p, zun_log_category_t c, const char** pos,
                   va_list* ap) {
    const char* s = *pos;
    const char* name = s;
    while (is_name_char(*s)) ++s;
    const char* name_end = s;
    while (is_blank(*s)) ++s;
    if (*s != ':') {
        logging_error(log, "zun_log_fmt: expected ':'");
        return false;
    }
    ++s;
    while (is_blank(*s)) ++s;
    if (*s == '%') {
        ++s;
        /* zu: a size_t, which does not fit the int that d and u read. */
        if (s[0] == 'z' && s[1] == 'u') {
            s += 2;
            zun_log_node_t v = enter_value(log, p, c, name, name_end, 0);
            const size_t x = va_arg(*ap, size_t);
            if (value_shown(log)) log_size_value(log, x);
            leave_(log, v);
            *pos = s;
            return true;
        }
        char spec = *s;
        if (!is_one_of(spec, "diueEfFgGsIR")) {
            logging_error(log, "zun_log_fmt: unknown format specifier");
            return false;
        }
        ++s;
        int flags = spec == 'I' ? FLAG_INDEX : spec == 'R' ? FLAG_RESIDUAL_INDEX : 0;
        zun_log_node_t v = enter_value(log, p, c, name, name_end, flags);
        if (is_one_of(spec, "eEfFgG")) {
            double x = va_arg(*ap, double);
            if (value_shown(log)) log_real_value(log, x);
        } else if (spec == 's') {
            const char* str = va_arg(*ap, const char*);
            if (value_shown(log)) log_string_literal_(log, str);
        } else if (spec == 'u') {
            unsigned x = va_arg(*ap, unsigned);
            if (value_shown(log)) log_unsigned_value(log, x);
        } else {
            int x = va_arg(*ap, int);
            if (value_shown(log)) log_int_value(log, x);
        }
        leave_(log, v);
    } else if (*s == '#') {
        ++s;
        char type = *s;
        if (!is_one_of(type, "ribs")) {
            logging_error(log, "zun_log_fmt: unknown vref type");
            return false;
        }
        ++s;
        if (s[0] != '%' || s[1] != 'd' || s[2] != '#') {
            logging_error(log, "zun_log_fmt: expected '#<type>%d#'");
            return false;
        }
        s += 3;
        zun_log_node_t v = enter_value(log, p, c, name, name_end, 0);
        int vref = va_arg(*ap, int);
        if (value_shown(log)) log_vref_(log, type, vref);
        leave_(log, v);
    } else {
        logging_error(log, "zun_log_fmt: expected '%' or '#'");
        return false;
    }
    *pos = s;
    return true;
}

}  // namespace

void log_fmt_(zun_log_t* log, zun_log_node_t p, zun_log_category_t c, const char* fmt,
              va_list* ap) {
    if (log->leafdim >= 0) close_leaf_misuse(log);
    if (!emitted_category(log, c)) return;
    set_category(log, c);
    if (fmt == nullptr) return;
    bool inside = false;
    const char* s = fmt;
    while (*s != '\0') {
        char ch = *s;
        if (!inside) {
            if (ch == '<') {
                inside = true;
                ++s;
            } else {
                s = buffer_text_unit(log, s, nullptr);
            }
        } else if (ch == '>') {
            inside = false;
            ++s;
        } else if (is_blank(ch) || ch == ',') {
            buffer_text_char(log, ch);
            ++s;
        } else if (is_name_char(ch)) {
            /* On an error the rest of the format is ignored and no further argument read. */
            if (!log_attribute(log, p, c, &s, ap)) break;
        } else {
            logging_error(log, "zun_log_fmt: unknown format character");
            break;
        }
    }
    if (inside) logging_error(log, "zun_log_fmt: format string ended while inside angle brackets.");
}

}  // namespace zun_log_impl

using namespace zun_log_impl;

void zun_log_node(zun_log_t* log, zun_log_category_t c, const char* type, const char* fmt, ...) {
    /* Filtered reports cost one category test: no argument is read, nothing written. */
    if (!emitted_category(log, c)) return;
    const char* name = log->next_name;
    zun_log_node_t node{enter_(log, c, type, LEAF_NONE, name, nullptr, 0)};
    va_list ap;
    va_start(ap, fmt);
    log_fmt_(log, node, c, fmt, &ap);
    va_end(ap);
    leave_(log, node);
    emit(log);
}

zun_log_node_t zun_log_enter_fmt(zun_log_t* log, zun_log_category_t c, const char* type,
                                 const char* fmt, ...) {
    const char* name = log->next_name;
    if (enter_is_silent(log, c, name)) {
        /* Filtered out: only the frame, so that enter and leave stay paired. */
        log->next_name = nullptr;
        zun_log_node_t node{push_frame(log, c, type, LEAF_NONE)};
        emit(log);
        return node;
    }
    int shown = 0;
    zun_log_node_t node{enter_(log, c, type, LEAF_NONE, name, nullptr, 0, &shown)};
    /* A node filtered out with its own category filters its text as well. */
    if (shown || log->frames[log->topindex].c != c) {
        va_list ap;
        va_start(ap, fmt);
        log_fmt_(log, node, c, fmt, &ap);
        va_end(ap);
    }
    emit(log);
    return node;
}

void zun_log_fmt(zun_log_t* log, zun_log_node_t node, zun_log_category_t c, const char* fmt, ...) {
    if (!emitted_category(log, c)) return;
    va_list ap;
    va_start(ap, fmt);
    log_fmt_(log, node, c, fmt, &ap);
    va_end(ap);
    emit(log);
}

void zun_log_fmt_(zun_log_t* log, zun_log_node_t node, zun_log_category_t c, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_fmt_(log, node, c, fmt, &ap);
    va_end(ap);
}
