// Terminal mode and command mode in turn.
#include "telnet/session/mainloop.h"

#include "platform/glyphs.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/commands.h"
#include "telnet/session/send.h"
#include "telnet/session/telnet_session.h"

#include <chrono>
#include <thread>

namespace {

// Telnet commands sent for the local special characters (RFC 854).
constexpr uint8_t IAC = 255, EC = 247, EL = 248, IP = 244, BRK = 243, AO = 245;

// Result of command_loop when a connection was opened.
constexpr int kOpened = 0x2000;

constexpr uint8_t kCharOff = 0xFF;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int to_emulator(const KeyEvent& key) {
    int row = g_session.emulatorIndex;
    if (row < 0 || row >= kEmulatorCount) row = EMU_VT220;
    return emulator_table[row].keyboard(&key);
}

// Alt with a character goes as ESC and the character, as for ASCII keys.
void send_typed_utf8(const KeyEvent& key) {
    uint8_t out[5];
    size_t n = 0;
    constexpr uint16_t kAltAny = 0x0008 | 0x0200 | 0x0800;
    if (key.shiftState & kAltAny) out[n++] = 0x1B;
    n += ntk::utf8_encode(key.codePoint, out + n);
    emu_host().send(out, static_cast<int>(n), HOST_SEND_USER);
}

}  // namespace

int terminal_key(const KeyEvent& key, int (*send)(const uint8_t* bytes, int count, int protocol)) {
    // Keys without a character (arrows, function keys) never match the
    // escape or special characters. Text typed on a UTF-8 terminal goes to
    // the host as typed in UTF-8 host mode, in every row (no keymap names
    // such a key, and no special character is one).
    const bool utf8Text = key.codePoint != 0 && g_session.utf8Host;
    const bool plain =
        !utf8Text && !(key.status & KEY_STATUS_EXTENDED) && key.character != 0 && key.character != 0xE0;
    uint8_t ch = key.character;
    if (plain && ch == g_session.escapeChar) return 1;
    // The Backspace key itself (not Ctrl-H, which keeps BS).
    const bool backspaceKey = plain && ch == 0x08 && key.scan == 0x0E;
    KeyEvent typed = key;
    if (backspaceKey && g_session.backspaceSendsDelete) typed.character = ch = 0x7F;

    std::lock_guard g(g_screen.screenLock);
    if (utf8Text) {
        send_typed_utf8(key);
        return 0;
    }
    if (key.codePoint != 0 && key.character == 0) return 0;  // the code page has no byte for it
    if (plain && g_session.backspaceAsDelete && (ch == 0x08 || ch == 0x7F)) {
        KeyEvent swapped = typed;
        swapped.character = ch == 0x08 ? 0x7F : 0x08;
        to_emulator(swapped);
        return 0;
    }
    if (plain && g_session.localChars && ch != kCharOff) {
        const struct {
            uint8_t character;
            uint8_t command;
        } specials[] = {
            {g_session.eraseChar, EC},     {g_session.killChar, EL}, {g_session.interruptChar, IP},
            {g_session.quitChar, BRK},     {g_session.flushChar, AO},
        };
        for (const auto& s : specials) {
            if (s.character == ch) {
                const uint8_t bytes[2] = {IAC, s.command};
                send(bytes, 2, 1);
                return 0;
            }
        }
    }
    to_emulator(typed);
    return 0;
}

void terminal_key_loop() {
    for (;;) {
        KeyEvent key{};
        // While a message box of the receive thread owns the screen (it sets
        // commandMode), its answer is its own: the key loop reads nothing.
        if (g_session.commandMode == 0) {
            std::lock_guard g(g_screen.keyboardLock);
            if (g_session.commandMode == 0) kbd_read_key(&key, 1);
        }
        if (key.status == 0) {
            con_refresh();
            sleep_ms(100);
            continue;
        }
        const int escape = terminal_key(key, send_to_host);
        con_refresh();
        if (escape) return;
    }
}

void main_loop(int result) {
    if (result != kOpened || !(g_session.toggleFlags & TOGGLE_CONNECTED)) return;
    for (bool running = true; running;) {
        g_session.commandMode = 0;
        terminal_key_loop();
        g_session.commandMode = 1;
        sleep_ms(250);

        // The prompt owns the screen in plain white on black; what the
        // emulator had is put back on return.
        const uint16_t attribute = screen_get_attribute();
        g_session.savedAttribute = static_cast<uint8_t>(attribute & 0xFF);
        const int32_t eraseWithCurrent = g_session.eraseWithCurrent;
        g_session.eraseWithCurrent = 1;
        screen_set_attribute(7);
        screen_save();
        con_refresh();

        const int r = command_loop(0);
        if (r == 0) {
            screen_restore(0);
            g_session.commandMode = 0;
        } else if (r == kOpened) {
            g_session.commandMode = 0;
        } else {
            running = false;
        }
        g_session.eraseWithCurrent = eraseWithCurrent;
        screen_set_attribute(attribute);
        con_refresh();
    }
}
