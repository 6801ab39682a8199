/* fmu_archive: temporary directory and FMU unpacking with libzip. */
#include "fmu_archive.h"

#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "sim_error.h"

namespace fs = std::filesystem;

temp_dir::temp_dir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw sim_error("cannot create a temporary directory in " + base + ": " +
                        std::strerror(errno));
    }
    path = fs::absolute(buffer.data()).string();
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
}

namespace {

struct zip_closer {
    // The archive is only read, so it is discarded rather than closed with zip_close, which would
    // write back changes.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct zip_file_closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

/* An entry name is safe when it is relative and has no ".." component. */
bool entry_name_is_safe(const std::string& name) {
    // A backslash is refused anywhere in the name, so '/' is the only separator the loop below has
    // to handle.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos) end = name.size();
        // Whole components are compared: a/../b is refused, while a/..b passes.
        if (name.compare(begin, end - begin, "..") == 0 && end - begin == 2) return false;
        begin = end + 1;
    }
    return true;
}

}  // namespace

void unpack_fmu(const std::string& fmu_path, const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(fmu_path, ec)) throw sim_error("cannot open " + fmu_path + ": no such file");
    if (fs::is_directory(fmu_path, ec)) {
        throw sim_error("cannot open " + fmu_path + ": it is a directory, not an FMU file");
    }
    int error = 0;
    // Declared outside the loop, so each entry's handle is closed before the archive it came from.
    std::unique_ptr<zip_t, zip_closer> archive(zip_open(fmu_path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        // These two codes mean that the content is not a usable zip; other failures are reported
        // with libzip's own text.
        if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS) {
            throw sim_error(fmu_path + " is not an FMU: not a zip archive");
        }
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        // Copied into a string because zip_error_fini releases the text.
        std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw sim_error("cannot open " + fmu_path + ": " + text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw_name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (raw_name == nullptr) continue;
        const std::string name = raw_name;
        if (!entry_name_is_safe(name)) {
            throw sim_error(fmu_path + " is not a valid FMU: the entry '" + name +
                            "' would be unpacked outside its directory");
        }
        const fs::path target = fs::path(dir) / name;
        // A trailing slash marks a directory entry. back() is defined here because empty names
        // were refused above.
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            if (ec) throw sim_error("cannot create " + target.string() + ": " + ec.message());
            continue;
        }
        // An archive need not list a directory before the files in it, so the parents are created
        // for every file; existing ones are no error.
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            throw sim_error("cannot create " + target.parent_path().string() + ": " + ec.message());
        }
        std::unique_ptr<zip_file_t, zip_file_closer> in(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
        if (!in) {
            throw sim_error("cannot read '" + name + "' from " + fmu_path + ": " +
                            zip_strerror(archive.get()));
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) throw sim_error("cannot write " + target.string());
        for (;;) {
            // Returns the number of bytes read, 0 at the end of the entry and a negative value on
            // failure.
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                throw sim_error("cannot read '" + name + "' from " + fmu_path + ": " +
                                zip_file_strerror(in.get()));
            }
            if (n == 0) break;
            out.write(buffer.data(), static_cast<std::streamsize>(n));
        }
        // Closing flushes what is still buffered. A failed write inside the loop leaves the stream
        // in a failed state, so the one test after this covers all writes.
        out.close();
        if (!out) throw sim_error("cannot write " + target.string());
    }
}

std::string file_uri(const std::string& absolute_path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, so that a byte above 127 gives table indexes from 0 to 15 below. A space (0x20)
    // becomes %20, and the byte 0xC3 becomes %C3.
    for (unsigned char c : absolute_path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}
