// The TLS settings and their commands: tls, tlsverify, tlsca, tlspin.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/tls.h"

// Holds the TLS settings as globals and implements the commands that change them. Each command
// checks its arguments before it writes a setting, so a rejected call leaves the old value in
// force. The outcome goes into the shared `code`: 0 when done, -1 after a usage or value error.
// The mode and verification commands, given no argument, just print the current state, while the
// CA file and pin commands need exactly one.
TlsMode tls_mode = TlsMode::Try;
int tls_verify = 1;
char tls_cafile[256];
char tls_pin[65];
int tls_implicit = 0;

void settls(int argc, char* argv[]) {
    if (argc > 2) {
        std::printf("usage: %s [ off | try | required ]\n", argv[0]);
        code = -1;
        return;
    }
    if (argc == 2) {
        if (strcasecmp(argv[1], "off") == 0) {
            tls_mode = TlsMode::Off;
        } else if (strcasecmp(argv[1], "try") == 0) {
            tls_mode = TlsMode::Try;
        } else if (strcasecmp(argv[1], "required") == 0) {
            tls_mode = TlsMode::Required;
        } else {
            std::printf("usage: %s [ off | try | required ]\n", argv[0]);
            code = -1;
            return;
        }
    }
    std::printf("TLS: %s.\n", tls_mode_name(tls_mode));
    code = 0;
}

void settlsverify(int argc, char* argv[]) {
    // No toggle: turning the check off takes the word "off".
    if (argc == 2 && strcasecmp(argv[1], "on") == 0) {
        tls_verify = 1;
    } else if (argc == 2 && strcasecmp(argv[1], "off") == 0) {
        tls_verify = 0;
    } else if (argc != 1) {
        std::printf("usage: %s [ on | off ]\n", argv[0]);
        code = -1;
        return;
    }
    std::printf(tls_verify ? "Certificates are verified.\n"
                           : "Certificates are NOT verified: anyone on the path can read and change the session.\n");
    code = 0;
}

void settlsca(int argc, char* argv[]) {
    if (argc != 2) {
        std::printf("usage: %s ca-file | none\n", argv[0]);
        code = -1;
        return;
    }
    // The word is matched in lower case only, so a file that is really called none can still be
    // given as ./none.
    if (std::strcmp(argv[1], "none") == 0) {
        tls_cafile[0] = '\0';
        // The longest name that fits is 255 characters, since the array also holds the terminator;
        // longer ones are refused rather than cut. The file is not opened here, so a wrong path is
        // accepted.
        std::printf("No CA file besides the system's.\n");
    } else if (std::strlen(argv[1]) >= sizeof tls_cafile) {
        std::printf("%s: name too long.\n", argv[1]);
        code = -1;
        return;
    } else {
        std::snprintf(tls_cafile, sizeof tls_cafile, "%s", argv[1]);
        std::printf("CA file: %s.\n", tls_cafile);
    }
    code = 0;
}

void settlspin(int argc, char* argv[]) {
    if (argc != 2) {
        std::printf("usage: %s sha256-fingerprint | none\n", argv[0]);
        code = -1;
        return;
    }
    if (std::strcmp(argv[1], "none") == 0) {
        tls_pin[0] = '\0';
        std::printf("No pinned certificate.\n");
        code = 0;
        return;
    }
    // 64 hex digits, with or without colons between the bytes, any case.
    char hex[65];
    // Digits gather in a local buffer, so a bad fingerprint leaves tls_pin untouched. "AB:cd"
    // would be gathered as "abcd", with n at 4.
    size_t n = 0;
    for (const char* p = argv[1]; *p != '\0'; ++p) {
        if (*p == ':') continue;
        char ch = *p >= 'A' && *p <= 'F' ? static_cast<char>(*p - 'A' + 'a') : *p;
        // A bad character and a 65th digit both set n to 65, which fails the length test below;
        // the n >= 64 check also keeps the last byte of hex free for the terminator.
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) || n >= 64) {
            n = 65;
            break;
        }
        hex[n++] = ch;
    }
    if (n != 64) {
        std::printf("%s: not a SHA-256 fingerprint (64 hex digits).\n", argv[1]);
        code = -1;
        return;
    }
    hex[64] = '\0';
    std::memcpy(tls_pin, hex, sizeof hex);
    std::printf("Pinned certificate: %s.\n", tls_pin);
    code = 0;
}
