// File transfer commands: put/send/append, mput, get/recv, mget, delete,
// mdelete, ls/dir, with prompting for missing words and per-file questions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/localglob.h"
#include "ftp/namemap.h"
#include "ftp/nlst.h"
#include "ftp/proxy.h"
#include "ftp/safename.h"
#include "platform/sys.h"

namespace {
// Runs the file transfer commands: each handler makes sure it has its words, works out the local
// and remote names, and hands them to sendrequest, recvrequest or command. The multi-file commands
// share mflag: they set it before their loop, and a quit answer or an empty list entry clears it.
// Their remote names come one at a time from remglob, which keeps its place in rl between calls.
// Those loops therefore run until remglob returns null, because the call made with mflag cleared
// is what removes the temporary list. A code of -1 marks failure.
void usage(const char* fmt, const char* name) {
    std::printf(fmt, name);
    code = -1;
}

// With one name, the other defaults to it. The words are taken as split,
// so a quoted name with blanks stays one name.
bool same_name_twice(int& argc, char* argv[]) {
    // Both slots get the same pointer, not just equal text; put relies on that to see that the
    // remote name was defaulted. For example "get notes" becomes "get notes notes" with argc 3.
    if (argc != 2) return false;
    argv[2] = argv[1];
    argv[3] = nullptr;
    argc = 3;
    return true;
}

// Ask once for missing words; print the usage text when still short.
bool need_words(int& argc, char**& argv, int want, const char* prompt, const char* usagefmt) {
    if (argc < want) {
        if (another(prompt) < 0) return false;
        // another() extends the line and splits it again, so the old count and vector are stale.
        // Both are references so that the handler goes on with the new words.
        argc = margc;
        argv = margv;
    }
    if (argc < want) {
        usage(usagefmt, argv[0]);
        return false;
    }
    return true;
}

// Guards the mcase lowering: only a name without any lower-case letter is changed, so README
// becomes readme but ReadMe stays as it is.
bool has_lower(const char* s) {
    for (; *s != '\0'; ++s) {
        if (*s >= 'a' && *s <= 'z') return true;
    }
    return false;
}

void lower(char* s) {
    for (; *s != '\0'; ++s) {
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
    }
}

// A made-up local name through translation and mapping, in place. A result
// that leaves the current directory is refused like an unsafe server name.
bool mapped_name_safe(char* local, size_t size) {
    if (!ntflag && !mapflag) return true;
    const char* mapped = map_default_name(local);
    if (const char* why = unsafe_local_name(mapped)) {
        std::printf("%s: %s\n", printable_name(mapped).c_str(), why);
        code = -1;
        return false;
    }
    std::snprintf(local, size, "%s", mapped);
    return true;
}

// Answers to the per-file questions; longer answers are cut.
constexpr size_t ANSWER_SIZE = 512;

bool read_answer(char* buf) {
    int r = read_line(buf, ANSWER_SIZE);
    if (r == -3) buf[0] = 'x';  // cut: only its first letter counts
    return r != -1;
}

// Returns 1 to go ahead and 0 to skip this file. An answer starting with n skips; one starting
// with q also clears mflag, which ends the caller's loop; other answers, an empty one included,
// mean yes. With prompting off it is yes without a question.
int my_confirm(const char* cmd, const char* file) {
    if (!interactive) return 1;
    IntrScope quiet(IntrMode::Ignore);
    char answer[ANSWER_SIZE];
    std::printf("%s %s (yes|no|quit)? ", cmd, file);
    std::fflush(stdout);
    if (!read_answer(answer)) answer[0] = '\0';
    if (answer[0] == 'q' || answer[0] == 'Q') {
        mflag = 0;
        return 0;
    }
    return !(answer[0] == 'n' || answer[0] == 'N');
}

// After a file of an m-command: a key noted between transfers is mabort;
// a cleared mflag offers to go on.
void after_file(const char* what) {
    if (intr_take() != 0) {
        std::printf("\n");
        std::fflush(stdout);
        if (!(mflag && fromatty)) mflag = 0;
    }
    if (!mflag && fromatty) {
        // confirm() says yes without asking when prompting is off, so prompting is forced on for
        // this one question and then put back.
        int saved = interactive;
        interactive = 1;
        if (confirm("Continue with", what)) mflag = 1;
        interactive = saved;
    }
}

// Remote name list of an m-command.
struct RemoteList {
    FILE* f = nullptr;
    char temp[32] = {};
    int argpos = 0;
    void drop() {
        if (f != nullptr) std::fclose(f);
        f = nullptr;
        if (temp[0] != '\0') ntk::sys_ops.unlink(temp);
        temp[0] = '\0';
    }
};
RemoteList rl;

// A temporary list file in the current directory, created exclusively so
// an existing file (or a link planted there) is never written through.
bool make_temp(char* name, size_t size) {
    for (unsigned i = 0; i < 1000; ++i) {
        std::snprintf(name, size, "ftp%05u", (static_cast<unsigned>(getpid()) + i * 7919u) % 100000u);
        int fd = ntk::sys_ops.open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ntk::sys_ops.close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Hands out the next name of an m-command, or null at the end. With globbing on, the first call
// fetches the NLST output for each argument into one temporary file, and later calls read from it.
// The result then lies in a static buffer that the next call overwrites, so callers copy it before
// changing case. With doswitch set, the listing is fetched over the other proxy connection.
char* remglob(char* argv[], int doswitch) {
    static char buf[260];
    if (!mflag) {
        if (doglob) {
            rl.drop();
        } else {
            rl.argpos = 0;
        }
        return nullptr;
    }
    if (!doglob) {
        // Without globbing the arguments are the names themselves. The increment comes first to
        // step over the command word, and the index goes back to 0 at the end, ready for the next
        // command.
        char* a = argv[++rl.argpos];
        if (a == nullptr) rl.argpos = 0;
        return a;
    }
    if (rl.f == nullptr) {
        if (!make_temp(rl.temp, sizeof rl.temp)) {
            std::printf("can't find list of remote files \n");
            // The last name tried may belong to somebody else's file, so it is cleared before
            // drop() could delete it.
            rl.temp[0] = '\0';
            return nullptr;
        }
        int oldverbose = verbose, oldhash = hash, oldrunique = runique;
        // Keeps the listing transfers from mixing their messages and hash marks into the output of
        // the command.
        verbose = hash = 0;
        if (doswitch) pswitch(!proxy);
        oldrunique = runique;  // this side's
        runique = 0;  // the list is appended to, never renamed
        for (char** a = argv + 1; *a != nullptr; ++a) {
            // The first argument starts the file afresh and the others append, so "mget *.c *.h"
            // yields one list holding both results.
            recvrequest("NLST", rl.temp, *a, a == argv + 1 ? "w" : "a");
            if (code == -1) break;
        }
        runique = oldrunique;
        if (doswitch) pswitch(!proxy);
        verbose = oldverbose;
        hash = oldhash;
        // Tested only after the settings and the connection side are back, so a failed listing
        // leaves neither changed.
        if (code == -1) {
            rl.drop();
            return nullptr;
        }
        rl.f = std::fopen(rl.temp, "re");
        if (rl.f == nullptr) {
            std::printf("can't find list of remote files \n");
            rl.drop();
            return nullptr;
        }
    }
    if (nlst_next(rl.f, buf, sizeof buf) == 0) {
        rl.drop();
        return nullptr;
    }
    return buf;
}
}  // namespace

// The plain question, without the quit answer of my_confirm: only a first letter n means no, and
// with prompting off the answer is yes.
int confirm(const char* cmd, const char* file) {
    if (!interactive) return 1;
    char answer[ANSWER_SIZE];
    std::printf("%s %s? ", cmd, file);
    std::fflush(stdout);
    if (!read_answer(answer)) answer[0] = '\0';
    return !(answer[0] == 'n' || answer[0] == 'N');
}

// Replaces a local name by the first match of its pattern. The name stays as it was when globbing
// is off or nothing matches, and both count as success; 0 is returned only after an error message
// has been printed.
int globulize(char** name) {
    if (!doglob) return 1;
    static char expanded[2][4096];
    static int which = 0;
    const char* err = nullptr;
    char** list = local_glob(*name, &err);
    if (err != nullptr) {
        std::printf("%s: %s\n", *name, err);
        local_blkfree(list);
        return 0;
    }
    if (list != nullptr && list[0] != nullptr) {
        // Two buffers take turns, so the results of two successive matches can be used together; a
        // third overwrites the first.
        which ^= 1;
        std::snprintf(expanded[which], sizeof expanded[which], "%s", list[0]);
        *name = expanded[which];
    }
    local_blkfree(list);
    return 1;
}

void put(int argc, char* argv[]) {
    bool defaulted = same_name_twice(argc, argv);
    if (!need_words(argc, argv, 2, "(local-file) ", "usage:%s local-file remote-file\n")) return;
    if (!need_words(argc, argv, 3, "(remote-file) ", "usage:%s local-file remote-file\n")) return;
    char* old = argv[1];
    if (!globulize(&argv[1])) {
        code = -1;
        return;
    }
    // A defaulted remote name still points at the unexpanded word. After "put *.c" expands to
    // main.c, the remote name has to follow, or the server would be sent the pattern.
    if (argv[1] != old && argv[2] == old) argv[2] = argv[1];
    // put, send and append share this handler, and the first letter of the typed word tells them
    // apart. A new alias starting with a would therefore append.
    const char* cmd = argv[0][0] == 'a' ? "APPE" : (sunique ? "STOU" : "STOR");
    const char* remote = defaulted ? map_default_name(argv[2]) : argv[2];
    sendrequest(cmd, argv[1], remote);
}

void mput(int argc, char* argv[]) {
    if (!need_words(argc, argv, 2, "(local-files) ", "usage:%s local-files\n")) return;
    mname = argv[0];
    mflag = 1;
    IntrScope mabort(IntrMode::Handler);
    (void)intr_take();  // a key from before the command does not count
    const char* cmd = sunique ? "STOU" : "STOR";
    if (proxy) {
        // Through proxy the names are the secondary server's files.
        char* cp;
        while ((cp = remglob(argv, 0)) != nullptr) {
            if (*cp == '\0') {
                mflag = 0;
                continue;
            }
            if (mflag && my_confirm(argv[0], cp)) {
                char target[260];
                std::snprintf(target, sizeof target, "%s", cp);
                if (mcase && !has_lower(target)) lower(target);
                sendrequest(cmd, cp, map_default_name(target));
                after_file("mput");
            }
        }
        mflag = 0;
        return;
    }
    for (int i = 1; i < argc && mflag; ++i) {
        if (!doglob) {
            if (mflag && my_confirm(argv[0], argv[i])) {
                sendrequest(cmd, argv[i], map_default_name(argv[i]));
                after_file("mput");
            }
            continue;
        }
        char pattern[4096];
        struct stat st {};
        if (ntk::sys_ops.stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            std::snprintf(pattern, sizeof pattern, "%s/*", argv[i]);
        } else {
            std::snprintf(pattern, sizeof pattern, "%s", argv[i]);
        }
        const char* err = nullptr;
        char** list = local_glob(pattern, &err);
        if (err != nullptr) {
            std::printf("%s\n", err);
            local_blkfree(list);
            continue;
        }
        for (char** p = list; p != nullptr && *p != nullptr && mflag; ++p) {
            if (ntk::sys_ops.stat(*p, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // Only the remote name is lower-cased; the local file keeps its name.
            char remote[4096];
            std::snprintf(remote, sizeof remote, "%s", *p);
            lower(remote);
            if (mflag && my_confirm(argv[0], *p)) {
                sendrequest(cmd, *p, map_default_name(remote));
                after_file("mput");
            }
        }
        local_blkfree(list);
    }
    mflag = 0;
}

void get(int argc, char* argv[]) {
    bool defaulted = same_name_twice(argc, argv);
    if (!need_words(argc, argv, 2, "(remote-file) ", "usage: %s remote-file [ local-file ]\n")) return;
    if (!need_words(argc, argv, 3, "(local-file) ", "usage: %s remote-file [ local-file ]\n")) return;
    if (!globulize(&argv[2])) {
        code = -1;
        return;
    }
    static char local[260];
    // Works on a copy because a defaulted argv[2] can be the very word in argv[1], and lowering it
    // in place would change the name asked of the server.
    std::snprintf(local, sizeof local, "%s", argv[2]);
    // Case change and name mapping apply only to a made-up local name; one the user typed is taken
    // as given.
    if (defaulted) {
        if (mcase && !has_lower(argv[1])) lower(local);
        if (!mapped_name_safe(local, sizeof local)) return;
    }
    recvrequest("RETR", local, argv[1], "w");
}

void mget(int argc, char* argv[]) {
    if (!need_words(argc, argv, 2, "(remote-files) ", "usage:%s remote-files\n")) return;
    mname = argv[0];
    mflag = 1;
    IntrScope mabort(IntrMode::Handler);
    (void)intr_take();  // a key from before the command does not count
    char* cp;
    while ((cp = remglob(argv, proxy)) != nullptr) {
        if (*cp == '\0') {
            mflag = 0;
            continue;
        }
        // Goes round again instead of leaving, so that remglob sees the cleared mflag and drops
        // its list.
        if (!mflag) continue;
        // The name comes from the server's listing and would become a local path, so it is checked
        // before the user is asked about it.
        if (const char* why = unsafe_local_name(cp)) {
            std::printf("%s: %s\n", printable_name(cp).c_str(), why);
            continue;
        }
        if (!my_confirm(argv[0], cp)) continue;
        char local[260];
        std::snprintf(local, sizeof local, "%s", cp);
        if (mcase && !has_lower(local)) lower(local);
        if (!mapped_name_safe(local, sizeof local)) continue;
        recvrequest("RETR", local, cp, "w");
        bool failed = code == -1;
        after_file("mget");
        // With prompting off, a failed file would otherwise be passed over without a stop, so the
        // question is forced here. Plain 0 restores the setting because this branch is entered
        // only when it was 0.
        if (failed && !interactive && mflag) {
            interactive = 1;
            if (!confirm("Continue with", "mget")) mflag = 0;
            interactive = 0;
        }
    }
    mflag = 0;
}

void delete_(int argc, char* argv[]) {
    if (!need_words(argc, argv, 2, "(remote-file) ", "usage:%s remote-file\n")) return;
    // Only the first name is used; further words are ignored.
    command("DELE %s", argv[1]);
}

void mdelete(int argc, char* argv[]) {
    if (!need_words(argc, argv, 2, "(remote-files) ", "usage:%s remote-files\n")) return;
    mname = argv[0];
    mflag = 1;
    IntrScope mabort(IntrMode::Handler);
    (void)intr_take();  // a key from before the command does not count
    char* cp;
    // Zero means that the list is fetched on the current connection, the same one the DELE
    // commands go to.
    while ((cp = remglob(argv, 0)) != nullptr) {
        if (*cp == '\0') {
            mflag = 0;
            continue;
        }
        if (mflag && my_confirm(argv[0], cp)) {
            command("DELE %s", cp);
            after_file("mdelete");
        }
    }
    mflag = 0;
}

void ls(int argc, char* argv[]) {
    // Serves both ls and dir: a word starting with l asks for names only, any other for the long
    // listing.
    const char* cmd = argv[0][0] == 'l' ? "NLST" : "LIST";
    char* remote = argc > 1 ? argv[1] : nullptr;
    char dash[] = "-";
    char* local = argc > 2 ? argv[2] : dash;
    if (argc > 3) {
        usage("usage: %s remote-directory local-file\n", argv[0]);
        return;
    }
    // The default "-" is no file name, so it skips the pattern expansion.
    if (std::strcmp(local, "-") != 0 && !globulize(&local)) {
        code = -1;
        return;
    }
    recvrequest(cmd, local, remote, "w");
}
