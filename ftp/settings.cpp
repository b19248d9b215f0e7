// Settings and session commands: type and its short forms, the switches,
// status, single remote commands, user/account, lcd, !, close and quit.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ftp/ftp_var.h"
#include "ftp/tls.h"
#include "ftp/pasv.h"
#include "ftp/progress.h"
#include "ftp/intr.h"
#include "ftp/macro.h"
#include "ftp/namemap.h"
#include "ftp/net.h"
#include "ftp/proxy.h"
#include "ftp/dbcs/dbcs.h"

// Carries out the commands that show or change the client's settings, and the short ones that send
// a single request to the server. They work on shared globals and mostly leave their outcome in
// code, with -1 for failure. The type commands all lead to settype, which asks the server first
// and records the new type only when it agrees. A command that prompts for a lacking word must
// take argc and argv afresh from margc and margv. quit closes both connections, using pswitch to
// bring in the proxy one.
extern char** environ;

namespace {
struct TypeRow {
    const char* t_name;
    const char* t_mode;  // letter sent with TYPE
    int t_type;
    // Second word of the TYPE command; null or empty sends the letter alone.
    const char* t_arg;
};
// The null row ends the loops over the table. euc and jis go out as plain A, so the server cannot
// tell them from ascii.
const TypeRow types[] = {
    {"ascii", "A", 1, nullptr},  {"binary", "I", 3, nullptr}, {"image", "I", 3, nullptr},
    {"ebcdic", "E", 2, nullptr}, {"tenex", "L", 4, bytename}, {"euc", "A", 1, nullptr},
    {"jis", "A", 1, nullptr},    {nullptr, nullptr, 0, nullptr},
};

// fmt must hold exactly one %s, for the command's name.
void usage(const char* fmt, const char* name) {
    std::printf(fmt, name);
    code = -1;
}

// Any nonzero value counts as on and becomes 0. code takes the new value, so switching off does
// not look like the failure value -1.
void toggle(int& v, const char* fmt) {
    v = v == 0 ? 1 : 0;
    std::printf(fmt, onoff(v));
    code = v;
}


// Only the first two characters of param count. A word other than euc is taken for jis, which
// settype has made sure of before calling.
bool conversion_param_ok(const char* word, const char* param) {
    if (strcasecmp(word, "euc") == 0) {
        return strncasecmp(param, "jp", 2) == 0 || strncasecmp(param, "tw", 2) == 0 ||
               strncasecmp(param, "kr", 2) == 0;
    }
    return std::strncmp(param, "78", 2) == 0 || std::strncmp(param, "83", 2) == 0;
}

// Stops at the first word that does not fit, but keeps the part snprintf has already written: with
// size 6, "abc" and "def" give "abc d". The result is always terminated, and size must be at least
// 1.
void join_words(char* out, size_t size, int from, int argc, char* argv[]) {
    size_t n = 0;
    out[0] = '\0';
    for (int i = from; i < argc; ++i) {
        int w = std::snprintf(out + n, size - n, "%s%s", i > from ? " " : "", argv[i]);
        if (w < 0 || static_cast<size_t>(w) >= size - n) break;
        n += static_cast<size_t>(w);
    }
}

// Ask for one more word when it is missing.
bool need(int& argc, char**& argv, int want, const char* prompt) {
    // argc and argv are references, so the caller goes on with the longer word list. The last test
    // catches an answer that still brought too few words.
    if (argc < want) {
        if (another(prompt) < 0) return false;
        argc = margc;
        argv = margv;
    }
    return argc >= want;
}
}  // namespace

const char* onoff(int v) { return v ? "on" : "off"; }

