/* zun_types: the scalar types, value-reference type nibbles, the callbacks record,
 * the string-vector records, event records, work-array and function-memory records
 * shared by every module of the runtime. Plain records only: they live in
 * zero-filled importer memory and their field order is fixed. */
#ifndef ZUN_TYPES_H
#define ZUN_TYPES_H

#include <cstddef>
#include <cstdint>

typedef double zun_real_t;
typedef int32_t zun_int_t;
typedef char zun_boolean;
typedef char* zun_string_t;
typedef uint32_t zun_value_reference;

typedef enum { ZUN_REAL = 0, ZUN_INTEGER = 1, ZUN_BOOLEAN = 2, ZUN_STRING = 3 } zun_type_t;

struct zun_t;

/* Log categories: a smaller number is more severe; 4 and above are verbosity levels. */
typedef int zun_log_category_t;
enum { logError = 0, logWarning = 1, logInfo = 2 };

typedef struct zun_log_options_t {
    char logging_on_flag;      /* the importer's loggingOn switch */
    int log_level;             /* 0..6 */
    int copy_log_to_file_flag; /* non-zero: copy every emitted line to the log file */
} zun_log_options_t;

struct zun_callbacks_t;
typedef void (*zun_callback_emit_log_ft)(zun_callbacks_t* callbacks, zun_log_category_t category,
                                         zun_log_category_t severest_category, const char* message);
typedef int (*zun_callback_is_log_category_emitted_ft)(zun_callbacks_t* callbacks,
                                                       zun_log_category_t category);
typedef void* (*zun_callback_allocate_memory_ft)(size_t count, size_t size);
typedef void (*zun_callback_free_memory_ft)(void* ptr);

typedef struct zun_callbacks_t {
    zun_log_options_t log_options;
    zun_callback_emit_log_ft emit_log;
    zun_callback_is_log_category_emitted_ft is_log_category_emitted;
    zun_callback_allocate_memory_ft allocate_memory;
    zun_callback_free_memory_ft free_memory;
    const char* model_name;
    const char* instance_name;
    void* model_data; /* back pointer to the FMI instance record */
} zun_callbacks_t;

/* String vector: offsets and sizes of each string category. */
typedef struct zun_z_offsets_t {
    uint64_t ci, cd, pi, pd, ps, pf, pe, w, wp;
} zun_z_offsets_t;

typedef struct zun_z_strings_t {
    zun_string_t* values;
    zun_z_offsets_t offs;
    zun_z_offsets_t nums;
    uint64_t n;
} zun_z_strings_t;

typedef struct zun_z_t {
    zun_z_strings_t strings;
} zun_z_t;

/* Event-iteration result flags, exchanged with the importer's fmi2EventInfo. */
typedef struct zun_event_info_t {
    zun_boolean iteration_converged;
    zun_boolean state_value_references_changed;
    zun_boolean state_values_changed;
    zun_boolean nominals_of_states_changed;
    zun_boolean terminate_simulation;
    zun_boolean next_event_time_defined;
    zun_real_t next_event_time;
} zun_event_info_t;

/* The earliest pending time event. */
typedef struct zun_time_event_t {
    int defined;
    int phase;
    zun_real_t time;
} zun_time_event_t;

/* Grow-only scratch arrays reused between calls. */
typedef struct zun_real_work_array_t {
    zun_real_t* rwork;
    size_t n;
} zun_real_work_array_t;

typedef struct zun_int_work_array_t {
    int* iwork;
    size_t n;
} zun_int_work_array_t;

/* Function-memory arena: a main block used as a stack plus overflow blocks. */
typedef struct zun_dynamic_function_memory_t {
    char* cur_pos;
    char* start_pos;
    size_t block_size;
    void* memory_block;
    size_t nbr_trailing_memory;
    size_t cur_trailing_memory;
    char** trailing_memory;
} zun_dynamic_function_memory_t;

/* A function's mark in an arena. */
typedef struct zun_local_dynamic_function_memory_t {
    zun_dynamic_function_memory_t* mem;
    char* start_pos;
    size_t cur_trailing_memory;
} zun_local_dynamic_function_memory_t;

/* Records owned by modules that only hand out pointers. */
typedef struct zun_log_t zun_log_t;
typedef struct zun_chattering_t zun_chattering_t;
typedef struct zun_block_residual_t zun_block_residual_t;
typedef struct zun_delay_t zun_delay_t;
typedef struct zun_spatialdist_t zun_spatialdist_t;
typedef struct zun_dynamic_state_set_t zun_dynamic_state_set_t;
typedef struct zun_get_set_module_t zun_get_set_module_t;

#endif
