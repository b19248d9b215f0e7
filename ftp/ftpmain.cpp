// Start-up: options, settings, the first connection, then the command loop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/lineedit.h"
#include "ftp/net.h"
#include "ftp/options.h"
#include "ftp/tls.h"
#include "ftp/url.h"
#include "ftp/xlate.h"
#include "ftp/dbcs/dbcs.h"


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

// Prints what a parse of the command line asks for, and ends the program
// when it says so.
void finish_start(const FtpStartOutcome& o) {
    auto stream = [](FtpStream to) { return to == FtpStream::Out ? stdout : stderr; };
    if (o.messageTo != FtpStream::None) std::fputs(o.message, stream(o.messageTo));
    if (o.help != FtpStream::None) ftp_help(stream(o.help));
    if (o.status >= 0) std::exit(o.status);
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
    int first = 1;
    finish_start(ftp_parse_switches(argc, argv, table_module, sizeof table_module, &first));
    intr_start();
    (void)net_startup();
    fromatty = isatty(0);
    edit_start();
    set_start_transfer_params();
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
    static FtpFirstOpen target;
    finish_start(ftp_parse_target(argc - first, argv + first, &target));
    if (target.argc > 0) {
        intr_set(IntrMode::Handler);
        setpeer(target.argc, target.argv);
        tls_implicit = 0;  // later opens follow the tls setting
        // Ctrl-C during the first connection's replies closed it as after a
        // lost peer: a URL's job is over, a plain host leaves the prompt.
        const bool interrupted = intr_take() != 0;
        if (target.is_url) {
            if (interrupted) std::exit(1);
            url_target(target.url);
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