void settype(int argc, char* argv[]) {
    if (argc < 2) {
        std::printf("Using %s mode to transfer files.\n", typename_);
        code = 0;
        return;
    }
    if (argc > 3 || (argc == 3 && strcasecmp(argv[1], "euc") != 0 && strcasecmp(argv[1], "jis") != 0)) {
        std::printf("usage: %s [", argv[0]);
        for (const TypeRow* p = types; p->t_name != nullptr; ++p) {
            std::printf("%s%s", p == types ? " " : " | ", p->t_name);
        }
        std::printf(" ]\n");
        code = -1;
        return;
    }
    // A region or edition the converters do not know leaves the type as it
    // is; the set-up below still reports it.
    bool bad_param = argc == 3 && !conversion_param_ok(argv[1], argv[2]);
    // The conversion is set up before the server is asked, and a failure here leaves type as it
    // was. With htable at 0 the step is skipped, which settype_quietly relies on.
    if (htable != 0 && SetupCodeConversion(argc, argv) != 0) return;
    if (bad_param) {
        code = -1;
        return;
    }
    const TypeRow* p = types;
    while (p->t_name != nullptr && std::strcmp(argv[1], p->t_name) != 0) ++p;
    if (p->t_name == nullptr) {
        std::printf("%s: unknown mode\n", argv[1]);
        code = -1;
        return;
    }
    int cls;
    // With bytename at "8", tenex sends "TYPE L 8", while binary sends just "TYPE I".
    if (p->t_arg != nullptr && *p->t_arg != '\0') {
        cls = command("TYPE %s %s", p->t_mode, p->t_arg);
    } else {
        cls = command("TYPE %s", p->t_mode);
    }
    // The name and the number change together, and only when the server has accepted. After a
    // refusal both still describe the type in force.
    if (cls == 2) {
        std::snprintf(typename_, sizeof typename_, "%s", p->t_name);
        type = p->t_type;
    }
}

// Type 1 has three names, and texttype decides between them. Type 3 always comes back as "binary",
// so a mode chosen as "image" changes its shown name when it is restored through here.
const char* type_word(int t) {
    switch (t) {
    case 1: return texttype == 10 ? "ascii" : (texttype == 15 || texttype == 16) ? "jis" : "euc";
    case 2: return "ebcdic";
    case 3: return "binary";
    case 4: return "tenex";
    default: return nullptr;
    }
}

// Changes only the client's record and sends no TYPE, so the caller must know that the server uses
// this type already.
void set_local_type(int t) {
    const char* name = type_word(t);
    if (name == nullptr) return;
    type = t;
    std::snprintf(typename_, sizeof typename_, "%s", name);
}

// These are the defaults that RFC 959 gives a new control connection, so nothing has to be sent.
// Each name and its number belong together and must be changed as a pair.
void set_start_transfer_params() {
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
}

void settype_quietly(int t) {
    const char* name = type_word(t);
    if (name == nullptr) return;
    char word[] = "type";
    char arg[16];
    std::snprintf(arg, sizeof arg, "%s", name);
    char* args[] = {word, arg, nullptr};
    // With htable at 0 settype sends the TYPE command but leaves the conversion set-up alone. The
    // old value comes back whatever the server replied.
    int oldhtable = htable;
    htable = 0;
    settype(2, args);
    htable = oldhtable;
}

// The null ends the word list for call. The words are local arrays because argv elements are not
// const.
void setascii(int, char**) {
    char t[] = "type", n[] = "ascii";
    call(settype, t, n, nullptr);
}
void setbinary(int, char**) {
    char t[] = "type", n[] = "binary";
    call(settype, t, n, nullptr);
}
void setimage(int, char**) {
    char t[] = "type", n[] = "image";
    call(settype, t, n, nullptr);
}
void settenex(int, char**) {
    char t[] = "type", n[] = "tenex";
    call(settype, t, n, nullptr);
}

void seteuc(int argc, char* argv[]) {
    if (argc > 2) {
        std::printf("Usage:  euc [jp, kr or tw].\n");
        return;
    }
    char t[] = "type", n[] = "euc";
    // Without a region the first null already ends the list, and the one after it is not used.
    call(settype, t, n, argc > 1 ? argv[1] : nullptr, nullptr);
}

void setjis(int argc, char* argv[]) {
    if (argc > 2) {
        std::printf("Usage:  jis.\n");
        return;
    }
    char t[] = "type", n[] = "jis";
    call(settype, t, n, argc > 1 ? argv[1] : nullptr, nullptr);
}

// This command and the two below change nothing. They name the current value and set code to -1,
// whatever word was given.
void setmode(int, char**) {
    std::printf("Only %s mode is supported.\n", modename);
    code = -1;
}
void setform(int, char**) {
    std::printf("Only %s format is supported.\n", formname);
    code = -1;
}
void setstruct(int, char**) {
    std::printf("Only %s structure is supported.\n", structname);
    code = -1;
}

