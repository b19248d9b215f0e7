// Fuzz target: ftp's command line. The input is split on NUL into the
// arguments after the program name; the switches, then the operands (host,
// port, user@host, ftp:// and ftps:// URLs) are parsed as main does. The
// settings stay in range, the words given are not changed, every string is
// terminated inside its field, open gets words of the line or of the URL,
// and a URL's file name is one a local file may take.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/ftp_var.h"
#include "ftp/options.h"
#include "ftp/pasv.h"
#include "ftp/safename.h"
#include "ftp/tls.h"
#include "ftp/xlate.h"
#include "fuzz/nul_args.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

bool inside(const char* p, const void* base, size_t size) {
    const char* b = static_cast<const char*>(base);
    return p >= b && p < b + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments as the kernel hands them over: NUL-terminated words.
    std::vector<std::string> words = nul_args("ftp", data, size);
    const std::vector<std::string> given = words;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    options = debug = trace = verbose = 0;
    doglob = interactive = autologin = 1;
    keep_ascii = 0;
    passivemode = PASSIVE_AUTO;
    tls_mode = TlsMode::Try;
    tls_implicit = 0;
    login_user[0] = '\0';
    login_pass = nullptr;

    char table[XTBL_NAME_SIZE] = "default";
    int first = -1;
    const FtpStartOutcome o = ftp_parse_switches(argc, argv.data(), table, sizeof table, &first);
    check(terminated(o.message, sizeof o.message));
    check(terminated(table, sizeof table));
    check(o.status >= -1 && o.status <= 1);
    check(o.status >= 0 || o.help == FtpStream::None);
    check(debug >= 0 && debug < argc * static_cast<int>(LINE_SIZE) && trace >= 0 && verbose >= 0);
    check(passivemode == PASSIVE_AUTO || passivemode == PASSIVE_OFF);
    if (o.status < 0) {
        check(first >= 1 && first <= argc);
        static FtpFirstOpen target;
        target = FtpFirstOpen{};
        const FtpStartOutcome t = ftp_parse_target(argc - first, argv.data() + first, &target);
        check(terminated(t.message, sizeof t.message));
        check(terminated(login_user, sizeof login_user));
        if (t.status < 0 && first < argc) {
            check(target.argc >= 2 && target.argc < static_cast<int>(MAXARGS));
            check(target.argv[target.argc] == nullptr);
            check(std::strcmp(target.argv[0], "open") == 0);
            for (int i = 1; i < target.argc; ++i) {
                const char* w = target.argv[i];
                bool ours = inside(w, &target.url, sizeof target.url) ||
                            inside(w, target.implicit_port, sizeof target.implicit_port);
                for (int k = first; k < argc && !ours; ++k) ours = inside(w, argv[k], words[k].size() + 1);
                check(ours);
            }
            if (target.is_url) {
                const FtpUrl& u = target.url;
                for (const auto& f : {std::string_view(u.user, sizeof u.user), std::string_view(u.pass, sizeof u.pass),
                                      std::string_view(u.host, sizeof u.host), std::string_view(u.port, sizeof u.port),
                                      std::string_view(u.path, sizeof u.path)})
                    check(f.find('\0') != std::string_view::npos);
                if (const char* file = url_file_name(u)) check(unsafe_local_name(file) == nullptr);
                check(tls_implicit == (u.tls ? 1 : 0));
            } else {
                check(tls_implicit == 0);
            }
        } else {
            check(target.argc == 0 || t.status < 0);
        }
    }
    for (size_t i = 0; i < given.size(); ++i) check(std::strcmp(argv[i], given[i].c_str()) == 0);
    return 0;
}
