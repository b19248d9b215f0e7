// The ftp client's process-wide state and the functions its files share.
// Every setting is a plain global, as in the BSD client: commands read and
// change them directly.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// --- settings ----------------------------------------------------------
extern int verbose;      // 0 errors only, >0 all replies and statistics, -1 silent
extern int debug;        // >0: echo commands sent as "---> "
extern int options;      // bit 0: SO_DEBUG on data sockets
extern int trace;        // packet tracing switch (stored and shown only)
extern int doglob;       // expand wildcards in local names
extern int interactive;  // ask before each file of an m-command
extern int autologin;    // log in right after connecting
extern int fromatty;     // standard input is a terminal
extern int bell;         // ring after commands whose bell flag is set
extern int hash;         // print '#' per buffer
extern int sendport;     // PORT for each data connection
extern int runique;      // receive-unique naming
extern int sunique;      // store-unique (STOU)
extern int crflag;       // strip CR of CRLF on ASCII gets
extern int mcase, ntflag, mapflag;  // name mapping switches
extern int proxy;        // the secondary connection is current
extern int proxflag;     // server-to-server transfer running
extern int connected;    // current connection open
extern int cpend;        // a reply is still expected
extern int code;         // last reply code, -1 after a local failure
extern int type;         // 1 ASCII, 2 EBCDIC, 3 image, 4 local byte size
extern char typename_[32];
extern int form;
extern char formname[32];
extern int mode;
extern char modename[32];
extern int stru;
extern char structname[32];
extern int bytesize;
extern char bytename[32];
extern int texttype;     // double-byte conversion: 10 none, 11..16
extern int xlate;        // single-byte translation tables loaded
extern int htable;       // 0: code-conversion set-up suppressed
extern char* hostname;   // -> hostnamebuf
extern int macnum;       // number of macros defined
extern int mflag;        // m-command still willing to go on
extern const char* mname;

// --- command line --------------------------------------------------------
constexpr size_t LINE_SIZE = 200;
constexpr size_t MAXARGS = 20;
extern char line[LINE_SIZE];
extern char argbuf[LINE_SIZE];
extern char* margv[MAXARGS];
extern int margc;
extern char* altarg;     // rest of the line from the second token, or null
extern int line_toolong; // the last makeargv had to refuse the line

// --- connection ------------------------------------------------------------
// The control connection's family: AF_INET (hisctladdr, myctladdr) or
// AF_INET6 (hisctladdr6, myctladdr6, reached without SOCKS).
extern int ctlfamily;
extern sockaddr_in6 hisctladdr6;
extern sockaddr_in6 myctladdr6;
extern sockaddr_in hisctladdr;
extern sockaddr_in myctladdr;
extern sockaddr_in data_addr;
extern int contconn;     // control socket, -1 when none
extern int data;         // data socket, -1 when none
extern char hostnamebuf[80];
extern char pasv[64];
extern uint16_t ftp_port;  // "ftp" service port, network order

// --- command table -----------------------------------------------------------
using cmd_handler = void (*)(int argc, char* argv[]);
struct cmd {
    const char* c_name;
    const char* c_help;
    char c_bell;
    char c_conn;
    char c_proxy;
    cmd_handler c_handler;
};
extern const cmd cmdtab[];
extern const int NCMDS;
// getcmd's marker for an ambiguous word.
extern const cmd* const AMBIGUOUS;

// --- tokenizer and command loop (cmdtab.cpp, ftpmain.cpp) -------------------
const cmd* getcmd(const char* name);
void makeargv();
void cmdscanner(int top);
void help(int argc, char* argv[]);
void call(cmd_handler f, ...);
void ftp_help(FILE* out);
void lostpeer();
// Read one line from standard input into buf (without the newline). 0 ok,
// -1 end of input, -2 interrupted, -3 the line did not fit (rest discarded).
int read_line(char* buf, size_t size);
// Append " " and a line read after printing prompt to `line`, then re-split.
// Returns 0, or -1 when the line would not fit.
int another(const char* prompt);