void setbell(int, char**) { toggle(bell, "Bell mode %s.\n"); }
void settrace(int, char**) { toggle(trace, "Packet tracing %s.\n"); }
void sethash(int, char**) { toggle(hash, "Hash mark printing %s.\n"); }
void setverbose(int, char**) { toggle(verbose, "Verbose mode %s.\n"); }
void setport(int, char**) { toggle(sendport, "Use of PORT cmds %s.\n"); }
void setprompt(int, char**) { toggle(interactive, "Interactive mode %s.\n"); }
void setglob(int, char**) { toggle(doglob, "Globbing %s.\n"); }
void setcr(int, char**) { toggle(crflag, "Carriage Return stripping %s.\n"); }
void setsunique(int, char**) { toggle(sunique, "Store unique %s.\n"); }
void setrunique(int, char**) { toggle(runique, "Receive unique %s.\n"); }

void setdebug(int argc, char* argv[]) {
    if (argc > 1) {
        // atoi gives 0 for text that is not a number, so such a word turns debugging off.
        int v = std::atoi(argv[1]);
        if (v < 0) {
            std::printf("%s: bad debugging value.\n", argv[1]);
            code = -1;
            return;
        }
        debug = v;
    } else {
        // Without a number any level goes to 0, so a level of 3 is not remembered for the next
        // switch.
        debug = debug == 0 ? 1 : 0;
    }
    // The lowest bit of options follows debug; the other bits stay untouched.
    if (debug) {
        options |= 1;
    } else {
        options &= ~1;
    }
    std::printf("Debugging %s (debug=%d).\n", onoff(debug), debug);
    code = debug > 0;
}

void status(int, char**) {
    if (connected) {
        std::printf("Connected to %s.\n", hostname);
    } else {
        std::printf("Not connected.\n");
    }
    if (!proxy) {
        // pswitch(1) makes connected and hostname those of the proxy connection. It must be undone
        // before the settings below are printed, or they would be the other side's.
        pswitch(1);
        if (connected) {
            std::printf("Connected for proxy commands to %s.\n", hostname);
        } else {
            std::printf("No proxy connection.\n");
        }
        pswitch(0);
    }
    if (texttype == 10) {
        std::printf("Mode: %s; Type: %s; Form: %s; Structure: %s\n", modename, typename_, formname,
                    structname);
    } else {
        // Under conversion the type name alone is not enough, so the kind of JIS or EUC is shown
        // after it.
        const char* kind = (texttype == 15 || texttype == 16) ? jistype : euctype;
        std::printf("Mode: %s; Type: %s %s; Form: %s; Structure: %s\n", modename, typename_, kind,
                    formname, structname);
    }
    std::printf("Verbose: %s; Bell: %s; Prompting: %s; Globbing: %s\n", onoff(verbose), onoff(bell),
                onoff(interactive), onoff(doglob));
    std::printf("Store unique: %s; Receive unique: %s\n", onoff(sunique), onoff(runique));
    std::printf("Case: %s; CR stripping: %s\n", onoff(mcase), onoff(crflag));
    if (ntflag) {
        std::printf("Ntrans: (in) %s (out) %s\n", ntin, ntout);
    } else {
        std::printf("Ntrans: off\n");
    }
    if (mapflag) {
        std::printf("Nmap: (in) %s (out) %s\n", mapin, mapout);
    } else {
        std::printf("Nmap: off\n");
    }
    std::printf("Hash mark printing: %s; Use of PORT cmds: %s\n", onoff(hash), onoff(sendport));
    std::printf("Passive mode: %s; EPSV/EPRT on IPv4: %s; PASV address: %s\n", passive_mode_name(),
                onoff(epsv4), pasvtrust ? "as replied" : "the server's");
    std::printf("Reply time limit: %d seconds; Progress meter: %s\n", reply_timeout, onoff(progress));
    tls_status();
    if (macnum > 0) {
        std::printf("Macros:\n");
        for (int i = 0; i < macnum; ++i) std::printf("\t%s\n", macros[i].mac_name);
    }
    code = 0;
}

void cd(int argc, char* argv[]) {
    if (!need(argc, argv, 2, "(remote-directory) ")) {
        usage("usage:%s remote-directory\n", argv[0]);
        return;
    }
    command("CWD %s", argv[1]);
}

void cdup(int, char**) { command("CDUP"); }
void pwd(int, char**) { command("PWD"); }

