// toggle and display: the switches, and the debug and log files.
#include "telnet/session/cmd_handlers.h"

#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_session.h"
#include "telnet/session/trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const char* will(bool on) { return on ? "Will" : "Won't"; }

// The file of one kind (debug trace or screen log) and its fields.
struct FileToggle {
    // The bit of toggleFlags that records whether this file is switched on.
    uint32_t bit;
    char* name;
    size_t nameSize;
    // Points into g_session, as do the name and the two flags below, so changes made through a
    // FileToggle reach the session itself.
    FILE** file;
    int32_t* open;
    // Gates the writing: trace_line, for one, returns at once while traceOn is 0, even if the file
    // is still open.
    int32_t* active;
    const char* warning;
    // A printf format with one %s, filled with the file name.
    const char* error;
    const char* phrase;
};

// Picks the session fields and texts for one kind of file, so the functions below serve both debug
// and log. The result may be copied freely, as it points to fields of the global session.
FileToggle file_toggle(bool debug) {
    TelnetSession& s = g_session;
    if (debug)
        return {TOGGLE_DEBUG, s.debugFileName, sizeof s.debugFileName, &s.debugFile, &s.debugFileOpen, &s.traceOn,
                "Warning: Debug filename is not specified.", "Error: Cannot open debug file %s.", "open debug file"};
    return {TOGGLE_LOG, s.logFileName, sizeof s.logFileName, &s.logFile, &s.logFileOpen, &s.logOn,
            "Warning: Log filename is not specified.", "Error: Cannot open log file %s.", "open log file"};
}

void close_file(const FileToggle& t) {
    // trace_line tests and writes debugFile under the same lock, so the file cannot be closed
    // between its test and its write.
    std::lock_guard<std::mutex> hold(g_session.traceLock);
    if (*t.file) std::fclose(*t.file);
    *t.file = nullptr;
    *t.open = 0;
    *t.active = 0;
}

// The receive thread reads the trace switch while command mode runs.
void set_active(const FileToggle& t, int32_t on) {
    std::lock_guard<std::mutex> hold(g_session.traceLock);
    *t.active = on;
}

bool open_file(const FileToggle& t) {
    // The file is opened before the lock is taken, so writers do not wait for the disk. The old
    // pointer is overwritten without being closed, so callers must have closed it first or found
    // it null.
    FILE* f = session_open_append(t.name);
    std::lock_guard<std::mutex> hold(g_session.traceLock);
    *t.file = f;
    return f != nullptr;
}

// Stores a typed file name; names past the field are refused.
bool store_name(const FileToggle& t, const char* typed) {
    // Equal length is refused as well, because the ending zero needs a byte: a field of 80 bytes
    // holds 79 characters. On refusal the stored name is left as it was.
    if (std::strlen(typed) >= t.nameSize) {
        session_printf("File name too long: %s\n", typed);
        return false;
    }
    std::snprintf(t.name, t.nameSize, "%s", typed);
    return true;
}

void toggle_file(const FileToggle& t) {
    TelnetSession& s = g_session;
    bool on = (s.toggleFlags & t.bit) != 0;
    if (on) {
        if (!t.name[0]) {
            session_puts("_File: ");
            char line[kCommandLineMax + 2] = "";
            read_command_line(line);
            line[std::strcspn(line, "\r\n")] = 0;
            if (!line[0]) {
                message_box(t.warning, 0, 1);
                s.toggleFlags &= ~t.bit;
                on = false;
            } else if (!store_name(t, line)) {
                s.toggleFlags &= ~t.bit;
                on = false;
            }
        }
        if (on && !*t.file) open_file(t);
        if (on && *t.file) {
            set_active(t, 1);
            *t.open = 1;
            session_printf("%s %s %s\n", "Will", t.phrase, t.name);
            return;
        }
        if (on) {
            std::snprintf(s.messageText, sizeof s.messageText, t.error, t.name);
            message_box(s.messageText, 0, 1);
            s.toggleFlags &= ~t.bit;
        }
    }
    if (t.name[0]) set_active(t, 0);
    session_printf("%s %s %s\n", "Won't", t.phrase, t.name);
}

// The plain switches: phrase, and whether "Will" stands for a clear bit.
struct SwitchText {
    uint32_t bit;
    const char* phrase;
    // True where a clear bit means the feature is on. These entries must be the same ones that
    // apply_switch stores inverted.
    bool willWhenClear;
};
// log and debug are left out on purpose of this table's lookup: switch_text gives null for them,
// and display_toggles then prints their file names instead.
constexpr SwitchText kSwitches[] = {
    {TOGGLE_AUTOFLUSH, "flush output when sending interrupt characters", true},
    {TOGGLE_CRLF, "send carriage returns as telnet <CR><LF>", true},
    {TOGGLE_CRMOD, "map carriage returns on output", false},
    {TOGGLE_LOCALCHARS, "recognize certain control characters", true},
    {TOGGLE_ECHO, "local echo characters", false},
    {TOGGLE_BS, "toggle backspace key to ascii delete", false},
    {TOGGLE_WRAP, "wrap long output lines", true},
    {TOGGLE_UTF8, "decode UTF-8 text from the host", false},
};

const SwitchText* switch_text(uint32_t bit) {
    for (const SwitchText& t : kSwitches)
        if (t.bit == bit) return &t;
    return nullptr;
}

void print_switch(const SwitchText& t) {
    bool set = (g_session.toggleFlags & t.bit) != 0;
    // The two flags differ exactly when the feature is on. With autoflush clear, false != true
    // gives "Will"; with echo clear, false != false gives "Won't".
    session_printf("%s %s\n", will(set != t.willWhenClear), t.phrase);
}

