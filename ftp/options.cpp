// The command line's switches and operands, as values for main to act on.
#include "ftp/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ftp/pasv.h"
#include "ftp/safename.h"
#include "ftp/tls.h"
#include "ntkit_version.h"

namespace {

// Appends to the outcome's message, cut at its size.
void say(FtpStartOutcome& o, FtpStream to, const char* format, ...) __attribute__((format(printf, 3, 4)));
void say(FtpStartOutcome& o, FtpStream to, const char* format, ...) {
    const size_t used = std::strlen(o.message);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(o.message + used, sizeof o.message - used, format, ap);
    va_end(ap);
    o.messageTo = to;
}

FtpStartOutcome ending(int status, FtpStream help) {
    FtpStartOutcome o;
    o.status = status;
    o.help = help;
    return o;
}

}  // namespace

FtpStartOutcome ftp_parse_switches(int argc, char** argv, char* table, size_t size, int* first) {
    FtpStartOutcome o;
    int i = 1;
    *first = i;
    // The long forms every Linux program answers; they need no connection
    // and no terminal.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) return ending(0, FtpStream::Out);
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        o = ending(0, FtpStream::None);
        say(o, FtpStream::Out, "ftp (ntkit) %s\n", NTKIT_VERSION);
        return o;
    }
    for (; i < argc && argv[i][0] == '-'; ++i) {
        for (const char* cp = argv[i] + 1; *cp != '\0'; ++cp) {
            switch (*cp) {
            case '?': o.status = 1; o.help = FtpStream::Out; return o;
            case 'h': o.status = 0; o.help = FtpStream::Out; return o;
            case 'c':
                // The next argument, whatever it looks like; none: ignored.
                if (i + 1 < argc) {
                    const char* name = argv[++i];
                    if (std::strlen(name) < size) {
                        std::memcpy(table, name, std::strlen(name) + 1);
                    } else {
                        // Cut short it would name another module.
                        say(o, FtpStream::Err, "ftp: -c: table name longer than %zu characters ignored\n", size - 1);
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
                say(o, FtpStream::Err, "ftp: %c: unknown option\n", *cp);
                o.status = 1;
                o.help = FtpStream::Err;
                return o;
            }
        }
    }
    *first = i;
    return o;
}

FtpStartOutcome ftp_parse_target(int argc, char** argv, FtpFirstOpen* open) {
    FtpStartOutcome o;
    open->argc = 0;
    open->argv[0] = nullptr;
    open->is_url = false;
    if (argc <= 0) return o;
    char* words[2] = {argv[0], argc > 1 ? argv[1] : nullptr};
    int nwords = argc;
    if (is_ftp_url(argv[0])) {
        FtpUrl& url = open->url;
        url = FtpUrl{};
        if (const char* why = parse_ftp_url(argv[0], &url)) {
            // Not the URL itself: it may hold a password.
            say(o, FtpStream::Err, "ftp: bad URL: %s\n", why);
            o.status = 1;
            return o;
        }
        // The file lands under the URL's own name: the names a server may
        // not give mget ("-", "..", absolute, controls) are refused here
        // too, before any connection.
        if (const char* file = url_file_name(url)) {
            if (const char* why = unsafe_local_name(file)) {
                say(o, FtpStream::Out, "%s: %s\n", printable_name(file).c_str(), why);
                o.status = 1;
                return o;
            }
        }
        open->is_url = true;
        words[0] = url.host;
        // ftps:// is implicit TLS, on port 990 unless the URL names one;
        // words after the URL are not used.
        tls_implicit = url.tls ? 1 : 0;
        if (url.port[0] != '\0' || url.tls) {
            words[1] = url.port[0] != '\0' ? url.port : open->implicit_port;
            nwords = 2;
        } else {
            nwords = 1;
        }
        std::snprintf(login_user, sizeof login_user, "%s", url.has_user ? url.user : "anonymous");
        // Anonymous FTP (RFC 1635) asks for an address as the password.
        login_pass = url.has_pass ? url.pass : (url.has_user ? nullptr : "anonymous@");
    } else if (char* at = std::strrchr(argv[0], '@')) {
        std::snprintf(login_user, sizeof login_user, "%.*s", static_cast<int>(at - argv[0]), argv[0]);
        words[0] = at + 1;
    }
    int n = 0;
    open->argv[n++] = open->open_word;
    for (int i = 0; i < nwords && n < static_cast<int>(MAXARGS) - 1; ++i) open->argv[n++] = i < 2 ? words[i] : argv[i];
    open->argv[n] = nullptr;
    open->argc = n;
    return o;
}
