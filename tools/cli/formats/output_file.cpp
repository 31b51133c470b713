// Writing whole files.
#include "formats/output_file.h"

#include "system/files.h"
#include "values/errors.h"

#include <fstream>

namespace kestrava_cli {

void check_output_file(const std::string &path, const std::string &mark, const std::string &kind) {
    path_kind found = path_kind::missing;
    std::string error;
    if (!look_at_path(path, found, error)) throw usage_error("cannot look at " + path + ": " + error);
    if (found == path_kind::missing) return;
    if (found != path_kind::file) throw usage_error(path + " exists and is not a file; it was left alone");
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.find(mark) == std::string::npos)
        throw usage_error(path + " exists and is not " + kind + " that kestrava wrote; it was left alone: name another "
                                 "file or move it away");
}

void write_whole_file(const std::string &path, const std::string &contents) {
    std::string error;
    if (!replace_file(path, contents, error)) throw command_failure(error);
}

} // namespace kestrava_cli
