// The command table, word lookup and the built-in help.
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/pasv.h"
#include "ftp/progress.h"
#include "ftp/resume.h"
#include "ftp/tls.h"

// Maps each word a user can type to its help text, flags and handler function, and resolves
// abbreviations of those words. getcmd walks the rows up to the null-named last row, so that row
// must stay last. It returns a row, a null pointer, or the AMBIGUOUS marker. help uses the same
// rows twice: with no arguments it lays out the names in columns, otherwise it looks each argument
// up through getcmd. Row order sets the order of the listing, and a new name can make an
// abbreviation that used to work ambiguous.
const cmd cmdtab[] = {
    {"!", "escape to the shell", 0, 0, 0, shell},
    {"$", "execute macro", 1, 0, 0, domacro},
    {"account", "send account command to remote server", 0, 1, 1, account},
    {"append", "append to a file", 1, 1, 1, put},
    {"ascii", "set ascii transfer type", 0, 1, 1, setascii},
    {"bell", "beep when command completed", 0, 0, 0, setbell},
    {"binary", "set binary transfer type", 0, 1, 1, setbinary},
    {"bye", "terminate ftp session and exit", 0, 0, 0, quit},
    {"cd", "change remote working directory", 0, 1, 1, cd},
    {"cdup", "change remote working directory to parent directory", 0, 1, 1, cdup},
    {"close", "terminate ftp session", 0, 1, 1, disconnect},
    {"cr", "toggle carriage return stripping on ascii gets", 0, 0, 0, setcr},
    {"delete", "delete remote file", 0, 1, 1, delete_},
    {"debug", "toggle debugging mode", 0, 0, 0, setdebug},
    {"dir", "list contents of remote directory", 1, 1, 1, ls},
    {"disconnect", "terminate ftp session", 0, 1, 1, disconnect},
    {"epsv", "toggle use of EPSV/EPRT before PASV/PORT", 0, 0, 0, setepsv},
    {"epsv4", "toggle use of EPSV/EPRT on IPv4 connections", 0, 0, 0, setepsv4},
    {"euc", "set code conversion to euc", 0, 1, 1, seteuc},
    {"form", "set file transfer format", 0, 1, 1, setform},
    {"get", "receive one file", 1, 1, 1, get},
    {"glob", "toggle metacharacter expansion of file names", 0, 0, 0, setglob},
    {"hash", "toggle printing '#' for each buffer transferred", 0, 0, 0, sethash},
    {"help", "print local help information", 0, 0, 1, help},
    {"jis", "set code conversion to jis", 0, 1, 1, setjis},
    {"image", "set image transfer type", 0, 1, 1, setimage},
    {"lcd", "change local working directory", 0, 0, 0, lcd},
    {"ls", "nlist contents of remote directory", 1, 1, 1, ls},
    {"macdef", "define a macro", 0, 0, 0, macdef},
    {"mdelete", "delete multiple files", 1, 1, 1, mdelete},
    {"mget", "get multiple files", 1, 1, 1, mget},
    {"mkdir", "make directory on the remote machine", 0, 1, 1, makedir},
    {"mode", "set file transfer mode", 0, 1, 1, setmode},
    {"modtime", "show the modification time of a remote file", 0, 1, 1, modtime},
    {"mput", "send multiple files", 1, 1, 1, mput},
    {"newer", "receive a file only if the remote copy is newer", 1, 1, 1, newer},
    {"nmap", "set templates for default file name mapping", 0, 0, 1, setnmap},
    {"ntrans", "set translation table for default file name mapping", 0, 0, 1, setntrans},
    {"open", "connect to remote ftp", 0, 0, 1, setpeer},
    {"passive", "set passive transfer mode (on, off, auto)", 0, 0, 0, setpassive},
    {"pasvaddr", "toggle use of the address in PASV replies", 0, 0, 0, setpasvaddr},
    {"progress", "toggle the transfer progress meter", 0, 0, 0, setprogress},
    {"prompt", "toggle interactive prompting on multiple commands", 0, 0, 0, setprompt},
    {"proxy", "issue command on alternate connection", 0, 0, 1, doproxy},
    {"sendport", "toggle use of PORT command for each data connection", 0, 0, 0, setport},
    {"put", "send one file", 1, 1, 1, put},
    {"pwd", "print working directory on remote machine", 0, 1, 1, pwd},
    {"quit", "terminate ftp session and exit", 0, 0, 0, quit},
    {"quote", "send arbitrary ftp command", 1, 1, 1, quote},
    {"recv", "receive one file", 1, 1, 1, get},
    {"reget", "receive one file, continuing a partial local copy", 1, 1, 1, reget},
    {"remotehelp", "get help from remote server", 0, 1, 1, rmthelp},
    {"rename", "rename file", 0, 1, 1, renamefile},
    {"reput", "send one file, continuing a partial remote copy", 1, 1, 1, reput},
    {"reset", "clear queued command replies", 0, 1, 1, reset},
    {"restart", "set the byte offset the next get or put starts at", 0, 1, 1, restart},
    {"rmdir", "remove directory on the remote machine", 0, 1, 1, removedir},
    {"runique", "toggle store unique for local files", 0, 0, 1, setrunique},
    {"send", "send one file", 1, 1, 1, put},
    {"site", "send site dependent information", 0, 0, 1, site},
    {"size", "show the size of a remote file", 1, 1, 1, sizecmd},
    {"status", "show current status", 0, 0, 1, status},
    {"struct", "set file transfer structure", 0, 1, 1, setstruct},
    {"sunique", "toggle store unique on remote machine", 0, 0, 1, setsunique},
    {"tenex", "set tenex file transfer type", 0, 1, 1, settenex},
    {"timeout", "set the time limit for server replies", 0, 0, 0, settimeout},
    {"tls", "set TLS for later connections (off, try, required)", 0, 0, 0, settls},
    {"tlsca", "trust a CA file besides the system's store", 0, 0, 0, settlsca},
    {"tlspin", "trust one server certificate by its SHA-256 fingerprint", 0, 0, 0, settlspin},
    {"tlsverify", "verify server certificates (on, or off in so many words)", 0, 0, 0, settlsverify},
    {"trace", "toggle packet tracing", 0, 0, 0, settrace},
    {"type", "set file transfer type", 0, 1, 1, settype},
    {"user", "send new user information", 0, 1, 1, user},
    {"verbose", "toggle verbose mode", 0, 0, 0, setverbose},
    {"?", "print local help information", 0, 0, 1, help},
    {nullptr, nullptr, 0, 0, 0, nullptr},
};
// The null-named end row is left out of the count: 76 rows give 75 commands. The listing's layout
// depends on this.
const int NCMDS = static_cast<int>(sizeof cmdtab / sizeof cmdtab[0]) - 1;

