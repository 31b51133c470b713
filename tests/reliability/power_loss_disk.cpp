// The power-loss model: for each file touched under the root its durable
// bytes and its pending changes, for each directory touched its durable and
// live names and its pending name changes; and putting them back on disk.
#include "reliability/power_loss_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace power_loss {

namespace {
// One pending change to a file's bytes.
struct file_change {
    bool truncation;  // true: the file's size becomes offset
    int64_t offset;   // where data was written, or the new size
    std::string data; // the bytes written
};

// A file, whatever names it has: its bytes as of its last sync (as found on
// disk when the round first touched it, for a file that was there), and its
// changes since.
struct file_state {
    std::string durable;
    std::vector<file_change> pending;
};

// One pending change to a directory's names: name now names file (-1: no
// file), and, for a rename, from names nothing any more.
struct name_change {
    std::string name;
    int file;
    std::string from;
};

// A directory: the names the round has touched (known), which file each
// names on disk as of the directory's last sync (durable) and now (live),
// and the name changes since that sync.
struct directory_state {
    std::set<std::string> known;
    std::map<std::string, int> durable, live;
    std::vector<name_change> pending;
};

struct model {
    bool recording = false;
    std::string root;
    int cut_at = 0, counted = 0;
    bool power_gone = false;
    std::string cut_operation;
    std::vector<file_state> files;
    std::map<std::string, directory_state> directories;
    std::map<std::pair<dev_t, ino_t>, int> files_found; // files on disk before the round, by identity
};

model &the_model() {
    static model state;
    return state;
}

std::string normal(const std::string &path) { return fs::path(path).lexically_normal().string(); }

// The directory and the name of path.
std::pair<std::string, std::string> split(const std::string &path) {
    fs::path p = fs::path(normal(path));
    return {p.parent_path().string(), p.filename().string()};
}

// The bytes of the file at path, read whole.
std::string read_whole(const std::string &path) {
    std::string bytes;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    char buffer[65536];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(count));
    ::close(descriptor);
    return bytes;
}

// The directory of path, with the name of path known to it: the first time
// the round touches a name, what the disk has under it counts as durable.
directory_state &touch(const std::string &path, std::string &name) {
    model &m = the_model();
    auto [directory, base] = split(path);
    name = base;
    directory_state &dir = m.directories[directory];
    if (dir.known.insert(name).second) {
        struct stat status;
        if (::lstat(normal(path).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            auto identity = std::make_pair(status.st_dev, status.st_ino);
            auto found = m.files_found.find(identity);
            int file = 0;
            if (found != m.files_found.end()) {
                file = found->second;
            } else {
                file = int(m.files.size());
                m.files.push_back({read_whole(normal(path)), {}});
                m.files_found[identity] = file;
            }
            dir.durable[name] = dir.live[name] = file;
        }
    }
    return dir;
}

// Forgets which file on disk the model's file was found as, once no name
// has it any more: the system may give its identity to a new file.
void forget_identity(int file) {
    model &m = the_model();
    for (const auto &[path, dir] : m.directories)
        for (const auto &[name, other] : dir.live)
            if (other == file) return;
    for (auto at = m.files_found.begin(); at != m.files_found.end(); ++at)
        if (at->second == file) {
            m.files_found.erase(at);
            return;
        }
}

// Applies change to bytes, keeping only its first keep bytes of data.
void apply(std::string &bytes, const file_change &change, size_t keep) {
    if (change.truncation) {
        bytes.resize(size_t(change.offset));
        return;
    }
    size_t end = size_t(change.offset) + keep;
    if (bytes.size() < end) bytes.resize(end);
    bytes.replace(size_t(change.offset), keep, change.data, 0, keep);
}

// Applies change to the names of a directory.
void apply(std::map<std::string, int> &names, const name_change &change) {
    if (!change.from.empty()) names.erase(change.from);
    if (change.file < 0) names.erase(change.name);
    else names[change.name] = change.file;
}

// Writes bytes to a new file at path.
void put_file_back(const std::string &path, const std::string &bytes) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        ADD_FAILURE() << "cannot put back " << path;
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            ADD_FAILURE() << "cannot write " << path;
            break;
        }
        done += size_t(count);
    }
    ::close(descriptor);
}

size_t draw(std::mt19937 &random, size_t most) { return std::uniform_int_distribution<size_t>(0, most)(random); }

} // namespace

void begin(const std::string &root, int cut_at) {
    model &m = the_model();
    m = model{};
    m.recording = true;
    m.root = normal(root);
    m.cut_at = cut_at;
}

bool recording() { return the_model().recording; }

bool powered() { return !the_model().power_gone; }

bool change(const char *operation) {
    model &m = the_model();
    if (m.power_gone) return false;
    if (!m.recording) return true;
    if (++m.counted == m.cut_at) {
        m.power_gone = true;
        m.cut_operation = operation;
        return false;
    }
    return true;
}

bool modelled(const std::string &path) {
    const model &m = the_model();
    if (!m.recording) return false;
    std::string p = normal(path);
    return p.size() > m.root.size() + 1 && p.compare(0, m.root.size(), m.root) == 0 && p[m.root.size()] == '/';
}

bool exists(const std::string &path) {
    if (!modelled(path)) return ::access(path.c_str(), F_OK) == 0;
    std::string name;
    return touch(path, name).live.count(name) > 0;
}

