// Splitting received bytes into data and telnet commands, and answering
// option negotiations (RFC 854, 855).
#include "telnet/session/telnet_protocol.h"

#include "telnet/emulation/emulator.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/send.h"
#include "telnet/session/telnet_session.h"

#include <cstring>

namespace {

// Which side performs an enabled option. The session record keeps one bit
// for both directions; these two tell them apart so that a WONT (DONT)
// only turns off what the host (we) had agreed to do.
uint32_t g_him = 0;
uint32_t g_us = 0;

constexpr char kAytReply[] = "ZYM Vemna Telnet is here.";

int to_emulator(const uint8_t* bytes, int count) {
    int r = emulator_table[g_session.emulatorIndex].output(bytes, count);
    return r < 0 ? -1 : 0;
}

int reply(uint8_t command, uint8_t option) {
    const uint8_t b[3] = {TN_IAC, command, option};
    return send_to_host(b, 3, 1) == 3 ? 0 : -1;
}

// A WILL/DO names the side that will perform the option.
void set_side(uint32_t bit, int command, bool on) {
    uint32_t& side = (command == TN_WILL || command == TN_WONT) ? g_him : g_us;
    side = on ? (side | bit) : (side & ~bit);
}

// NEW-ENVIRON replaces an ENVIRON agreed before it.
int drop_old_environ(TelnetSession& s) {
    s.optionsEnabled &= ~OPTBIT_ENVIRON;
    bool ours = (g_us & OPTBIT_ENVIRON) != 0;
    g_us &= ~OPTBIT_ENVIRON;
    g_him &= ~OPTBIT_ENVIRON;
    return reply(ours ? TN_WONT : TN_DONT, OPT_ENVIRON);
}

}  // namespace

uint32_t option_bit(int option) {
    switch (option) {
    case OPT_BINARY: return OPTBIT_BINARY;
    case OPT_ECHO: return OPTBIT_ECHO;
    case OPT_SGA: return OPTBIT_SGA;
    case OPT_TTYPE: return OPTBIT_TTYPE;
    case OPT_EOR: return OPTBIT_EOR;
    case OPT_NAWS: return OPTBIT_NAWS;
    case OPT_ENVIRON: return g_session.environOffered ? uint32_t{OPTBIT_ENVIRON} : 0u;
    case OPT_NEW_ENVIRON: return g_session.environOffered ? uint32_t{OPTBIT_NEW_ENVIRON} : 0u;
    case OPT_AUTH: return OPTBIT_AUTH;
    default: return 0;
    }
}

void protocol_reset() {
    g_him = 0;
    g_us = 0;
    g_session.binaryOut = 0;
}

int offer_option(int option) {
    const uint8_t b[3] = {TN_IAC, TN_WILL, static_cast<uint8_t>(option)};
    g_session.optionsRequested |= option_bit(option);
    return send_to_host(b, 3, 1) == 3 ? 0 : -1;
}

int send_subneg(int option, int byte, const uint8_t* data, int length) {
    const uint8_t head[4] = {TN_IAC, TN_SB, static_cast<uint8_t>(option), static_cast<uint8_t>(byte)};
    static constexpr uint8_t tail[2] = {TN_IAC, TN_SE};
    if (send_to_host(head, 4, 1) != 4) return -1;
    if (length > 0 && send_to_host(data, length, 1) != length) return -1;
    return send_to_host(tail, 2, 1) == 2 ? 0 : -1;
}

