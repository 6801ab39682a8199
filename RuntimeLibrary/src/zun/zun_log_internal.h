/* zun_log_internal: the building blocks shared by the log's source files (node
 * stack, line buffer, escaping, category filter, value writers, log file). Not
 * part of the runtime's public interface. */
#ifndef ZUN_LOG_INTERNAL_H
#define ZUN_LOG_INTERNAL_H

#include <cstdarg>

#include "zun_log.h"

namespace zun_log_impl {

/* Flag bits of a node's start tag. */
enum { FLAG_INDEX = 1, FLAG_RESIDUAL_INDEX = 2 };

/* Node ids: the depth plus a counter that grows by this step with every entered
 * node, so that the nodes open at one time have distinct ids. */
constexpr int id_step = 256;

/* Leaf dimension of an ordinary node. */
enum { LEAF_NONE = -1, LEAF_VALUE = 0, LEAF_VECTOR = 1, LEAF_MATRIX = 2 };

inline zun_log_category_t clamp_category(zun_log_category_t c) { return c > logInfo ? logInfo : c; }
inline zun_log_category_t severest(zun_log_category_t a, zun_log_category_t b) {
    return a < b ? a : b;
}

/* The category filter: non-zero when text of category c is shown. Inline because
 * every operation, shown or not, starts with it. */
inline int emitted_category(zun_log_t* log, zun_log_category_t c) {
    if (!log->filtering_enabled) return 1;
    if (c > 3) {
        if (c > log->options->log_level) return 0;
        c = logInfo;
    }
    zun_callbacks_t* cb = log->zun_callbacks;
    if (cb->is_log_category_emitted == nullptr) return 1;
    return cb->is_log_category_emitted(cb, c) != 0;
}

/* Line buffer, three escaping levels: raw, buffer (doubles '#', newline as
 * "&##10;"), text (zun_log_text.cpp: also &lt; &gt; &amp;, carriage return as
 * "&##13;", control characters and invalid UTF-8 as U+FFFD). Raw and buffer level
 * write markup and are never cut; text goes in whole characters, and only while the
 * line has room. */
void buffer_raw(zun_log_t* log, char ch);
void buffer_char(zun_log_t* log, char ch);
void buffer_text_char(zun_log_t* log, char ch);
void buffer_text(zun_log_t* log, const char* s);
void buffer_element_name(zun_log_t* log, const char* type);

/* The raw characters that stand in a line for one character of text. */
struct text_unit {
    char bytes[8];
    size_t n;
};
/* Encodes the character that starts at s (the text ends at its NUL, or at end when
 * end is not null) and returns the number of bytes it takes in s, at least 1. */
size_t encode_text_unit(const char* s, const char* end, text_unit* u);
/* Appends u if the line has room for it; false when the line is cut. */
bool append_unit(zun_log_t* log, const text_unit& u);
/* Writes the character that starts at s as text; returns the position after it. */
const char* buffer_text_unit(zun_log_t* log, const char* s, const char* end);

/* Non-zero when n more characters of text or values fit into the line; otherwise
 * marks the line cut, and everything but markup is dropped until it is emitted. */
bool line_has_room_slow(zun_log_t* log, size_t n);
inline bool line_has_room(zun_log_t* log, size_t n) {
    if (!log->line_cut && log->buf.len + n <= log->max_line_length) return true;
    return line_has_room_slow(log, n);
}
/* After a cut line of category c was emitted: one text line saying so. */
void report_cut_line(zun_log_t* log, zun_log_category_t c);

/* Switches the buffer to category c (writing the runtime header first on the very
 * first call), lowers the current node's severest category and indents. */
void set_category(zun_log_t* log, zun_log_category_t c);

/* Sends the buffered line to the callback and the log file if it passes the filter.
 * emit is inline so that the common case, nothing buffered, costs two loads. */
void emit_line(zun_log_t* log);
inline void emit(zun_log_t* log) {
    if (log->outstanding_comma || log->buf.len != 0) emit_line(log);
}

/* Enters a node; name (optional, ending at its NUL or at name_end) becomes the name
 * attribute. Returns the new node id. The frame is pushed even when filtered; shown
 * (optional) receives whether the start tag was written. */
int enter_(zun_log_t* log, zun_log_category_t c, const char* type, int leafdim, const char* name,
           const char* name_end, int flags, int* shown = nullptr);

/* Non-zero when entering a node of category c named by name writes nothing at all:
 * no leaf to close, no naming error, and c filtered out. The filter is asked at
 * every entry, since the log level may change while nodes are open. */
inline int enter_is_silent(zun_log_t* log, zun_log_category_t c, const char* name) {
    if (log->leafdim >= 0) return 0;
    if (name != nullptr && c < log->frames[log->topindex].c) return 0;
    return !emitted_category(log, c);
}

/* Makes room for one more frame: twice the old top index plus 4. */
void grow_frames(zun_log_t* log);

/* Pushes the frame of a node whose start tag (if shown) has been written and
 * returns its id: the new depth plus the id counter, which wraps around like the C
 * int it is (unsigned arithmetic keeps that defined). */
inline int push_frame(zun_log_t* log, zun_log_category_t c, const char* type, int leafdim) {
    log->outstanding_comma = 0;
    int index = log->topindex + 1;
    if (index >= log->alloced_frames) grow_frames(log);
    unsigned counter = static_cast<unsigned>(log->id_counter);
    int id = static_cast<int>(static_cast<unsigned>(index) + counter);
    frame_t* f = &log->frames[index];
    f->id = id;
    f->c = c;
    f->type = type;
    f->severest_category = c;
    log->topindex = index;
    log->id_counter = static_cast<int>(counter + static_cast<unsigned>(id_step));
    log->leafdim = leafdim;
    return id;
}

/* Writes the end tag of a popped node whose category passes the filter. */
void write_end_tag(zun_log_t* log, zun_log_category_t c, zun_log_category_t severest_inside,
                   const char* type);

/* Pops the current frame and writes its end tag (subject to the filter); 0 when
 * the root is current and nothing was popped, 1 otherwise. Inline: a filtered
 * node's exit is a pop and one category test. */
inline int leave_frame_(zun_log_t* log) {
    log->next_name = nullptr;
    log->leafdim = LEAF_NONE;
    int top = log->topindex;
    if (top == 0) return 0;
    frame_t* popped = &log->frames[top];
    zun_log_category_t c = popped->c;
    zun_log_category_t inside = popped->severest_category;
    const char* type = popped->type;
    log->topindex = top - 1;
    frame_t* parent = popped - 1;
    parent->severest_category = severest(parent->severest_category, inside);
    if (emitted_category(log, c)) write_end_tag(log, c, inside, type);
    return 1;
}

/* Closes node and every node above it without the current-node check. */
void unwind_(zun_log_t* log, zun_log_node_t node);
/* leave_ when node is not the current node: reports it and unwinds to node. */
void leave_other_(zun_log_t* log, zun_log_node_t node);

/* Leaves node, which should be the current node. */
inline void leave_(zun_log_t* log, zun_log_node_t node) {
    if (log->topindex > 0 && log->frames[log->topindex].id == node.inner_id) {
        leave_frame_(log); /* the normal case: the node is current */
        return;
    }
    leave_other_(log, node);
}
/* Closes an open leaf, reporting the misuse. */
void close_leaf_misuse(zun_log_t* log);
/* Non-zero when a child of node may carry a name; writes the logger error otherwise. */
int ok_label_parent(zun_log_t* log, zun_log_node_t node);
/* Writes a "Logger error: " text line into the current node and emits it. */
void logging_error(zun_log_t* log, const char* msg);
void log_comment_(zun_log_t* log, zun_log_category_t c, const char* text);

/* Value writers without a filter test (the caller has tested the category). */
void log_int_value(zun_log_t* log, int x);
void log_unsigned_value(zun_log_t* log, unsigned x);
void log_size_value(zun_log_t* log, size_t x);
void log_real_value(zun_log_t* log, double x);
void log_string_literal_(zun_log_t* log, const char* s);
void log_vref_(zun_log_t* log, char type, int vref);

/* Formats fmt into node p with category c, reading one argument per attribute. */
void log_fmt_(zun_log_t* log, zun_log_node_t p, zun_log_category_t c, const char* fmt, va_list* ap);

/* Log file: opened on demand when copying is switched on; one line per emission. */
void create_log_file_if_needed(zun_log_t* log);
void file_logger(zun_log_t* log, zun_log_category_t c, const char* msg);
void finish_log_file(zun_log_t* log);

}  // namespace zun_log_impl

#endif
