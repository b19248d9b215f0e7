// Start-up: options, settings, the first connection, then the command loop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/lineedit.h"
#include "ftp/net.h"
#include "ftp/pasv.h"
#include "ftp/safename.h"
#include "ftp/tls.h"
#include "ftp/url.h"
#include "ftp/xlate.h"
#include "ftp/dbcs/dbcs.h"
#include "ntkit_version.h"


void ftp_help(FILE* out) {
    std::fprintf(out, "\nUsage: ftp [-?] [-d] [-g] [-n] [-i] [-v] [-c table] [host [port]]\n\nWhere: ");
    std::fprintf(out, "-?     Displays this information.\n");
    std::fprintf(out, "       -d     Enables debugging.\n");
    std::fprintf(out, "       -g     Disables file name globbing.\n");
    std::fprintf(out, "       -n     Specifies that FTP not use the NETRC file.\n");
    std::fprintf(out, "       -i     Disables interactive prompting.\n");
    std::fprintf(out, "       -v     Toggles Verbose mode on.\n");
    std::fprintf(out, "       -c     Specifies data translation table.\n");
    std::fprintf(out, "       -A     Keeps ascii type on Unix servers.\n");
    std::fprintf(out, "       -P     Uses active mode (PORT) only.\n");
    std::fprintf(out, "       -T     Requires TLS (AUTH TLS); no login without it.\n");
    std::fprintf(out, "       -t     Toggles packet tracing on.\n");
    std::fprintf(out, "       -h     Displays this information (also --help); --version the version.\n");
    std::fprintf(out, "       host   Specifies the foreign host: a name or address, user@host, or\n");
    std::fprintf(out, "              an ftp://[user[:password]@]host[:port]/path URL.\n");
    std::fprintf(out, "       port   Specifies the destination port.\n");
}

namespace {
// What an ftp:// URL names after the login: a directory (empty path or one
// ending in "/") becomes the remote working directory and the prompt
// follows; a file is fetched into the current directory and ftp ends,
// with status 0 only when the transfer completed.
void url_target(FtpUrl& url) {
    if (!connected) std::exit(1);
    char* path = url.path;
    size_t len = std::strlen(path);
    char cd_word[] = "cd", get_word[] = "get";
    if (len == 0 || path[len - 1] == '/') {
        if (len > 1) path[len - 1] = '\0';
        if (len > 0) {
            char* args[] = {cd_word, path, nullptr};
            cd(2, args);
        }
        return;
    }
    char* base = std::strrchr(path, '/');
    if (base != nullptr) {
        *base++ = '\0';
        char* args[] = {cd_word, path[0] != '\0' ? path : const_cast<char*>("/"), nullptr};
        cd(2, args);
        if (code < 200 || code >= 300) {
            disconnect(0, nullptr);
            std::exit(1);
        }
    } else {
        base = path;
    }
    char* args[] = {get_word, base, base, nullptr};
    get(3, args);
    int rc = code >= 200 && code < 300 ? 0 : 1;
    disconnect(0, nullptr);
    std::exit(rc);
}
}  // namespace