void apply_option(int option, int command) {
    TelnetSession& s = g_session;
    bool on = command == TN_WILL || command == TN_DO;
    switch (option) {
    case OPT_BINARY:
        // RFC 856: agreed in either direction on its own. Our side decides
        // how Enter goes out (the NVT's CR LF is not binary data); what the
        // host sends in binary is 8-bit data the emulators take as it is.
        s.binaryOut = (g_us & OPTBIT_BINARY) ? 1 : 0;
        break;
    case OPT_ECHO:
        // Local echo comes back only when the host no longer echoes.
        if (on)
            s.localEcho = 0;
        else if (!(g_him & OPTBIT_ECHO))
            s.localEcho = 1;
        break;
    case OPT_NAWS:
        if (on) {
            naws_send_size();
        } else {
            // The host will not hear of our size: fall back to 80 x 24 (25
            // for the emulators that use the status row).
            ModeRecord mode{};
            con_get_mode(&mode);
            int rows = (s.screenRows == 24 && s.emulatorIndex != EMU_VT220 && s.emulatorIndex != EMU_VT100) ? 25 : 24;
            mode.columns = 80;
            mode.rows = static_cast<uint16_t>(rows);
            mode.hres = s.fullScreen ? 720 : 640;
            mode.vres = s.fullScreen ? 400 : (rows == 24 ? 384 : 400);
            screen_fill_all(' ', 7);
            con_set_cursor(0, 0);
            con_set_mode(&mode);
            s.screenRows = rows;
            s.screenColumns = 80;
            s.modeChanged = 1;
        }
        break;
    default:
        break;
    }
}

int negotiate_option(int option, int command) {
    TelnetSession& s = g_session;
    uint32_t bit = option_bit(option);
    auto opt = static_cast<uint8_t>(option);

    if (option == OPT_AUTH && !(s.optionsRequested & bit)) {
        // We take part in authentication as the client only (RFC 2941).
        // Our WILL is remembered on our side only, so that a DO repeated
        // (or acknowledged back) is not answered again.
        if (command == TN_DO) {
            if (g_us & bit) return 0;
            g_us |= bit;
            return reply(TN_WILL, opt);
        }
        if (command == TN_DONT) g_us &= ~bit;
        if (command == TN_WILL) return reply(TN_DONT, opt);
        return 0;
    }
    if (bit == 0) {
        if (command == TN_WILL) return reply(TN_DONT, opt);
        if (command == TN_DO) return reply(TN_WONT, opt);
        return 0;
    }
    bool requested = (s.optionsRequested & bit) != 0;
    if (option == OPT_ENVIRON && (command == TN_WILL || command == TN_DO) && (s.optionsEnabled & OPTBIT_NEW_ENVIRON)) {
        // A server that has both would wait for answers on both: with
        // NEW-ENVIRON agreed, the old option is declined.
        s.optionsRequested &= ~bit;
        s.optionsRefused |= bit;
        return reply(command == TN_WILL ? TN_DONT : TN_WONT, opt);
    }
    switch (command) {
    case TN_WILL:
    case TN_DO: {
        // RFC 854 and RFC 1143: a request for a state already in force is
        // not answered, or a host that acknowledges every WILL and DO
        // would keep both sides negotiating for ever.
        const uint32_t side = command == TN_WILL ? g_him : g_us;
        if (!requested && (side & bit)) return 0;
        set_side(bit, command, true);
        s.optionsEnabled |= bit;
        if (requested) {
            s.optionsRequested &= ~bit;
        } else if (reply(command == TN_WILL ? TN_DO : TN_WILL, opt) < 0) {
            return -1;
        }
        apply_option(option, command);
        if (option == OPT_NEW_ENVIRON && (s.optionsEnabled & OPTBIT_ENVIRON)) return drop_old_environ(s);
        return 0;
    }
    case TN_WONT:
    case TN_DONT: {
        if (requested) {
            s.optionsRequested &= ~bit;
            s.optionsRefused |= bit;
            set_side(bit, command, false);
            apply_option(option, command);
            return 0;
        }
        uint32_t& side = command == TN_WONT ? g_him : g_us;
        if (!(side & bit)) return 0;  // already off: no answer (RFC 854)
        side &= ~bit;
        if (!((g_him | g_us) & bit)) s.optionsEnabled &= ~bit;
        if (reply(command == TN_WONT ? TN_DONT : TN_WONT, opt) < 0) return -1;
        apply_option(option, command);
        return 0;
    }
    default:
        return 0;
    }
}

