/* zun_resource: resource files for generated model functions. Turns a resource
 * file name into a full path below the instance's resource directory, finds that
 * directory next to the unit's own library when the importer gave none, and the
 * small file tests the lookup needs. (String arrays: zun_create_strings in zun.h.) */
#ifndef ZUN_RESOURCE_H
#define ZUN_RESOURCE_H

#include "zun.h"

/* The classic platform path limit; the result buffer of zun_load_resource must hold
 * this many characters. */
enum { ZUN_RESOURCE_PATH_MAX = 260 };

/* 1 if the file can be opened for reading, else 0 (also for null). */
int zun_file_exists(const char* path);

/* 1 if the path names an existing directory, else 0 (also for null). */
int zun_dir_exists(const char* path);

/* Cuts path in place at its last separator, up to three times, and returns 1 as soon
 * as the cut-off component equals dir (path then ends at dir's parent), else 0. */
int zun_find_parent_dir(char* path, const char* dir);

/* The resources directory of the unit whose library holds this runtime
 * (<unit>/binaries/<platform>/<lib> -> <unit>/resources), in memory from allocate
 * (count, size), or null when the library is not inside a unit with resources. */
char* zun_locate_resources(void* (*allocate)(size_t count, size_t size));

/* Writes the full path of the resource file `file` (normally beginning with a
 * separator) into res, which holds ZUN_RESOURCE_PATH_MAX characters. Problems are
 * logged as errors and never stop the evaluation: res then holds the bare file name
 * (no usable location) or the path that does not exist; res is empty when no path
 * fits the buffer. A file name that climbs out of the directory ("..") is refused. */
void zun_load_resource(zun_t* zun, char* res, const char* file);

/* A function pointer as an untyped pointer, for generated tables. */
void* zun_func_to_voidp(void (*function)(void));

#endif