// --- control connection (ftp.cpp) ------------------------------------------
void setpeer(int argc, char* argv[]);
char* hookup(const char* host, uint16_t port);
int login(const char* host);
// The end of every successful login on the current side: SYST decides the
// type (binary for Unix servers), which is then set on the server.
void after_login();
int command(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int command_line(std::string_view text);
int getreply(int expecteof);
void reset(int argc, char* argv[]);
// Wait up to `seconds` (0 polls) for any of socks[0..n) to be readable.
int empty(const int* socks, int n, int seconds);
char* mygetpass(const char* prompt);
extern int reply_timeout;     // seconds one reply may take, 0 for no limit
extern char reply_string[128];  // last line of the last reply, without CRLF
extern int keep_ascii;  // -A: no switch to binary after a Unix SYST reply
// User and password for logins, from an ftp:// URL or user@host; empty and
// null when not given.
extern char login_user[80];
extern const char* login_pass;
void settimeout(int argc, char* argv[]);

// --- data connection and transfers (sendrecv.cpp) -----------------------------
int initconn();
void dataconn();
void sendrequest(const char* cmd, const char* local, const char* remote);
void recvrequest(const char* cmd, char* local, const char* remote, const char* mode);
char* gunique(const char* local);
// Seam for FnLen: 1 when the file system holding directory `dir` is a FAT
// one (vfat, msdos), 0 for any other, a negative error number when it
// cannot be asked.
extern int (*fnlen_is_fat)(const char* dir);
void FnLen(char* name);

// --- commands (cmds.cpp) ------------------------------------------------------
void put(int, char**);
void mput(int, char**);
void get(int, char**);
void mget(int, char**);
void delete_(int, char**);
void mdelete(int, char**);
void ls(int, char**);
int confirm(const char* cmd, const char* file);
int globulize(char** name);
const char* onoff(int v);
void settype(int, char**);
// The name `type` number t goes by ("ascii" becomes "euc" or "jis" while
// double-byte conversion is on); null for an unknown number.
const char* type_word(int t);
// Type t sent to the server with TYPE, leaving the double-byte set-up alone.
void settype_quietly(int t);
// `type` and its name set to t locally, nothing sent.
void set_local_type(int t);
// Type, form, mode, structure and byte size as the program starts: ascii,
// non-print, stream, file, 8 (RFC 959 defaults), nothing sent.
void set_start_transfer_params();
void setascii(int, char**);
void setbinary(int, char**);
void setimage(int, char**);
void settenex(int, char**);
void seteuc(int, char**);
void setjis(int, char**);
void setmode(int, char**);
void setform(int, char**);
void setstruct(int, char**);
void setbell(int, char**);
void settrace(int, char**);
void sethash(int, char**);
void setverbose(int, char**);
void setport(int, char**);
void setprompt(int, char**);
void setglob(int, char**);
void setdebug(int, char**);
void setcr(int, char**);
void setsunique(int, char**);
void setrunique(int, char**);
void status(int, char**);
void cd(int, char**);
void cdup(int, char**);
void pwd(int, char**);
void makedir(int, char**);
void removedir(int, char**);
void renamefile(int, char**);
void quote(int, char**);
void site(int, char**);
void rmthelp(int, char**);
void user(int, char**);
void account(int, char**);
void lcd(int, char**);
void shell(int, char**);
void disconnect(int, char**);
void quit(int, char**);
// Later additions: proxy, macros, name mapping.
void doproxy(int, char**);
void domacro(int, char**);
void macdef(int, char**);
void setnmap(int, char**);
void setntrans(int, char**);

// Drive table seam: select drive letter (A = 1). 0 on success. Linux has no
// drives, so the table is empty and every selection fails.
extern int (*drive_select)(int drive);
