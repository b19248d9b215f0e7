// Start-up of telnet and its way out.
#include "telnet/session/startup.h"

#include "platform/console.h"
#include "platform/locale_utf8.h"
#include "platform/profile.h"
#include "platform/sock.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/commands.h"
#include "telnet/session/connection.h"
#include "telnet/session/emulator_link.h"
#include "telnet/session/environ.h"
#include "telnet/session/exit.h"
#include "telnet/session/mainloop.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <cstring>
#include <strings.h>

extern char** environ;

namespace {

// Keyboard status found at start, put back on the way out.
KeyboardStatus g_savedKeyboard{};
// Set only after kbd_set_status has succeeded, so the way out never writes back a g_savedKeyboard
// that was not filled.
bool g_keyboardChanged = false;

// Closes the user's terminal console (set by telnet_main); run before the
// usage text so it reaches the normal screen.
void (*g_console_close)() = nullptr;

// Registered with telnet_at_exit before either setting is touched, so it may run at any stage of
// start-up; the two flags limit it to what was really changed.
void restore_keyboard_and_mode() {
    if (g_keyboardChanged) kbd_set_status(&g_savedKeyboard);
    if (g_session.modeChanged) con_set_mode(&g_session.savedMode);
    con_refresh();
}

// Clears the pointers as well as closing: take_screen runs later, within telnet_exit, and flushes
// whichever of the two files is still set.
void close_files() {
    if (g_session.logFileOpen && g_session.logFile) std::fclose(g_session.logFile);
    if (g_session.debugFileOpen && g_session.debugFile) std::fclose(g_session.debugFile);
    g_session.logFile = g_session.debugFile = nullptr;
    g_session.logFileOpen = g_session.debugFileOpen = 0;
}

void clear_console(const ModeRecord& mode) {
    const uint8_t blank[2] = {' ', 7};
    // The corners are inclusive, hence the minus one: a mode of 25 by 80 is cleared from 0,0 to
    // 24,79.
    con_scroll_up(0, 0, static_cast<uint16_t>(mode.rows - 1), static_cast<uint16_t>(mode.columns - 1), 0xFFFF, blank);
    con_set_cursor(0, 0);
}

// Sets modeChanged only once the console has not refused the mode; restore_keyboard_and_mode
// relies on that flag to put savedMode back.
void set_mode_checked(const ModeRecord& mode, TelnetSession& s) {
    if (con_set_mode(&mode) == CON_ERROR_MODE)
        startup_fatal("Error: Screen mode %d x %d is not supported.", s.screenColumns, s.screenRows);
    s.modeChanged = 1;
}

}  // namespace

void startup_set_console_close(void (*fn)()) { g_console_close = fn; }

void startup_close_console() {
    if (g_console_close) g_console_close();
}

void startup_display_mode(TelnetSession& s) {
    ModeRecord mode{};
    con_get_mode(&mode);
    s.savedMode = mode;
    // Without -h / -w the screen is the window's own size; a window
    // smaller than the smallest screen shows its top left.
    const bool followRows = s.screenRows == 0, followColumns = s.screenColumns == 0;
    if (followRows) s.screenRows = screen_follow_rows(mode.rows);
    if (followColumns) s.screenColumns = screen_follow_columns(mode.columns);
    if ((!followRows && s.screenRows > mode.rows) || (!followColumns && s.screenColumns > mode.columns)) {
        // The terminal cannot show the size asked for.
        const int columns = s.screenColumns ? s.screenColumns : mode.columns;
        const int rows = s.screenRows ? s.screenRows : mode.rows;
        startup_fatal("Error: Screen mode %d x %d is not supported.", columns, rows);
    }
    s.terminalModes |= MODE_COLOR_DISPLAY;

    const bool differ = mode.rows != s.screenRows || mode.columns != s.screenColumns;
    if (s.fullScreen) {
        if (mode.colorBits == 0 || mode.colorBits == 1) s.terminalModes &= ~MODE_COLOR_DISPLAY;
        if (!differ) return;
        ModeRecord want = mode;
        want.rows = static_cast<uint16_t>(s.screenRows);
        want.columns = static_cast<uint16_t>(s.screenColumns);
        const bool tall = s.screenRows == 43;
        want.hres = s.screenColumns == 132 ? 1056 : tall ? 640 : 720;
        want.vres = tall ? 350 : 400;
        clear_console(mode);
        if (s.emulatorIndex == EMU_ANSI) {
            want.colorBits = 4;
            want.type = 1;
            s.terminalModes |= MODE_COLOR_DISPLAY;
        }
        set_mode_checked(want, s);
    } else if (differ) {
        ModeRecord want = mode;
        want.rows = static_cast<uint16_t>(s.screenRows);
        want.columns = static_cast<uint16_t>(s.screenColumns);
        clear_console(mode);
        set_mode_checked(want, s);
    }
}