int main(int argc, char* argv[]) {
    ftp_port = net_service_port("ftp", "tcp");
    if (ftp_port == 0) {
        std::fprintf(stderr, "ftp: ftp/tcp: unknown service\n");
        std::exit(1);
    }
    doglob = interactive = autologin = 1;
    char table_module[XTBL_NAME_SIZE];
    xtbl_name(table_module, sizeof table_module);
    --argc;
    ++argv;
    // The long forms every Linux program answers; they need no connection
    // and no terminal.
    if (argc > 0 && std::strcmp(argv[0], "--help") == 0) {
        ftp_help(stdout);
        std::exit(0);
    }
    if (argc > 0 && std::strcmp(argv[0], "--version") == 0) {
        std::printf("ftp (ntkit) %s\n", NTKIT_VERSION);
        std::exit(0);
    }
    while (argc > 0 && **argv == '-') {
        for (char* cp = *argv + 1; *cp != '\0'; ++cp) {
            switch (*cp) {
            case '?':
                ftp_help(stdout);
                std::exit(1);
            case 'h':
                ftp_help(stdout);
                std::exit(0);
            case 'c':
                if (argc > 1) {
                    --argc;
                    ++argv;
                    if (std::strlen(*argv) < sizeof table_module) {
                        std::strcpy(table_module, *argv);
                    } else {
                        // Cut short it would name another module.
                        std::fprintf(stderr, "ftp: -c: table name longer than %zu characters ignored\n",
                                     sizeof table_module - 1);
                    }
                }
                break;
            case 'A': keep_ascii = 1; break;
            case 'P': passivemode = PASSIVE_OFF; break;
            case 'T': tls_mode = TlsMode::Required; break;
            case 'd':
                options |= 1;
                ++debug;
                break;
            case 'g': doglob = 0; break;
            case 'i': interactive = 0; break;
            case 'n': autologin = 0; break;
            case 't': ++trace; break;
            case 'v': ++verbose; break;
            default:
                std::fprintf(stderr, "ftp: %c: unknown option\n", *cp);
                ftp_help(stderr);
                std::exit(1);
            }
        }
        --argc;
        ++argv;
    }
    intr_start();
    (void)net_startup();
    fromatty = isatty(0);
    edit_start();
    std::strcpy(typename_, "ascii");
    type = 1;
    std::strcpy(formname, "non-print");
    form = 1;
    std::strcpy(modename, "stream");
    mode = 1;
    std::strcpy(structname, "file");
    stru = 1;
    std::strcpy(bytename, "8");
    bytesize = 8;
    if (fromatty) ++verbose;
    cpend = proxy = bell = 0;
    crflag = sendport = 1;
    load_xtbls(table_module);
    texttype = 10;
    texttype = StartCodeConversion();
    if (texttype == 11 || texttype == 12) {
        std::strcpy(typename_, "euc");
        type = 1;
    } else if (texttype == 15 || texttype == 16) {
        std::strcpy(typename_, "jis");
        type = 1;
    }
    if (argc > 0) {
        intr_set(IntrMode::Handler);
        static FtpUrl url;
        bool is_url = is_ftp_url(argv[0]);
        if (is_url) {
            if (const char* why = parse_ftp_url(argv[0], &url)) {
                // Not the URL itself: it may hold a password.
                std::fprintf(stderr, "ftp: bad URL: %s\n", why);
                std::exit(1);
            }
            // The file lands under the URL's own name: the names a server
            // may not give mget ("-", "..", absolute, controls) are refused
            // here too, before any connection.
            if (const char* file = url_file_name(url)) {
                if (const char* why = unsafe_local_name(file)) {
                    std::printf("%s: %s\n", printable_name(file).c_str(), why);
                    std::exit(1);
                }
            }
            argv[0] = url.host;
            // ftps:// is implicit TLS, on port 990 unless the URL names one.
            static char implicit_port[] = "990";
            tls_implicit = url.tls ? 1 : 0;
            if (url.port[0] != '\0' || url.tls) {
                argv[1] = url.port[0] != '\0' ? url.port : implicit_port;
                argc = 2;
            } else {
                argc = 1;
            }
            std::snprintf(login_user, sizeof login_user, "%s", url.has_user ? url.user : "anonymous");
            // Anonymous FTP (RFC 1635) asks for an address as the password.
            login_pass = url.has_pass ? url.pass : (url.has_user ? nullptr : "anonymous@");
        } else if (char* at = std::strrchr(argv[0], '@')) {
            *at = '\0';
            std::snprintf(login_user, sizeof login_user, "%s", argv[0]);
            argv[0] = at + 1;
        }
        char open_word[] = "open";
        char* args[MAXARGS];
        int n = 0;
        args[n++] = open_word;
        for (int i = 0; i < argc && n < static_cast<int>(MAXARGS) - 1; ++i) args[n++] = argv[i];
        args[n] = nullptr;
        setpeer(n, args);
        tls_implicit = 0;  // later opens follow the tls setting
        // Ctrl-C during the first connection's replies closed it as after a
        // lost peer: a URL's job is over, a plain host leaves the prompt.
        const bool interrupted = intr_take() != 0;
        if (is_url) {
            if (interrupted) std::exit(1);
            url_target(url);
        }
        // Later opens ask for their user again.
        login_user[0] = '\0';
        login_pass = nullptr;
    }
    int top = 1;
    for (;;) {
        intr_set(IntrMode::Handler);
        if (intr_take() != 0) top = 0;
        cmdscanner(top);
        top = 1;
    }
}