// The switch behind each bit follows the bit's new state.
void apply_switch(uint32_t bit) {
    TelnetSession& s = g_session;
    // set is the raw bit. Fields that are on while their bit is clear take !set, so an all-clear
    // toggleFlags means autoFlush, sendCrLf, localChars and autoWrap are 1.
    int set = (s.toggleFlags & bit) ? 1 : 0;
    switch (bit) {
    case TOGGLE_AUTOFLUSH: s.autoFlush = !set; break;
    case TOGGLE_CRLF: s.sendCrLf = !set; break;
    case TOGGLE_CRMOD: s.mapCr = set; break;
    case TOGGLE_LOCALCHARS: s.localChars = !set; break;
    case TOGGLE_ECHO: s.localEcho = set; break;
    case TOGGLE_BS: s.backspaceAsDelete = set; break;
    case TOGGLE_WRAP: s.autoWrap = static_cast<int16_t>(!set); break;
    case TOGGLE_UTF8: {
        // The emulator's parser runs on the receive thread.
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        s.utf8Host = set;
        break;
    }
    default: break;
    }
}

// The bit is flipped first, since both the field and the printed text are worked out from its new
// value. Only rows with an entry in kSwitches may come here, because the result of switch_text is
// used without a null test.
void toggle_switch(int row) {
    uint32_t bit = toggle_table[row].flags;
    g_session.toggleFlags ^= bit;
    apply_switch(bit);
    print_switch(*switch_text(bit));
}

}  // namespace

int cmd_toggle() {
    TelnetSession& s = g_session;
    if (s.wordCount < 2) {
        msg_requires("toggle");
        return CMD_STAY;
    }
    int row = lookup_argument(toggle_table, kToggleRows, "toggle");
    // lookup_argument has already printed the reason, so nothing more is said here.
    if (row < 0) return CMD_STAY;
    uint32_t bit = toggle_table[row].flags;
    bool isFile = bit == TOGGLE_LOG || bit == TOGGLE_DEBUG;
    if (isFile) {
        // The file toggles accept one optional name, so "toggle log a b", with four words, is
        // turned down before anything changes.
        if (s.wordCount >= 4) {
            session_printf("%s %s %s %s %s %s %s %s\n", "toggle", s.words[1], "command", "needs", "no", "or", "one",
                           "argument");
            return CMD_STAY;
        }
        FileToggle t = file_toggle(bit == TOGGLE_DEBUG);
        // A typed name replaces the stored one. The old file is closed before the new one is
        // opened, because open_file overwrites the pointer.
        if (s.wordCount == 3) {
            // File names keep the case they were typed in.
            if (!store_name(t, raw_word(2))) return CMD_STAY;
            close_file(t);
            if (!open_file(t)) {
                std::snprintf(s.messageText, sizeof s.messageText, t.error, t.name);
                message_box(s.messageText, 0, 1);
            }
        }
        s.toggleFlags ^= bit;
        toggle_file(t);
        return CMD_STAY;
    }
    // Plain switches take no value, so a third word is refused and the bit stays as it is.
    if (s.wordCount > 2) {
        session_printf("%s %s %s %s %s %s %s\n", "toggle", s.words[1], "command", "needs", "only", "one", "argument");
        return CMD_STAY;
    }
    toggle_switch(row);
    return CMD_STAY;
}

namespace {

// Match a bit to the switch it mirrors (echo and crmod also change by
// negotiation and option).
void sync_bit(uint32_t bit, int32_t on) {
    TelnetSession& s = g_session;
    s.toggleFlags = on ? (s.toggleFlags | bit) : (s.toggleFlags & ~bit);
}

void display_toggles() {
    TelnetSession& s = g_session;
    for (int i = 0; i < kToggleRows; ++i) {
        uint32_t bit = toggle_table[i].flags;
        // Read before the syncing below, but used only for the log and debug rows, whose bits are
        // not synced. print_switch reads the bit again and so sees the synced value.
        bool set = (s.toggleFlags & bit) != 0;
        // These three fields follow their bit directly, without inversion, so the field can be
        // copied into the bit as it is.
        if (bit == TOGGLE_ECHO) sync_bit(bit, s.localEcho);
        if (bit == TOGGLE_CRMOD) sync_bit(bit, s.mapCr);
        if (bit == TOGGLE_UTF8) sync_bit(bit, s.utf8Host);
        if (const SwitchText* t = switch_text(bit))
            print_switch(*t);
        else if (bit == TOGGLE_LOG)
            session_printf("%s %s %s\n", will(set), "open log file", s.logFileName);
        else
            session_printf("%s %s %s\n", will(set), "open debug file", s.debugFileName);
    }
}

void display_chars() {
    const TelnetSession& s = g_session;
    session_printf("escape        '%s'.\n", printable_char(s.escapeChar));
    session_printf("flushoutput   '%s'.\n", printable_char(s.flushChar));
    session_printf("interrupt     '%s'.\n", printable_char(s.interruptChar));
    session_printf("quit          '%s'.\n", printable_char(s.quitChar));
    session_printf("erase         '%s'.\n", printable_char(s.eraseChar));
    session_printf("kill          '%s'.\n", printable_char(s.killChar));
}

}  // namespace

int cmd_display() {
    const TelnetSession& s = g_session;
    if (s.wordCount < 2) {
        display_toggles();
        display_chars();
        return CMD_STAY;
    }
    // Calls lookup rather than lookup_argument, because this command prints its own messages for
    // -1 and -2.
    int row = lookup(s.words[1], display_table, kDisplayRows);
    if (row == -1)
        session_puts("?Invalid display command ('? display' for list of arguments)\n");
    else if (row == -2)
        session_puts("?Ambiguous Command\n");
    else if (row == 0)
        display_toggles();
    else
        display_chars();
    return CMD_STAY;
}