namespace {
// Only the address of this object matters. It lies outside cmdtab, so it can't be confused with a
// real row.
const cmd ambiguous_marker{};
}
// Not null, so a caller that tests only for a null pointer would take it for a command. Compare
// with AMBIGUOUS before using any member.
const cmd* const AMBIGUOUS = &ambiguous_marker;

// Matching is case-sensitive. An empty name is a prefix of every row and so comes back as
// AMBIGUOUS.
const cmd* getcmd(const char* name) {
    const cmd* found = nullptr;
    int nmatches = 0;
    size_t len = std::strlen(name);
    for (const cmd* c = cmdtab; c->c_name != nullptr; ++c) {
        // An exact name wins over any longer names that start with it, even ones already counted.
        // "send" first meets "sendport" as a prefix match, then returns here at its own row.
        if (std::strcmp(c->c_name, name) == 0) return c;
        if (std::strncmp(c->c_name, name, len) == 0) {
            ++nmatches;
            found = c;
        }
    }
    // "deb" fits only "debug" and returns that row; "de" fits "delete" and "debug" and is
    // ambiguous.
    if (nmatches > 1) return AMBIGUOUS;
    return nmatches == 1 ? found : nullptr;
}

void help(int argc, char* argv[]) {
    if (argc == 1) {
        std::printf("Commands may be abbreviated.  Commands are:\n\n");
        int width = 0;
        for (const cmd* c = cmdtab; c->c_name != nullptr; ++c) {
            int len = static_cast<int>(std::strlen(c->c_name));
            if (len > width) width = len;
        }
        // Rounds up to a tab stop strictly beyond the longest name, so a gap always remains. The
        // longest name here has 10 characters: 18 & ~7 gives 16, hence five columns.
        width = (width + 8) & ~7;
        int columns = 80 / width;
        // A name of 80 characters or more would make this zero, and the next line divides by it.
        if (columns == 0) columns = 1;
        // Rounds up so that a partly filled last column still gets its rows: (75 + 4) / 5 is 15.
        int lines = (NCMDS + columns - 1) / columns;
        for (int i = 0; i < lines; ++i) {
            for (int j = 0; j < columns; ++j) {
                // Names run down the columns, not across. With 15 lines, the first line shows
                // entries 0, 15, 30, 45 and 60.
                const cmd* c = cmdtab + j * lines + i;
                if (c->c_name != nullptr && (!proxy || c->c_proxy)) {
                    std::printf("%s", c->c_name);
                } else if (c->c_name != nullptr) {
                    // While proxy is set, a command without c_proxy is blanked out with as many
                    // spaces as its name has letters, because the tab count below is worked out
                    // from that length.
                    std::printf("%*s", static_cast<int>(std::strlen(c->c_name)), "");
                }
                // Ends the line before the next column would pass the last command, which also
                // keeps the strlen below away from the null name.
                if (c + lines >= cmdtab + NCMDS) {
                    std::printf("\n");
                    break;
                }
                int w = static_cast<int>(std::strlen(c->c_name));
                // Each tab moves to the next multiple of 8: "ls" goes 2, 8, 16 with two tabs,
                // "disconnect" goes 10, 16 with one.
                while (w < width) {
                    w = (w + 8) & ~7;
                    std::putchar('\t');
                }
            }
        }
        return;
    }
    // Starts after argv[0], the command word itself. A bad word prints its message and the rest
    // are still looked up.
    while (--argc > 0) {
        char* arg = *++argv;
        const cmd* c = getcmd(arg);
        if (c == AMBIGUOUS) {
            std::printf("?Ambiguous help command %s\n", arg);
        } else if (c == nullptr) {
            std::printf("?Invalid help command %s\n", arg);
        } else {
            // Prints the full name, so an abbreviation is shown expanded. Unlike the listing, this
            // ignores proxy.
            std::printf("%-*s\t%s\n", 10, c->c_name, c->c_help);
        }
    }
}