void startup_code_page(TelnetSession& s) {
    // The profile is asked only when -c left the name empty. A failed read empties the name again,
    // so the tests below see no code page.
    if (s.codePageName[0] == '\0' &&
        ntk::profile_read_etc("BASE", "TCPCODEP", s.codePageName, sizeof s.codePageName) < 0)
        s.codePageName[0] = '\0';
    if (strcasecmp(s.codePageName, "none") == 0) {
        s.noTranslation = 1;
    } else if (s.codePageName[0] != '\0') {
        s.codePageLoaded = 1;
        const int rc = codepage_load(s.codePageName);
        if (rc == -1) startup_fatal("Error: Cannot load code page %s.", s.codePageName);
        if (rc < 0) startup_fatal("Error: Loading code page %s.", s.codePageName);
    } else if (s.emulatorIndex == EMU_ANSI) {
        // With no name, only the ANSI emulator turns translation off; for the others neither flag
        // is set here.
        s.noTranslation = 1;
    }
}

// Runs after startup_code_page, which sets codePageLoaded. A refused code page 850 raises only a
// warning, while a keyboard that cannot be read or set is fatal.
void startup_keyboard(TelnetSession& s) {
    if (s.codePageLoaded && con_set_codepage(850) != 0) message_box("Warning: cannot set to code page 850.", 0, 1);
    KeyboardStatus status{};
    const int rc = kbd_get_status(&status);
    if (rc != 0) startup_fatal("Error: Cannot get keyboard status. %d", rc);
    // Copied before the mask is replaced, so the way out restores the user's own settings.
    g_savedKeyboard = status;
    status.mask = KBD_ECHO_ON | KBD_RAW | KBD_SHIFT_REPORT;
    if (kbd_set_status(&status) != 0) startup_fatal("Error: Cannot set keyboard status.");
    g_keyboardChanged = true;
}

bool startup_locale_is_utf8() { return ntk::locale_is_utf8(); }

void startup_profile_keys(TelnetSession& s) {
    char value[8] = "";
    // Only BS, in either case, clears the flag; another value sets it, and a missing key leaves it
    // as it was.
    if (ntk::profile_read_etc("TELNET", "BACKSPACE", value, sizeof value) > 0)
        s.backspaceSendsDelete = strcasecmp(value, "BS") != 0;
    // The -utf8 option wins over the profile, and the profile over the locale. A UTF8 key with a
    // value other than ON turns the mode off without asking the locale.
    if (!startup_utf8_chosen()) {
        value[0] = 0;
        if (ntk::profile_read_etc("TELNET", "UTF8", value, sizeof value) > 0)
            s.utf8Host = strcasecmp(value, "ON") == 0;
        else
            s.utf8Host = startup_locale_is_utf8();
    }
    // Keeps the toggle bit in step with utf8Host, wherever the value came from.
    if (s.utf8Host) s.toggleFlags |= TOGGLE_UTF8;
    else s.toggleFlags &= ~TOGGLE_UTF8;
}

void startup_prompt(TelnetSession& s, const char* argv0) {
    const char* name = argv0 ? argv0 : "";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    // A name too long for the field keeps its start.
    const int room = static_cast<int>(sizeof s.prompt) - 3;
    std::snprintf(s.prompt, sizeof s.prompt, "%.*s> ", room, name);
}

int telnet_run(int argc, char** argv) {
    TelnetSession& s = g_session;
    emulator_host_install(&session_emulator_host);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    env_load_process(environ);

    s.hostName[0] = s.debugFileName[0] = s.logFileName[0] = s.configFileName[0] = s.codePageName[0] = '\0';
    s.traceOn = s.logOn = 0;
    std::snprintf(s.printerName, sizeof s.printerName, "PRN");
    std::snprintf(s.serviceName, sizeof s.serviceName, "telnet");

    s.fullScreen = con_is_window() ? 0 : 1;
    telnet_at_exit(restore_keyboard_and_mode);
    if (sockcore::sock_startup() != 0) startup_fatal("Error: sock_startup() failure");

    startup_act_on_options(s, startup_parse_options(s, argc, argv));

    startup_display_mode(s);
    startup_code_page(s);
    startup_profile_keys(s);
    startup_keyboard(s);
    connection_install_signals();
    if (s.environArgument[0]) env_load_option(s.environArgument);
    if (!screen_init()) startup_fatal("Error: Not enough memory.");
    startup_prompt(s, argc > 0 ? argv[0] : nullptr);
    con_refresh();

    const bool hostGiven = s.hostName[0] != '\0';
    const int opened = command_loop(hostGiven);
    if (hostGiven && !(s.toggleFlags & TOGGLE_CONNECTED)) {
        // The host of the command line could not be reached: say why on
        // the normal screen and end with a failure status.
        telnet_exit_note(telnet_open_error());
        close_files();
        telnet_exit(1);
    }
    main_loop(opened);

    close_files();
    telnet_exit(0);
}
