// Device control strings: DECUDK user-defined keys (VT220 Programmer
// Reference, "User-Defined Keys"). Other strings are read and dropped.
#include "telnet/emulation/vt220.h"

#include "telnet/emulation/vt_frame_tables.h"

#include <cstring>

namespace {

Vt220State& V = g_vt220;

// The -1 doubles as the sign of a delimiter: vt220_udk_byte collects bytes with a value of 0 or
// more and treats the rest as syntax.
int hex_value(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// Key number (the hex digits read as decimal) -> udkKeys index, or -1.
int key_index(uint8_t digits) {
    // Each nibble counts as one decimal digit: 0x17 is key 17 at index 0, 0x23 gives index 5 and
    // 0x34 gives 14. The gaps 22, 27 and 30 give -1.
    const int number = (digits >> 4) * 10 + (digits & 0x0F);
    if (number >= 17 && number <= 21) return number - 17;
    if (number >= 23 && number <= 26) return number - 23 + 5;
    if (number >= 28 && number <= 29) return number - 28 + 9;
    if (number >= 31 && number <= 34) return number - 31 + 11;
    return -1;
}

// Keeps the stored strings contiguous from 0 to udkUsed. With strings at 0-3 and 4-9, removing the
// first moves the second to offset 0 and udkUsed from 10 to 6; offsets behind the gap must move
// with their bytes.
void remove_string(UdkKey& key) {
    const int offset = key.offset, length = key.length;
    if (length > 0 && offset + length <= V.udkUsed) {
        std::memmove(V.udkBuffer + offset, V.udkBuffer + offset + length, V.udkUsed - offset - length);
        for (UdkKey& k : V.udkKeys)
            if (k.length > 0 && k.offset > offset) k.offset = static_cast<uint8_t>(k.offset - length);
        V.udkUsed = static_cast<uint16_t>(V.udkUsed - length);
    }
    key.offset = 0;
    key.length = 0;
}

void clear_definition() {
    V.dcsIndex = 0;
    V.udkKeyNumber = 0;
    V.udkInString = false;
    V.udkNibble = -1;
    V.udkAnything = false;
}

void lock_all(bool locked) {
    for (UdkKey& k : V.udkKeys) k.flags = static_cast<uint8_t>(locked ? (k.flags | 1) : (k.flags & ~1));
}

void finish_definition() {
    // Neither a digit nor a slash arrived, so no key is named; such an empty definition locks all
    // keys unless Pl is 1.
    if (!V.udkAnything) {
        if (V.udkLock != 1) lock_all(true);
        return;
    }
    const int index = key_index(V.udkKeyNumber);
    if (index < 0) return;
    UdkKey& key = V.udkKeys[index];
    // A locked key keeps its string. Unless Pl is 1, this also refuses a second definition of a
    // key that the same string has just loaded.
    if (key.flags & 1) return;
    // With no string bytes, or a first byte of 0, the old string stays and only the lock below
    // changes.
    if (V.dcsIndex > 0 && V.dcs[0] != 0) {
        // A full buffer refuses the definition; it never overwrites others.
        if (V.udkUsed - key.length >= kUdkBufferMax) return;
        // The old string goes first so that its bytes count as room. The check above leaves
        // udkUsed at 255 or less here, so the new offset fits in 8 bits. With 250 bytes in use, a
        // 10-byte string is cut to 6.
        remove_string(key);
        int n = V.dcsIndex;
        if (n > kUdkBufferMax - V.udkUsed) n = kUdkBufferMax - V.udkUsed;
        std::memcpy(V.udkBuffer + V.udkUsed, V.dcs, n);
        key.offset = static_cast<uint8_t>(V.udkUsed);
        key.length = static_cast<uint16_t>(n);
        V.udkUsed = static_cast<uint16_t>(V.udkUsed + n);
    }
    key.flags = static_cast<uint8_t>(V.udkLock == 1 ? (key.flags & ~1) : (key.flags | 1));
}

// The bytes are zeroed too, because vt220_dcs_byte adds digits onto what dcs already holds.
void end_string() {
    clear_definition();
    std::memset(V.dcs, 0, sizeof V.dcs);
}

}  // namespace

void vt220_dcs_byte(uint8_t b) {
    if (b >= '0' && b <= '9') {
        if (V.dcsIndex < kDcsAreaMax) V.dcs[V.dcsIndex] = static_cast<uint8_t>(V.dcs[V.dcsIndex] * 10 + (b - '0'));
        return;
    }
    switch (b) {
    case ';':
        if (V.dcsIndex < kDcsAreaMax) ++V.dcsIndex;
        return;
    case 0x18:
        V.state = VT_GROUND;
        return;
    case 0x1A:
        vt_substitute(V, b);
        return;
    case 0x1B:
        vt_begin_escape(V);
        return;
    case 0x7C: {
        // Pc and Pl must be copied out before end_string wipes dcs, which then collects the key
        // strings.
        V.udkClear = V.dcs[0];
        V.udkLock = V.dcsIndex >= 1 ? V.dcs[1] : 0;
        V.state = VT_UDK;
        V.udkLockAtEnd = 0;
        if (V.udkClear != 1) {
            // Cleared keys are locked (Pl = 0) only once the string has been
            // loaded; locking them now would refuse every definition in it.
            for (int i = 0; i < kUdkKeyCount; ++i) {
                UdkKey& k = V.udkKeys[i];
                if (k.flags & 1) continue;
                remove_string(k);
                if (V.udkLock == 0) V.udkLockAtEnd = static_cast<uint16_t>(V.udkLockAtEnd | (1u << i));
            }
        }
        end_string();
        return;
    }
    default:
        // Not a DECUDK string: forget the parameters and read on to ST.
        std::memset(V.dcs, 0, sizeof V.dcs);
        V.dcsIndex = 0;
        return;
    }
}

void vt220_udk_byte(uint8_t b) {
    const int h = hex_value(b);
    if (h >= 0) {
        V.udkAnything = true;
        if (!V.udkInString) {
            // The 8-bit shift keeps the last two digits: 1 then 7 gives 0x17.
            V.udkKeyNumber = static_cast<uint8_t>((V.udkKeyNumber << 4) | h);
        } else if (V.udkNibble < 0) {
            V.udkNibble = h;
        } else {
            // Two digits make one byte, so 17/4142 stores 0x41 and 0x42 for key 17. An unpaired
            // last digit is dropped when the definition ends.
            if (V.dcsIndex < kDcsAreaMax) V.dcs[V.dcsIndex++] = static_cast<uint8_t>(V.udkNibble * 16 + h);
            V.udkNibble = -1;
        }
        return;
    }
    if (b == '/' && !V.udkInString) {
        V.udkAnything = true;
        V.udkInString = true;
        return;
    }
    // Any other byte, a second slash included, closes the definition, which must be stored before
    // end_string clears it. Only a semicolon goes on to another key.
    finish_definition();
    end_string();
    if (b == ';') {
        V.state = VT_UDK;
        return;
    }
    V.state = b == 0x1B ? VT_SWALLOW : VT_GROUND;
    for (int i = 0; i < kUdkKeyCount; ++i)
        if (V.udkLockAtEnd & (1u << i)) V.udkKeys[i].flags |= 1;
    V.udkLockAtEnd = 0;
}
