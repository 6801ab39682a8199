/* zun_log: the runtime log of one instance. A tree of nested nodes rendered
 * incrementally as XML lines; each finished line goes to the host's emit_log
 * callback and, when enabled, to the runtime log file. Every operation tests the
 * category filter before doing any work. */
#ifndef ZUN_LOG_H
#define ZUN_LOG_H

#include <cstdio>

#include "zun_types.h"

typedef struct zun_log_node_t {
    int inner_id;
} zun_log_node_t;

typedef struct buf_t {
    char* msg;
    size_t len;
    size_t alloced;
} buf_t;

typedef struct frame_t {
    int id;
    zun_log_category_t c;
    const char* type;
    zun_log_category_t severest_category;
} frame_t;

struct zun_log_t {
    buf_t buf;
    int filtering_enabled;
    FILE* log_file;
    int initialized;
    zun_log_category_t c;
    zun_log_category_t severest_category;
    const char* next_name;
    int leafdim;
    frame_t* frames;
    int topindex;
    int alloced_frames;
    int id_counter;
    zun_callbacks_t* zun_callbacks;
    zun_log_options_t* options;
    int outstanding_comma;
    /* The longest line the log builds, in characters (zun_log_default_max_line_length).
     * Text and values past it are dropped until the line is emitted; markup is kept,
     * so that the cut line stays well-formed, and the cut is reported once. */
    size_t max_line_length;
    int line_cut;
};

/* 2^30 characters: a line stays far below the int range that importers' formatting
 * of the message can handle. */
enum : size_t { zun_log_default_max_line_length = size_t{1} << 30 };

zun_log_t* zun_log_init(zun_callbacks_t* callbacks);
void zun_log_delete(zun_log_t* log);

/* Node entry and exit. */
zun_log_node_t zun_log_enter(zun_log_t* log, zun_log_category_t c, const char* type);
zun_log_node_t zun_log_enter_(zun_log_t* log, zun_log_category_t c, const char* type);
zun_log_node_t zun_log_enter_vector_(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c,
                                     const char* name);
zun_log_node_t zun_log_enter_index_vector_(zun_log_t* log, zun_log_node_t parent,
                                           zun_log_category_t c, const char* name,
                                           char index_type);
void zun_log_label_(zun_log_t* log, zun_log_node_t node, const char* name);
void zun_log_leave(zun_log_t* log, zun_log_node_t node);
void zun_log_leave_(zun_log_t* log, zun_log_node_t node);
void zun_log_unwind(zun_log_t* log, zun_log_node_t node);
void zun_log_leave_all(zun_log_t* log);

/* Text and values. */
void zun_log_comment(zun_log_t* log, zun_log_category_t c, const char* text);
void zun_log_comment_(zun_log_t* log, zun_log_category_t c, const char* text);
void zun_log_string_(zun_log_t* log, const char* s);
void zun_log_real_(zun_log_t* log, double x);
void zun_log_int_(zun_log_t* log, int x);
void zun_log_vref_(zun_log_t* log, char type, int vref);

/* Complete named vectors and matrices (column-major, m rows, n columns). */
void zun_log_reals(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                   const double* data, int n);
void zun_log_ints(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                  const int* data, int n);
void zun_log_strings(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c,
                     const char* name, const char* const* data, int n);
void zun_log_vrefs(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c, const char* name,
                   char type, const int* data, int n);
void zun_log_real_matrix(zun_log_t* log, zun_log_node_t parent, zun_log_category_t c,
                         const char* name, const double* data, int m, int n);

void zun_log_emit(zun_log_t* log);
void zun_log_set_filtering(zun_log_t* log, int enabled);
zun_log_node_t zun_log_get_current_node(zun_log_t* log);
const char* zun_log_get_build_date(void);
const char* zun_callback_log_category_to_string(zun_log_category_t c);

/* text as the log writes it into a line (markup characters as entities, hash marks
 * doubled, line feed and carriage return as character references, control
 * characters and invalid UTF-8 as U+FFFD), for messages that reach the importer
 * before a log exists. Writes at most size - 1 characters and a terminator into out
 * and returns the full length, as snprintf does. */
size_t zun_log_escape_text(const char* text, char* out, size_t size);

/* The format language: plain text with <name:%spec> attributes (d i u zu I R e E f F g G
 * s; zu takes a size_t) and <name:#t%d#> variable references (t one of r i b s). */
void zun_log_node(zun_log_t* log, zun_log_category_t c, const char* type, const char* fmt, ...);
zun_log_node_t zun_log_enter_fmt(zun_log_t* log, zun_log_category_t c, const char* type,
                                 const char* fmt, ...);
void zun_log_fmt(zun_log_t* log, zun_log_node_t node, zun_log_category_t c, const char* fmt,
                 ...);
void zun_log_fmt_(zun_log_t* log, zun_log_node_t node, zun_log_category_t c, const char* fmt,
                  ...);

#endif