int open_file(const std::string &path, bool created) {
    if (!modelled(path)) return -1;
    model &m = the_model();
    std::string name;
    directory_state &dir = touch(path, name);
    if (created) {
        int file = int(m.files.size());
        m.files.push_back({});
        dir.live[name] = file;
        dir.pending.push_back({name, file, ""});
        return file;
    }
    auto found = dir.live.find(name);
    if (found == dir.live.end()) {
        ADD_FAILURE() << path << " was opened but the model has no file of that name";
        return -1;
    }
    return found->second;
}

void wrote(int file, int64_t offset, const void *data, size_t size) {
    if (file < 0 || !recording()) return;
    the_model().files[size_t(file)].pending.push_back(
        {false, offset, std::string(static_cast<const char *>(data), size)});
}

void truncated(int file, int64_t size) {
    if (file < 0 || !recording()) return;
    the_model().files[size_t(file)].pending.push_back({true, size, {}});
}

void synced(int file) {
    if (file < 0 || !recording()) return;
    file_state &state = the_model().files[size_t(file)];
    for (const file_change &c : state.pending) apply(state.durable, c, c.data.size());
    state.pending.clear();
}

void removed(const std::string &path) {
    if (!modelled(path)) return;
    std::string name;
    directory_state &dir = touch(path, name);
    auto found = dir.live.find(name);
    if (found != dir.live.end()) {
        int file = found->second;
        dir.live.erase(found);
        forget_identity(file);
    }
    dir.pending.push_back({name, -1, ""});
}

void linked(const std::string &existing, const std::string &path) {
    if (!modelled(path) || !modelled(existing)) return;
    std::string existing_name, name;
    directory_state &from = touch(existing, existing_name);
    auto found = from.live.find(existing_name);
    if (found == from.live.end()) {
        ADD_FAILURE() << existing << " was linked but the model has no file of that name";
        return;
    }
    int file = found->second;
    directory_state &dir = touch(path, name);
    dir.live[name] = file;
    dir.pending.push_back({name, file, ""});
}

void renamed(const std::string &from, const std::string &to) {
    if (!modelled(from) || !modelled(to)) return;
    if (split(from).first != split(to).first) {
        ADD_FAILURE() << "a rename between directories is not modelled: " << from << " to " << to;
        return;
    }
    std::string from_name, to_name;
    touch(from, from_name);
    directory_state &dir = touch(to, to_name);
    auto found = dir.live.find(from_name);
    if (found == dir.live.end()) {
        ADD_FAILURE() << from << " was renamed but the model has no file of that name";
        return;
    }
    int file = found->second;
    dir.live.erase(from_name);
    auto replaced = dir.live.find(to_name);
    int replaced_file = replaced == dir.live.end() ? -1 : replaced->second;
    dir.live[to_name] = file;
    if (replaced_file >= 0 && replaced_file != file) forget_identity(replaced_file);
    dir.pending.push_back({to_name, file, from_name});
}

void directory_synced(const std::string &directory) {
    model &m = the_model();
    if (!m.recording) return;
    auto found = m.directories.find(normal(directory));
    if (found == m.directories.end()) return; // no name touched there: nothing pending
    found->second.durable = found->second.live;
    found->second.pending.clear();
}

cut_report lose_power(mode how, std::mt19937 &random) {
    model &m = the_model();
    cut_report report;
    report.operation = m.power_gone ? m.cut_operation : "after the last call";
    m.power_gone = true;

    // What each file holds after the restart.
    std::vector<std::string> bytes(m.files.size());
    for (size_t f = 0; f < m.files.size(); ++f) {
        const file_state &state = m.files[f];
        bytes[f] = state.durable;
        size_t keep = how == mode::keep_prefix ? draw(random, state.pending.size()) : 0;
        report.file_changes_pending += int(state.pending.size());
        report.file_changes_kept += int(keep);
        for (size_t c = 0; c < keep; ++c) {
            const file_change &change = state.pending[c];
            size_t length = change.data.size();
            if (c + 1 == keep && !change.truncation && length > 0) {
                length = 1 + draw(random, length - 1);
                if (length < change.data.size()) ++report.torn_writes;
            }
            apply(bytes[f], change, length);
        }
    }
    // Which names each directory has after the restart.
    std::map<std::string, std::map<std::string, int>> names;
    for (const auto &[path, dir] : m.directories) {
        std::map<std::string, int> &after = names[path];
        after = dir.durable;
        size_t keep = how == mode::keep_prefix ? draw(random, dir.pending.size()) : 0;
        report.directory_changes_pending += int(dir.pending.size());
        report.directory_changes_kept += int(keep);
        for (size_t c = 0; c < keep; ++c) apply(after, dir.pending[c]);
    }
    // Put them on disk: every name touched is removed, then written anew
    // (a file with several names gets them as links).
    for (const auto &[path, dir] : m.directories)
        for (const std::string &name : dir.known) {
            std::string file_path = path + "/" + name;
            if (::unlink(file_path.c_str()) != 0 && errno != ENOENT) ADD_FAILURE() << "cannot remove " << file_path;
        }
    std::map<int, std::string> written;
    for (const auto &[path, dir] : m.directories) {
        for (const auto &[name, file] : names[path]) {
            std::string file_path = path + "/" + name;
            auto earlier = written.find(file);
            if (earlier != written.end()) {
                if (::link(earlier->second.c_str(), file_path.c_str()) != 0) ADD_FAILURE() << "cannot link " << file_path;
            } else {
                put_file_back(file_path, bytes[size_t(file)]);
                written[file] = file_path;
            }
        }
    }
    m = model{}; // the power is back, and nothing is recorded
    return report;
}

} // namespace power_loss
