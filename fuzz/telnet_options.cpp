// Fuzz target: telnet's command line. The first byte chooses full screen
// or a window; the rest is split on NUL into the arguments after the
// program name. The parse prints, opens and ends nothing; whatever it
// accepts lies in the ranges the emulators and the screen take, and every
// text field stays terminated.
#include "telnet/emulation/emulator.h"
#include "telnet/session/startup.h"
#include "telnet/session/telnet_session.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/nul_args.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <size_t N>
bool terminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> words = nul_args("telnet", data + 1, size - 1);
    const std::vector<std::string> given = words;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    auto s = std::make_unique<TelnetSession>();
    s->fullScreen = data[0] & 1;
    std::snprintf(s->serviceName, sizeof s->serviceName, "telnet");
    std::snprintf(s->printerName, sizeof s->printerName, "PRN");
    s->port = -1;
    const StartupOptions o = startup_parse_options(*s, static_cast<int>(words.size()), argv.data());
    check(terminated(o.message));
    check(o.nopens >= 0 && o.nopens <= 2);
    check(o.outcome != StartupOutcome::Error || o.message[0] != '\0');
    check(o.outcome != StartupOutcome::UnknownOption || o.message[0] == '-');
    check(s->debugFile == nullptr && s->logFile == nullptr);
    if (o.outcome == StartupOutcome::Go) {
        for (int i = 0; i < o.nopens; ++i) {
            check(o.opens[i] == 'd' || o.opens[i] == 'l');
        }
        if (o.nopens == 2) check(o.opens[0] != o.opens[1]);
        check(s->emulatorIndex >= 0 && s->emulatorIndex < kEmulatorCount);
        check(s->screenRows == 0 || s->screenRows == 24 || s->screenRows == 25 || s->screenRows == 43 ||
              s->screenRows == 50);
        check(s->screenColumns == 0 || s->screenColumns == 80 || (s->screenColumns == 132 && s->fullScreen));
        check(s->underlineColor == 0 || s->underlineColor == 14 || (s->underlineColor >= 1 && s->underlineColor <= 7));
        check(s->underlineColor != 6);
        check(s->keyboardType == 0 || (s->keyboardType >= 1 && s->keyboardType <= 15));
        check(s->port != 0);  // 0 reads as a service name
        check(std::strlen(s->configFileName) <= 80);
    }
    check(terminated(s->hostName) && terminated(s->serviceName) && terminated(s->debugFileName) &&
          terminated(s->logFileName) && terminated(s->codePageName) && terminated(s->environArgument) &&
          terminated(s->configFileName) && terminated(s->printerName) && terminated(s->terminalTypeName));
    for (size_t i = 0; i < given.size(); ++i) check(std::strcmp(argv[i], given[i].c_str()) == 0);
    return 0;
}
