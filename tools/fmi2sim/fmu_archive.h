/* fmu_archive: the temporary directory an FMU is unpacked into (removed with all its
 * contents when the owner goes out of scope) and unpacking of the zip with libzip. */
#ifndef FMI2SIM_FMU_ARCHIVE_H
#define FMI2SIM_FMU_ARCHIVE_H

#include <string>

/* A fresh directory below $TMPDIR (or /tmp). Copy deleted; the destructor removes the
 * directory tree and never throws. */
struct temp_dir {
    explicit temp_dir(const std::string& prefix);  // throws sim_error
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string path;
};

/* Unpacks the zip archive at fmu_path into dir. Throws sim_error for a missing or
 * unreadable file, a file that is not a zip archive, an entry that would land outside
 * dir (absolute path or ".."), and read or write failures. */
void unpack_fmu(const std::string& fmu_path, const std::string& dir);

/* The "file://" URI of an absolute path, with every byte outside the unreserved set and
 * '/' percent-encoded. */
std::string file_uri(const std::string& absolute_path);

#endif
