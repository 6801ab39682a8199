/* zun_log: the log object, its line buffer with the escaping levels, the category
 * filter, line emission, the node stack (enter, leave, unwind) and the logger's
 * own misuse errors. */
#include <cstdlib>

#include "zun_log_internal.h"

namespace zun_log_impl {

namespace {

// Counts characters without the terminating null, for which each allocation adds one more byte.
constexpr int initial_buffer_capacity = 512;
constexpr int initial_stack_capacity = 32;

bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

const char* category_attribute(zun_log_category_t c) {
    switch (clamp_category(c)) {
        case logError:
            return "error";
        case logWarning:
            return "warning";
        default:
            return "info";
    }
}

// Indents by two spaces per open node, and only at the start of a line; text appended to a pending
// line gets none. At depth 3 a line starts with 6 spaces, at the root with none.
void indent_line(zun_log_t* log) {
    if (log->buf.len != 0) return;
    for (int i = 0; i < log->topindex; ++i) {
        buffer_raw(log, ' ');
        buffer_raw(log, ' ');
    }
}

void write_runtime_header(zun_log_t* log) {
    /* __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss"; the same stamps as
     * zun_log_get_build_date. */
    zun_log_node(log, logInfo, "ZUNRuntime", "<build_date:%s> <build_time:%s>", __DATE__, __TIME__);
}

}  // namespace

void buffer_raw(zun_log_t* log, char ch) {
    buf_t* buf = &log->buf;
    if (buf->len + 1 > buf->alloced) {
        /* Grow to twice the required length, computed in size_t, but not much past
         * the longest line; nothing shrinks until the log is deleted. */
        size_t capacity = 2 * (buf->len + 1);
        const size_t enough = log->max_line_length + 1024;
        // Growth stops at max_line_length + 1024 unless the text itself needs more. A full buffer
        // of 512 asks for 2*513 = 1026, which is taken when it is below that limit.
        if (capacity > enough) capacity = buf->len + 1 > enough ? buf->len + 1 : enough;
        char* msg = static_cast<char*>(std::realloc(buf->msg, capacity + 1));
        // When realloc fails the old block stays valid, so the character is dropped and the text
        // so far is kept.
        if (msg == nullptr) return;
        buf->msg = msg;
        buf->alloced = capacity;
    }
    buf->msg[buf->len++] = ch;
    // The text is terminated after every character, so emit_line can hand the buffer out as a
    // string at any time.
    buf->msg[buf->len] = '\0';
}

void buffer_char(zun_log_t* log, char ch) {
    /* The line follows the FMI logger convention: "##" is one hash mark, "#r12#" a
     * variable reference. */
    if (ch == '#') {
        buffer_raw(log, '#');
        buffer_raw(log, '#');
    } else if (ch == '\n') {
        // A line break is written as an escaped character reference, which keeps each message on
        // one line. It bypasses buffer_char because its hash mark is already doubled and would be
        // doubled again.
        for (const char* p = "&##10;"; *p != '\0'; ++p) buffer_raw(log, *p);
    } else {
        buffer_raw(log, ch);
    }
}

// Replaces characters not allowed in an element name one for one with an underscore. A digit, '-'
// or '.' is accepted only after the first position, so "2nd step" becomes "_nd_step"; a null or
// empty type becomes "_".
void buffer_element_name(zun_log_t* log, const char* type) {
    if (type == nullptr || *type == '\0') {
        buffer_char(log, '_');
        return;
    }
    char first = type[0];
    buffer_char(log, (is_letter(first) || first == '_' || first == ':') ? first : '_');
    for (const char* p = type + 1; *p != '\0'; ++p) {
        char ch = *p;
        bool keep =
            is_letter(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == ':' || ch == '_';
        buffer_char(log, keep ? ch : '_');
    }
}

void set_category(zun_log_t* log, zun_log_category_t c) {
    if (!log->initialized) {
        // Set before the header is written, because the header is itself logged as a node and must
        // not start this first-use step again. Filtering is off just for that node and is on
        // afterwards, whatever it was before.
        log->initialized = 1;
        create_log_file_if_needed(log);
        log->filtering_enabled = 0;
        write_runtime_header(log);
        log->filtering_enabled = 1;
    }
    // A line has a single category, so a change ends the pending line. This must come before
    // log->c is assigned, since emit_line reports the line under log->c.
    if (c != log->c) emit(log);
    log->c = c;
    frame_t* top = &log->frames[log->topindex];
    top->severest_category = severest(top->severest_category, c);
    indent_line(log);
}

void emit_line(zun_log_t* log) {
    if (log->outstanding_comma) {
        /* Values continue on the next line: the separator ends this one. */
        if (!log->line_cut) {
            buffer_char(log, ',');
            buffer_char(log, ' ');
        }
        log->outstanding_comma = 0;
    }
    // An empty buffer produces no message, so emitting twice in a row is harmless.
    if (log->buf.len == 0) return;
    if (!emitted_category(log, log->c)) return;
    const bool cut = log->line_cut != 0;
    /* The severest category of a line includes the line's own category, so that a
     * warning text line is never reported as less severe than itself. */
    zun_log_category_t line_c = clamp_category(log->c);
    zun_log_category_t worst = clamp_category(severest(log->c, log->severest_category));
    zun_callbacks_t* cb = log->zun_callbacks;
    if (cb->emit_log != nullptr) cb->emit_log(cb, line_c, worst, log->buf.msg);
    create_log_file_if_needed(log);
    if (log->log_file != nullptr) file_logger(log, line_c, log->buf.msg);
    // The buffer and the severity are reset only after both the callback and the file have
    // received the line, and before a cut line is reported, so that the report starts on a fresh
    // line.
    log->buf.len = 0;
    log->buf.msg[0] = '\0';
    log->severest_category = logInfo;
    if (cut) report_cut_line(log, log->c);
}

int enter_(zun_log_t* log, zun_log_category_t c, const char* type, int leafdim, const char* name,
           const char* name_end, int flags, int* shown) {
    // A leaf node cannot hold children, so it is closed first and the misuse is reported.
    if (log->leafdim >= 0) close_leaf_misuse(log);
    log->next_name = nullptr;
    zun_log_category_t pc = log->frames[log->topindex].c;
    // Smaller category values are more severe. A named child more severe than its parent is
    // reported and then takes over the parent's category.
    if (name != nullptr && c < pc) {
        logging_error(log, "A named node may be no more severe than its parent.");
        c = pc;
    }
    int show = emitted_category(log, c);
    if (shown != nullptr) *shown = show;
    if (show) {
        set_category(log, c);
        buffer_char(log, '<');
        buffer_element_name(log, type);
        if (name != nullptr) {
            for (const char* s = " name=\""; *s != '\0'; ++s) buffer_char(log, *s);
            // A null name_end means the name runs to its terminating null; otherwise it stops at
            // name_end, whichever comes first.
            for (const char* p = name; *p != '\0' && (name_end == nullptr || p < name_end);) {
                if (*p == '"') {
                    // The six characters of the quote's replacement are written together or not at
                    // all, so that a line near its limit never ends in half an entity. The quote
                    // is skipped in both cases.
                    if (line_has_room(log, 6))
                        for (const char* q = "&quot;"; *q != '\0'; ++q) buffer_char(log, *q);
                    ++p;
                } else {
                    p = buffer_text_unit(log, p, name_end);
                }
            }
            buffer_char(log, '"');
        }
        // The attribute appears only where the category differs from the parent's, so a node
        // without it has the category of its parent.
        if (clamp_category(c) != clamp_category(pc)) {
            for (const char* s = " category=\""; *s != '\0'; ++s) buffer_char(log, *s);
            for (const char* s = category_attribute(c); *s != '\0'; ++s) buffer_char(log, *s);
            buffer_char(log, '"');
        }
        if (flags & FLAG_INDEX) {
            for (const char* s = " flags=\"index\""; *s != '\0'; ++s) buffer_char(log, *s);
        }
        if (flags & FLAG_RESIDUAL_INDEX) {
            for (const char* s = " flags=\"residual_index\""; *s != '\0'; ++s) {
                buffer_char(log, *s);
            }
        }
        buffer_char(log, '>');
    }

    // The frame is pushed even when the tag was filtered out, so that the caller's matching leave
    // call always finds its node.
    return push_frame(log, c, type, leafdim);
}

void grow_frames(zun_log_t* log) {
    // With topindex 31 this gives 66 frames, leaving room for the next push; the extra 4 keeps
    // growth going even from index 0.
    int capacity = 2 * log->topindex + 4;
    frame_t* frames = static_cast<frame_t*>(
        std::realloc(log->frames, static_cast<size_t>(capacity) * sizeof(frame_t)));
    if (frames == nullptr) std::abort(); /* the stack must stay paired with the callers */
    log->frames = frames;
    log->alloced_frames = capacity;
}

void write_end_tag(zun_log_t* log, zun_log_category_t c, zun_log_category_t severest_inside,
                   const char* type) {
    // Cleared first, because set_category may emit the pending line and emit_line would then end
    // it with a separator although no further value follows.
    log->outstanding_comma = 0;
    set_category(log, c);
    // Merged after set_category: emitting a line resets the severity to logInfo, and a value
    // merged earlier would be lost with it.
    log->severest_category = severest(log->severest_category, severest_inside);
    buffer_char(log, '<');
    buffer_char(log, '/');
    buffer_element_name(log, type);
    buffer_char(log, '>');
}

void unwind_(zun_log_t* log, zun_log_node_t node) {
    int k = log->topindex;
    while (k > 0 && log->frames[k].id != node.inner_id) --k;
    // The search stops at the root, which cannot be left, so an unknown id and the root's own id
    // both end here and nothing is popped.
    if (k == 0) {
        logging_error(log, "leave_: trying to leave a node not on the stack.");
        return;
    }
    // The target goes too, along with everything above it. With the target at index 1 and topindex
    // 3, frames 3, 2 and 1 are left and only the root remains.
    while (log->topindex >= k) {
        if (!leave_frame_(log)) {
            logging_error(log, "leave_frame_: frame stack empty; unable to pop.");
            return;
        }
    }
}

// A mismatch is reported but the unwinding still happens, so forgotten inner nodes are closed on
// the way. An id that is not on the stack yields a second error from unwind_ and changes nothing.
void leave_other_(zun_log_t* log, zun_log_node_t node) {
    if (log->frames[log->topindex].id != node.inner_id) {
        logging_error(log, "leave_: trying to leave another node than the current one.");
    }
    unwind_(log, node);
}

void close_leaf_misuse(zun_log_t* log) {
    // The leaf has to be closed before the report, because logging_error goes through
    // log_comment_, which would call this function again while a leaf is open.
    leave_frame_(log);
    logging_error(log,
                  "trying to enter a comment or subnode within a leaf node; closing it first.");
}

int ok_label_parent(zun_log_t* log, zun_log_node_t node) {
    if (log->frames[log->topindex].id != node.inner_id) {
        logging_error(log, "zun_log_label_: trying to name a child not of the current node.");
        return 0;
    }
    if (log->leafdim >= 0) {
        logging_error(log, "zun_log_label_: trying to name a child of a leaf node.");
        return 0;
    }
    return 1;
}

void logging_error(zun_log_t* log, const char* msg) {
    // Emitting before and after gives the error a line of its own, apart from whatever text was
    // pending.
    emit(log);
    log_comment_(log, logInfo, "Logger error: ");
    log_comment_(log, logInfo, msg);
    emit(log);
}

void log_comment_(zun_log_t* log, zun_log_category_t c, const char* text) {
    if (log->leafdim >= 0) close_leaf_misuse(log);
    if (!emitted_category(log, c)) return;
    set_category(log, c);
    buffer_text(log, text);
}

}  // namespace zun_log_impl

using namespace zun_log_impl;

zun_log_t* zun_log_init(zun_callbacks_t* callbacks) {
    zun_log_t* log = static_cast<zun_log_t*>(std::calloc(1, sizeof(zun_log_t)));
    if (log == nullptr) return nullptr;
    log->buf.msg = static_cast<char*>(std::malloc(initial_buffer_capacity + 1));
    log->frames = static_cast<frame_t*>(std::malloc(initial_stack_capacity * sizeof(frame_t)));
    // free accepts null, so one path covers the failure of either allocation.
    if (log->buf.msg == nullptr || log->frames == nullptr) {
        std::free(log->buf.msg);
        std::free(log->frames);
        std::free(log);
        return nullptr;
    }
    log->buf.msg[0] = '\0';
    log->buf.len = 0;
    log->buf.alloced = initial_buffer_capacity;
    log->filtering_enabled = 1;
    log->log_file = nullptr;
    log->initialized = 0;
    log->c = logInfo;
    log->severest_category = logInfo;
    log->next_name = nullptr;
    log->leafdim = LEAF_NONE;
    log->alloced_frames = initial_stack_capacity;
    log->topindex = 0;
    // Frame 0 is the root. It is filled in here instead of being pushed, and neither unwind_ nor
    // zun_log_leave_all pops it, so frames[topindex] is valid from the start.
    log->frames[0].id = 0;
    log->frames[0].c = logInfo;
    log->frames[0].type = "ZUNLog";
    log->frames[0].severest_category = logInfo;
    log->id_counter = id_step;
    log->zun_callbacks = callbacks;
    // Points into the callbacks record, so that record must outlive the log, and later changes to
    // its options are seen here.
    log->options = &callbacks->log_options;
    log->outstanding_comma = 0;
    log->max_line_length = zun_log_default_max_line_length;
    log->line_cut = 0;
    return log;
}

void zun_log_delete(zun_log_t* log) {
    if (log == nullptr) return;
    // Open nodes are closed before the file is finished, so that their end tags still reach it.
    zun_log_leave_all(log);
    finish_log_file(log);
    std::free(log->buf.msg);
    std::free(log->frames);
    std::free(log);
}

zun_log_node_t zun_log_enter_(zun_log_t* log, zun_log_category_t c, const char* type) {
    // Read before enter_ runs, since enter_ clears the pending label. The silent path clears it
    // itself; otherwise the label would stick to a later, unrelated node.
    const char* name = log->next_name;
    if (enter_is_silent(log, c, name)) {
        log->next_name = nullptr;
        return zun_log_node_t{push_frame(log, c, type, LEAF_NONE)};
    }
    return zun_log_node_t{enter_(log, c, type, LEAF_NONE, name, nullptr, 0)};
}

zun_log_node_t zun_log_enter(zun_log_t* log, zun_log_category_t c, const char* type) {
    zun_log_node_t node = zun_log_enter_(log, c, type);
    emit(log);
    return node;
}

zun_log_node_t zun_log_enter_index_vector_(zun_log_t* log, zun_log_node_t parent,
                                           zun_log_category_t c, const char* name,
                                           char index_type) {
    // If the parent is not the current node, or a leaf is open, the label is dropped after a
    // logged error, but the vector is still entered so that the leave call stays paired.
    const char* label = ok_label_parent(log, parent) ? name : nullptr;
    int flags = index_type == 'I' ? FLAG_INDEX : index_type == 'R' ? FLAG_RESIDUAL_INDEX : 0;
    return zun_log_node_t{enter_(log, c, "vector", LEAF_VECTOR, label, nullptr, flags)};
}

zun_log_node_t zun_log_enter_vector_(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c,
                                     const char* name) {
    return zun_log_enter_index_vector_(log, parent, c, name, 0);
}

void zun_log_label_(zun_log_t* log, zun_log_node_t node, const char* name) {
    // Only the pointer is kept, so the name must remain valid until the next node is entered.
    if (ok_label_parent(log, node)) log->next_name = name;
}

void zun_log_leave_(zun_log_t* log, zun_log_node_t node) { leave_(log, node); }

void zun_log_leave(zun_log_t* log, zun_log_node_t node) {
    leave_(log, node);
    emit(log);
}

// Unlike leave_other_, this accepts a node below the top without reporting an error; it is the way
// to close several levels at once.
void zun_log_unwind(zun_log_t* log, zun_log_node_t node) {
    unwind_(log, node);
    emit(log);
}

void zun_log_leave_all(zun_log_t* log) {
    while (log->topindex > 0) leave_frame_(log);
    emit(log);
}

void zun_log_emit(zun_log_t* log) { emit(log); }

void zun_log_set_filtering(zun_log_t* log, int enabled) { log->filtering_enabled = enabled; }

// With no node open this is the root's id 0, which unwind_ refuses to leave.
zun_log_node_t zun_log_get_current_node(zun_log_t* log) {
    return zun_log_node_t{log->frames[log->topindex].id};
}

// The stamps are those of this source file's compilation, joined into one string literal that the
// caller must not free.
const char* zun_log_get_build_date(void) { return __DATE__ " " __TIME__; }

// The category is not clamped here, so any value other than the three named ones gives "FATAL".
const char* zun_callback_log_category_to_string(zun_log_category_t c) {
    switch (c) {
        case logError:
            return "ERROR";
        case logWarning:
            return "WARNING";
        case logInfo:
            return "INFO";
        default:
            return "FATAL";
    }
}