void makedir(int argc, char* argv[]) {
    if (!need(argc, argv, 2, "(directory-name) ")) {
        usage("usage: %s directory-name\n", argv[0]);
        return;
    }
    // The last word is used, so with several names the earlier ones are ignored. removedir does
    // the same.
    command("MKD %s", argv[argc - 1]);
}

void removedir(int argc, char* argv[]) {
    if (!need(argc, argv, 2, "(directory-name) ")) {
        usage("usage: %s directory-name\n", argv[0]);
        return;
    }
    command("RMD %s", argv[argc - 1]);
}

void renamefile(int argc, char* argv[]) {
    if (argc < 2 && another("(from-name) ") == 0) {
        argc = margc;
        argv = margv;
    }
    // Asked only when exactly one name is present: if the first answer brought both, this question
    // is skipped.
    if (argc == 2 && another("(to-name) ") == 0) {
        argc = margc;
        argv = margv;
    }
    if (argc < 3) {
        usage("%s from-name to-name\n", argv[0]);
        return;
    }
    // Class 3 means that the server holds the old name and waits for the new one. After any other
    // reply RNTO would have nothing to refer to.
    if (command("RNFR %s", argv[1]) == 3) command("RNTO %s", argv[2]);
}

void quote(int argc, char* argv[]) {
    if (!need(argc, argv, 2, "(command line to send) ")) {
        usage("usage: %s line-to-send\n", argv[0]);
        return;
    }
    char buf[512];
    join_words(buf, sizeof buf, 1, argc, argv);
    // A command typed by the user may start with preliminary replies. Reading on until the final
    // one keeps it from being taken for the answer to the next command.
    if (command_line(buf) == 1) {
        while (getreply(0) == 1) {
        }
    }
}

void site(int argc, char* argv[]) {
    if (argc < 2) {
        usage("usage: %s information-to-send\n", argv[0]);
        return;
    }
    char buf[512];
    join_words(buf, sizeof buf, 1, argc, argv);
    // Large enough for any buf: 5 characters of "SITE ", at most 511 of text and the terminator
    // make 517.
    char line2[520];
    std::snprintf(line2, sizeof line2, "SITE %s", buf);
    command_line(line2);
}

void rmthelp(int argc, char* argv[]) {
    int oldverbose = verbose;
    // The help text is the server's reply itself, so replies must be shown here even when verbose
    // is off.
    verbose = 1;
    if (argc > 1) {
        command("HELP %s", argv[1]);
    } else {
        command("HELP");
    }
    verbose = oldverbose;
}

void user(int argc, char* argv[]) {
    if (!need(argc, argv, 2, "(username) ") || argc > 4) {
        usage("usage: %s username [password] [account]\n", argv[0]);
        return;
    }
    // The login goes on only while the server asks for more with class 3: USER, then PASS, then
    // ACCT. A 2 at any step completes it, and anything else fails.
    int n = command("USER %s", argv[1]);
    if (n == 3) {
        const char* pass = argc > 2 ? argv[2] : mygetpass("Password: ");
        n = command("PASS %s", pass);
    }
    // Notes that ACCT was already sent as part of the login, so an account given on the command
    // line does not go out twice.
    bool aflag = false;
    if (n == 3) {
        char acct[80];
        if (argc > 3) {
            std::snprintf(acct, sizeof acct, "%s", argv[3]);
        } else {
            std::printf("Account: ");
            std::fflush(stdout);
            if (read_line(acct, sizeof acct) != 0) acct[0] = '\0';
        }
        n = command("ACCT %s", acct);
        aflag = true;
    }
    if (n != 2) {
        std::printf("Login failed.\n");
        return;
    }
    // The server did not ask for an account, but the user gave one. Its reply is not checked, so a
    // refusal does not undo the login.
    if (!aflag && argc == 4) command("ACCT %s", argv[3]);
    after_login();
}

void account(int argc, char* argv[]) {
    char acct[50];
    const char* ap;
    if (argc > 1) {
        size_t n = 0;
        // The words are run together without blanks and cut at 49 characters: "ab cd" is sent as
        // "abcd".
        for (int i = 1; i < argc; ++i) {
            for (const char* p = argv[i]; *p != '\0' && n < sizeof acct - 1; ++p) acct[n++] = *p;
        }
        acct[n] = '\0';
        ap = acct;
    } else {
        ap = mygetpass("Account:");
    }
    command("ACCT %s", ap);
}