namespace {
bool g_dropped = false;

void overflow(TelnetSession& s) {
    s.parserState = PS_SB_DISCARD;
    g_dropped = true;
}
}  // namespace

int telnet_input(const uint8_t* bytes, int count) {
    TelnetSession& s = g_session;
    g_dropped = false;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + (count > 0 ? count : 0);
    while (p < end) {
        switch (s.parserState) {
        case PS_DATA: {
            const uint8_t* stop = end;
            uint16_t next = PS_DATA;
            if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p))) {
                stop = static_cast<const uint8_t*>(cr) + 1;
                next = PS_CR;
            }
            if (const void* iac = std::memchr(p, TN_IAC, static_cast<size_t>(stop - p))) {
                stop = static_cast<const uint8_t*>(iac);
                next = PS_IAC;
            }
            s.parserState = next;
            if (stop > p && to_emulator(p, static_cast<int>(stop - p)) < 0) return -1;
            p = stop;
            if (next == PS_IAC) ++p;
            break;
        }
        case PS_IAC: {
            uint8_t c = *p++;
            s.parserState = PS_DATA;
            switch (c) {
            case TN_IAC:
                if (to_emulator(&c, 1) < 0) return -1;
                break;
            case TN_EOR:
                if (to_emulator(p, 0) < 0) return -1;
                break;
            case TN_AYT: {
                int n = static_cast<int>(sizeof kAytReply - 1);
                if (send_to_host(reinterpret_cast<const uint8_t*>(kAytReply), n, 1) != n) return -1;
                break;
            }
            case TN_SB:
                s.subnegLength = 0;
                s.parserState = PS_SB;
                break;
            case TN_WILL:
            case TN_WONT:
            case TN_DO:
            case TN_DONT:
                s.parserCommand = c;
                s.parserState = PS_OPTION;
                break;
            default:  // GA, SE, NOP, DM (its urgent mark arrives inline), BRK, IP, AO, EC, EL
                break;
            }
            break;
        }
        case PS_OPTION:
            s.parserState = PS_DATA;
            if (negotiate_option(*p++, s.parserCommand) < 0) return -1;
            break;
        case PS_CR:
            s.parserState = PS_DATA;
            if (*p == 0) ++p;  // CR NUL is a bare CR (RFC 854)
            break;
        case PS_SB:
            if (*p == TN_IAC) {
                s.parserState = PS_SB_IAC;
                ++p;
                break;
            }
            if (s.subnegLength >= kSubnegMax) {
                overflow(s);
                break;
            }
            s.subnegBuffer[s.subnegLength++] = *p++;
            break;
        case PS_SB_IAC: {
            if (*p == TN_SE) {
                ++p;
                s.parserState = PS_DATA;
                if (handle_subneg(s.subnegBuffer, s.subnegLength) < 0) return -1;
                break;
            }
            if (s.subnegLength >= kSubnegMax - 1) {
                overflow(s);
                break;
            }
            // IAC IAC is one 255; IAC and anything else are kept as they came.
            uint8_t c = *p++;
            s.subnegBuffer[s.subnegLength++] = TN_IAC;
            if (c != TN_IAC) s.subnegBuffer[s.subnegLength++] = c;
            s.parserState = PS_SB;
            break;
        }
        case PS_SB_DISCARD:
            // An oversized subnegotiation is skipped up to its IAC SE, so
            // that its tail never reaches the screen as data.
            if (*p == TN_IAC) s.parserState = PS_SB_DISCARD_IAC;
            ++p;
            break;
        case PS_SB_DISCARD_IAC:
            s.parserState = *p == TN_SE ? PS_DATA : PS_SB_DISCARD;
            ++p;
            break;
        default:
            s.parserState = PS_DATA;
            break;
        }
    }
    return g_dropped ? -1 : 0;
}
