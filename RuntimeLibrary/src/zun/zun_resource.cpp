/* zun_resource: resource paths for generated model functions and the file tests
 * they rest on. The directory test of an instance's location runs once; every
 * later lookup only checks the file. */
#include "zun_resource.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zun_log.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

/* Copies s into res when it fits the buffer, else leaves res empty: a cut-off path
 * could name another file. */
void copy_bounded(char* res, const char* s) {
    const size_t n = std::strlen(s);
    if (n >= ZUN_RESOURCE_PATH_MAX) {
        res[0] = '\0';
        return;
    }
    std::memcpy(res, s, n + 1);
}

/* True when a component of the file name is "..": the name would leave the
 * resource directory (file names may come from string parameters). */
bool climbs_out(const char* file) {
    const char* c = file;
    while (*c != '\0') {
        while (is_separator(*c)) ++c;
        const char* end = c;
        while (*end != '\0' && !is_separator(*end)) ++end;
        if (end - c == 2 && c[0] == '.' && c[1] == '.') return true;
        c = end;
    }
    return false;
}

}  // namespace

int zun_file_exists(const char* path) {
    if (path == nullptr) return 0;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    std::fclose(f);
    return 1;
}

int zun_dir_exists(const char* path) {
    if (path == nullptr) return 0;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int zun_find_parent_dir(char* path, const char* dir) {
    for (int component = 0; component < 3; ++component) {
        size_t sep = std::strlen(path);
        while (sep > 1 && !is_separator(path[sep - 1])) --sep;
        /* A separator at the very first character is the root, not a parent. */
        if (sep <= 1) return 0;
        --sep;
        const bool equal = std::strcmp(path + sep + 1, dir) == 0;
        path[sep] = '\0';
        if (equal) return 1;
    }
    return 0;
}

char* zun_locate_resources(void* (*allocate)(size_t count, size_t size)) {
    if (allocate == nullptr) return nullptr;
    /* The loader knows which file holds this function: the unit's own library. */
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&zun_locate_resources), &info) == 0 ||
        info.dli_fname == nullptr) {
        return nullptr;
    }
    char absolute[PATH_MAX];
    if (realpath(info.dli_fname, absolute) == nullptr) return nullptr;
    const char resources[] = "/resources";
    char path[ZUN_RESOURCE_PATH_MAX + sizeof resources];
    const size_t n = std::strlen(absolute);
    if (n > ZUN_RESOURCE_PATH_MAX) return nullptr;
    std::memcpy(path, absolute, n + 1);
    if (zun_find_parent_dir(path, "binaries") == 0) return nullptr;
    std::strcat(path, resources);
    if (zun_dir_exists(path) == 0) return nullptr;
    const size_t length = std::strlen(path);
    char* copy = static_cast<char*>(allocate(length + 1, 1));
    if (copy != nullptr) std::memcpy(copy, path, length + 1);
    return copy;
}

void zun_load_resource(zun_t* zun, char* res, const char* file) {
    if (file == nullptr) file = "";
    if (climbs_out(file)) {
        zun_log_node(zun->log, logError, "Error",
                     "Resource file name leaves the resource directory <File:%s>", file);
        res[0] = '\0';
        return;
    }
    const char* location = zun->resource_location;
    if (location == nullptr) {
        zun_log_node(zun->log, logError, "Error", "Resource location unavailable.");
        copy_bounded(res, file);
        return;
    }
    if (zun->resource_location_verified == 0 && zun_dir_exists(location) == 0) {
        zun_log_node(zun->log, logError, "Error", "Resource location does not exist <Path:%s>",
                     location);
        copy_bounded(res, file);
        return;
    }
    zun->resource_location_verified = 1;
    const size_t n_location = std::strlen(location);
    const size_t n_file = std::strlen(file);
    if (n_location + n_file >= ZUN_RESOURCE_PATH_MAX) {
        zun_log_node(zun->log, logError, "Error", "File path too long: <Path:%s, File:%s>",
                     location, file);
        res[0] = '\0';
        return;
    }
    std::memcpy(res, location, n_location);
    std::memcpy(res + n_location, file, n_file + 1);
    if (zun_file_exists(res) == 0) {
        zun_log_node(zun->log, logError, "Error", "Could not locate resource <File:%s>", res);
    }
}

void* zun_func_to_voidp(void (*function)(void)) { return reinterpret_cast<void*>(function); }