namespace {
int no_drives(int) { return -1; }

// fmt must hold one %s for the path. A path that does not fit in buf makes getcwd fail and is
// reported as no directory.
void print_cwd(const char* fmt) {
    char buf[260];
    if (getcwd(buf, sizeof buf) == nullptr) {
        std::printf("No local directory defined \n");
        code = -1;
        return;
    }
    std::printf(fmt, buf);
    std::printf("\n");
    code = 0;
}
}  // namespace

// Replaceable hook that gets 1 for A up to 26 for Z and returns 0 on success. The default refuses
// every drive.
int (*drive_select)(int drive) = no_drives;

void lcd(int argc, char* argv[]) {
    if (argc < 2) {
        print_cwd("Local directory now %s ");
        return;
    }
    if (argc > 2) {
        usage("usage:%s local-directory\n", argv[0]);
        return;
    }
    char* dir = argv[1];
    if (std::strlen(dir) >= 2 && dir[1] == ':') {
        char c = dir[0];
        // Both 'c' and 'C' give 3. A character that is no letter falls outside 1 to 26, as '1'
        // does with -15, and is refused before the hook is called.
        int drive = (c >= 'a' && c <= 'z') ? c - 'a' + 1 : c - 'A' + 1;
        if (drive < 1 || drive > 26 || drive_select(drive) != 0) {
            std::printf("can not select specified drive\n");
            code = -1;
            return;
        }
        // A bare "c:" only selects the drive, so there is no directory to change to.
        if (dir[2] == '\0') {
            print_cwd("Local directory now %s");
            return;
        }
    }
    if (!globulize(&dir)) {
        code = -1;
        return;
    }
    if (chdir(dir) != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", dir, std::strerror(errno));
        code = -1;
        return;
    }
    print_cwd("Local directory now %s ");
}

void shell(int argc, char*[]) {
    // The first of COMSPEC and SHELL that is set and not empty wins.
    const char* sh = std::getenv("COMSPEC");
    if (sh == nullptr || *sh == '\0') sh = std::getenv("SHELL");
    if (sh == nullptr || *sh == '\0') sh = "/bin/sh";
    if (debug) {
        std::printf("%s\n", sh);
    }
    // What stdio still holds must appear before the shell's own output.
    std::fflush(stdout);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, dfl;
    sigemptyset(&none);
    sigemptyset(&dfl);
    sigaddset(&dfl, SIGINT);
    sigaddset(&dfl, SIGQUIT);
    sigaddset(&dfl, SIGUSR1);
    // Blocked and ignored signals pass through exec, so without this the shell could inherit ours
    // and not react to Ctrl-C. Both flags below are needed for the two sets to take effect.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &dfl);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* name = const_cast<char*>(sh);
    char dash_c[] = "-c";
    char* args[4] = {name, nullptr, nullptr, nullptr};
    // altarg goes to -c as one word, so the shell does its own splitting and expansion. Without
    // arguments the shell starts with no command.
    if (argc > 1 && altarg != nullptr) {
        args[1] = dash_c;
        args[2] = altarg;
    }
    // Set before the shell starts, so that there is no moment when a key meant for it acts on us;
    // it lasts until this function returns.
    IntrScope quiet(IntrMode::Ignore);
    pid_t pid;
    if (posix_spawn(&pid, sh, nullptr, &attr, args, environ) != 0) {
        std::printf("%s: can not start the command processor\n", sh);
    } else {
        int st;
        // A signal can interrupt the wait while the shell is still running, so only that error is
        // retried.
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    // The terminal sent Ctrl-C to the shell and to us at once: ours must not
    // act once the prompt's handling is back.
    intr_settle();
    posix_spawnattr_destroy(&attr);
    std::printf("\n");
}

void disconnect(int, char**) {
    if (!connected) return;
    command("QUIT");
    net_close(contconn);
    contconn = -1;
    connected = 0;
    net_close(data);
    data = -1;
    // Closing the proxy connection keeps the macros; they go only with the primary one.
    if (!proxy) macnum = 0;
}

void quit(int, char**) {
    if (connected) disconnect(0, nullptr);
    // After the current connection, the proxy one is brought in and closed as well if it is open.
    pswitch(1);
    if (connected) disconnect(0, nullptr);
    std::fflush(stdout);
    // The exit status follows the last outcome left in code, which the QUIT commands above may
    // have changed.
    std::exit(code == -1 ? 1 : 0);
}
