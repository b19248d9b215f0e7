// Definitions of the ftp globals (see ftp_var.h for their meaning).
#include "ftp/ftp_var.h"

int verbose = 0;
int debug = 0;
int options = 0;
int trace = 0;
int doglob = 1;
int interactive = 1;
int autologin = 1;
int fromatty = 0;
int bell = 0;
int hash = 0;
int sendport = 1;
int runique = 0;
int sunique = 0;
int crflag = 1;
// setntrans and setnmap switch ntflag and mapflag; map_default_name tests them for non-zero.
int mcase = 0, ntflag = 0, mapflag = 0;
int proxy = 0;
int proxflag = 0;
int connected = 0;
int cpend = 0;
// Result of the last command: load_remote takes -1 after recvrequest as failure.
int code = 0;
// From here to bytename each number has its text form beside it, so a change must set both, as
// with 1 and "ascii".
int type = 1;
char typename_[32] = "ascii";
int form = 1;
char formname[32] = "non-print";
int mode = 1;
char modename[32] = "stream";
int stru = 1;
char structname[32] = "file";
int bytesize = 8;
char bytename[32] = "8";
// texttype and htable belong to the double-byte converters (dbcs/texttype.cpp).
int xlate = 0;
char* hostname = nullptr;
int macnum = 0;
int mflag = 0;
const char* mname = "";

char line[LINE_SIZE];
char argbuf[LINE_SIZE];
char* margv[MAXARGS];
int margc = 0;
// setnmap reads its templates from here and takes null as an empty line.
char* altarg = nullptr;
int line_toolong = 0;

int ctlfamily = AF_INET;
sockaddr_in6 hisctladdr6{};
sockaddr_in6 myctladdr6{};
sockaddr_in hisctladdr{};
sockaddr_in myctladdr{};
sockaddr_in data_addr{};
int contconn = -1;
int data = -1;
char hostnamebuf[80];
char pasv[64];
uint16_t ftp_port = 0;
