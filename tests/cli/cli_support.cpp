// Running the kestrava command in a child process with its output in files.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli_test {

namespace fs = std::filesystem;

scratch_directory::scratch_directory() {
    std::string pattern = (fs::temp_directory_path() / "kestrava-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_directory::~scratch_directory() {
    std::error_code error;
    fs::remove_all(path_, error);
}

namespace {
std::string read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

run_result run_kestrava(const std::vector<std::string> &arguments,
                        const std::vector<std::pair<std::string, std::string>> &settings) {
    scratch_directory outputs;
    const std::string out_path = outputs.file("out"), err_path = outputs.file("err");
    std::vector<char *> argv;
    std::string program = KESTRAVA_COMMAND;
    argv.push_back(program.data());
    std::vector<std::string> copies(arguments);
    for (std::string &argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        // In the child: only async-signal-safe work would be strictly
        // correct, but the test process has no other threads running here.
        for (const char *name : {"OSTRIN_DATA_DIR", "OSTRIN_MESSAGE_LOG", "OSTRIN_PROGRAM_NAME", "OSTRIN_SYNC",
                                 "KESTRAVA_LIBRARY"})
            unsetenv(name);
        setenv("TZ", "UTC", 1);
        for (const auto &setting : settings) {
            if (setting.second.empty()) unsetenv(setting.first.c_str());
            else setenv(setting.first.c_str(), setting.second.c_str(), 1);
        }
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    run_result result;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_whole(out_path);
    result.err = read_whole(err_path);
    return result;
}

run_result run_in(const std::string &dir, const std::vector<std::string> &arguments) {
    std::vector<std::string> all = {"--data", dir};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run_kestrava(all);
}

kestrava_cli::json parse_json(const run_result &result) {
    kestrava_cli::json doc;
    EXPECT_TRUE(kestrava_cli::json::parse(result.out, doc)) << describe(result);
    return doc;
}

std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(dir, error))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = read_whole(entry.path().string());
    return files;
}

std::string describe(const run_result &result) {
    return "exit status " + std::to_string(result.status) + "\n--- stdout:\n" + result.out + "--- stderr:\n" +
           result.err;
}

} // namespace cli_test
