// Every fuzz target, as a libFuzzer binary and as a corpus replayer, runs in
// a private temporary directory: scratch files, and files a fuzzed command
// names, land there and nowhere else, and the directory goes when the run
// ends normally. The command line's paths are made absolute first, and
// libFuzzer's artifacts (crash-*, timeout-*) go to the directory the run
// was started from unless -artifact_prefix says otherwise.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_private_dir;
std::vector<std::string> g_args;
std::vector<char*> g_argv;

void remove_private_dir() {
    if (g_private_dir.empty()) return;
    if (::chdir("/") != 0) return;
    std::error_code ec;
    fs::remove_all(g_private_dir, ec);
}

std::string absolute(const fs::path& start, std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    return (start / path).lexically_normal().string();
}

// libFuzzer's flags that name a file or directory.
constexpr std::string_view kPathFlags[] = {
    "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=", "-features_dir=",
    "-data_flow_trace=", "-mutation_graph_file=", "-stop_file=", "-load_coverage_summary=",
    "-dump_coverage_summary=", "-merge_inner=", "-seed_inputs=",
};

std::string rewrite(const fs::path& start, const std::string& arg) {
    if (arg.empty() || arg.front() != '-') return absolute(start, arg);
    for (std::string_view flag : kPathFlags) {
        if (arg.compare(0, flag.size(), flag) != 0) continue;
        const std::string value = arg.substr(flag.size());
        if (flag == "-seed_inputs=") {
            if (!value.empty() && value.front() == '@') return std::string(flag) + "@" + absolute(start, value.substr(1));
            std::string out(flag);
            size_t from = 0;
            while (from <= value.size()) {
                size_t comma = value.find(',', from);
                if (comma == std::string::npos) comma = value.size();
                if (from > 0) out += ',';
                out += absolute(start, std::string_view(value).substr(from, comma - from));
                from = comma + 1;
            }
            return out;
        }
        // A prefix ending in '/' names a directory: keep the slash.
        std::string abs = absolute(start, value);
        if (!value.empty() && value.back() == '/' && abs.back() != '/') abs += '/';
        return std::string(flag) + abs;
    }
    return arg;
}

}  // namespace

// libFuzzer calls this before it reads its flags; the replayer calls it
// first thing. Either may hand the rewritten argument vector on.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    if (ec) return 0;
    bool has_artifact_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        // argv[0] too, when it is a path: -jobs and -fork start it again.
        if (i == 0) g_args.push_back(arg.find('/') != std::string::npos ? absolute(start, arg) : arg);
        else g_args.push_back(rewrite(start, arg));
        if (arg.rfind("-artifact_prefix=", 0) == 0 || arg.rfind("-exact_artifact_path=", 0) == 0)
            has_artifact_prefix = true;
    }
    if (!has_artifact_prefix) g_args.push_back("-artifact_prefix=" + start.string() + "/");
    for (std::string& a : g_args) g_argv.push_back(a.data());
    g_argv.push_back(nullptr);
    *argc = static_cast<int>(g_args.size());
    *argv = g_argv.data();

    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ntkit-fuzz.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr || ::chdir(tmpl.c_str()) != 0) {
        std::perror("fuzz: private directory");
        std::abort();
    }
    g_private_dir = tmpl;
    ::setenv("TMPDIR", tmpl.c_str(), 1);
    std::atexit(remove_private_dir);
    return 0;
}
