// Throughput of the Japanese converters next to iconv(3) and nkf, on the
// same CP932 text, in the 8 KiB blocks of a transfer.
//
// The shared stream generators make terminal streams only, so the CP932
// corpus is made by sjis_corpus.h (the converter tests use it too).
//
// Usage: dbcs_bench [MiB]   (default 64); dbcs_bench --write FILE MiB
// writes the corpus alone (bench/dbcs_put.sh). Needs the generated .CNV tables
// (NTKIT_CNV_ETC at build time, or ETC at run time) and nkf on PATH.
#include <iconv.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ftp/dbcs/convert.h"
#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/tests/sjis_corpus.h"

namespace {

using Bytes = std::string;
constexpr size_t BLOCK = 8192;

// CPU seconds of this process and of its waited-for children: the machine
// is shared, so wall time would measure the neighbours.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    auto tv = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6; };
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9 + tv(ru.ru_utime) + tv(ru.ru_stime);
}

// Best of three runs, in MiB of input per CPU second.
double best(size_t size, const std::function<void()>& f) {
    double t = 1e30;
    for (int i = 0; i < 3; ++i) {
        double a = cpu_seconds();
        f();
        t = std::min(t, cpu_seconds() - a);
    }
    return static_cast<double>(size) / (1024.0 * 1024.0) / t;
}

// A converter over `in` in transfer blocks, one output buffer reused as
// the engine does; the output is kept in `out` when asked.
void ours(Converter conv, const Bytes& in, Bytes* out) {
    ConvBuffer buf{static_cast<unsigned char*>(std::malloc(BLOCK)), BLOCK};
    ConversionCarry carry{};
    if (out) out->clear();
    for (size_t at = 0; at < in.size(); at += BLOCK) {
        size_t n = std::min(BLOCK, in.size() - at), len = 0;
        int rc = conv({reinterpret_cast<const unsigned char*>(in.data()) + at, n}, buf, carry, len);
        if (rc != CONV_DONE) {
            std::fprintf(stderr, "converter stopped (%d) at block %zu\n", rc, at / BLOCK);
            std::exit(1);
        }
        if (out) out->append(reinterpret_cast<char*>(buf.data), len);
    }
    size_t len = 0;
    conversion_flush(carry, buf, len);
    std::free(buf.data);
}

// iconv over `in` in transfer blocks; an incomplete character waits for
// the next block, one it cannot convert is skipped (and counted).
size_t with_iconv(const char* from, const char* to, const Bytes& in, Bytes* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "no iconv %s -> %s\n", from, to);
        std::exit(1);
    }
    std::vector<char> obuf(BLOCK * 4 + 64);
    char pend[BLOCK + 16];
    size_t have = 0, skipped = 0;
    if (out) out->clear();
    for (size_t at = 0; at < in.size(); at += BLOCK) {
        size_t n = std::min(BLOCK, in.size() - at);
        std::memcpy(pend + have, in.data() + at, n);
        char* ip = pend;
        size_t il = have + n;
        while (il > 0) {
            char* op = obuf.data();
            size_t ol = obuf.size();
            size_t r = iconv(cd, &ip, &il, &op, &ol);
            if (out) out->append(obuf.data(), static_cast<size_t>(op - obuf.data()));
            if (r != static_cast<size_t>(-1)) break;
            if (errno == EINVAL) break;  // incomplete: carried
            if (errno == EILSEQ) {
                ++skipped;
                ++ip;
                --il;
            }
        }
        std::memmove(pend, ip, il);
        have = il;
    }
    iconv_close(cd);
    return skipped;
}

std::string tmp_dir() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

// Wall time of nkf over a file, output discarded; 0 when nkf is missing.
double with_nkf(const char* args, const std::string& file, size_t size) {
    if (std::system("command -v nkf >/dev/null 2>&1") != 0) return 0;
    std::string cmd = "nkf " + std::string(args) + " <" + file + " >/dev/null";
    return best(size, [&] {
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "nkf failed\n");
    });
}

void row(const char* what, double mine, double theirs, const char* who) {
    std::printf("| %-34s | %8.1f | %8.1f | %-28s | %5.1fx |\n", what, mine, theirs, who, theirs > 0 ? mine / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {  // the corpus alone, for the put benchmark
        std::ofstream(argv[2], std::ios::binary) << sjis_corpus(std::strtoul(argv[3], nullptr, 10) << 20);
        return 0;
    }
    size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    if (!std::getenv("ETC")) setenv("ETC", NTKIT_CNV_ETC, 1);
    ResetCnvParameters();  // ESC $ B, ESC ( B, ESC ( I, as ftp starts
    Bytes sjis = sjis_corpus(mib << 20);
    std::printf("corpus: %zu bytes of CP932 text, %zu-byte blocks\n", sjis.size(), BLOCK);

    if (SetupConversionTable(TT_EUC_JP) != 0) {
        std::fprintf(stderr, "no EUC tables under %s/DBCSCONV\n", std::getenv("ETC"));
        return 1;
    }
    Bytes euc, jis, back;
    ours(sjis_to_eucjp, sjis, &euc);
    double s2e = best(sjis.size(), [&] { ours(sjis_to_eucjp, sjis, nullptr); });
    double e2s = best(euc.size(), [&] { ours(eucjp_to_sjis, euc, nullptr); });
    ours(eucjp_to_sjis, euc, &back);
    if (back != sjis) std::printf("note: EUC round trip differs (code page duplicates)\n");
    Bytes ieuc;
    with_iconv("CP932", "EUC-JP-MS", sjis, &ieuc);
    if (ieuc != euc) std::printf("WARNING: EUC output differs from iconv\n");
    double i_s2e = best(sjis.size(), [&] { with_iconv("CP932", "EUC-JP-MS", sjis, nullptr); });
    double i_e2s = best(euc.size(), [&] { with_iconv("EUC-JP-MS", "CP932", euc, nullptr); });

    CloseOldTable(texttype);
    if (SetupConversionTable(TT_JIS83) != 0) {
        std::fprintf(stderr, "no JIS tables\n");
        return 1;
    }
    ours(sjis_to_jis, sjis, &jis);
    double s2j = best(sjis.size(), [&] { ours(sjis_to_jis, sjis, nullptr); });
    double j2s = best(jis.size(), [&] { ours(jis_to_sjis, jis, nullptr); });
    ours(jis_to_sjis, jis, &back);
    if (back != sjis) std::printf("note: JIS round trip differs (code page duplicates)\n");
    Bytes ijis;
    size_t skipped = with_iconv("CP932", "ISO-2022-JP-3", sjis, &ijis);
    double i_s2j = best(sjis.size(), [&] { with_iconv("CP932", "ISO-2022-JP-3", sjis, nullptr); });
    double i_j2s = best(ijis.size(), [&] { with_iconv("ISO-2022-JP-3", "CP932", ijis, nullptr); });

    std::string dir = tmp_dir();
    std::string fs = dir + "/dbcs_bench_sjis." + std::to_string(getpid());
    std::string fj = dir + "/dbcs_bench_jis." + std::to_string(getpid());
    std::ofstream(fs, std::ios::binary) << sjis;
    std::ofstream(fj, std::ios::binary) << jis;
    double n_s2j = with_nkf("-m0 -x --ic=CP932 --oc=CP50221", fs, sjis.size());
    double n_j2s = with_nkf("-m0 -x --ic=CP50221 --oc=CP932", fj, jis.size());
    double n_s2e = with_nkf("-m0 -x --ic=CP932 --oc=eucJP-ms", fs, sjis.size());
    unlink(fs.c_str());
    unlink(fj.c_str());

    std::printf("\n| %-34s | %8s | %8s | %-28s | %6s |\n", "converter (MiB/CPU-s of input)", "ntkit", "peer", "peer", "ratio");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(30, '-').c_str(), std::string(8, '-').c_str());
    row("sjis_to_eucjp", s2e, i_s2e, "iconv CP932->EUC-JP-MS");
    row("sjis_to_eucjp", s2e, n_s2e, "nkf CP932->eucJP-ms");
    row("eucjp_to_sjis", e2s, i_e2s, "iconv EUC-JP-MS->CP932");
    row("sjis_to_jis", s2j, i_s2j, "iconv CP932->ISO-2022-JP-3");
    row("sjis_to_jis", s2j, n_s2j, "nkf CP932->CP50221");
    row("jis_to_sjis", j2s, i_j2s, "iconv ISO-2022-JP-3->CP932");
    row("jis_to_sjis", j2s, n_j2s, "nkf CP50221->CP932");
    std::printf("\n(iconv skipped %zu characters ISO-2022-JP-3 has no form for; nkf figures are its CPU time, start included)\n", skipped);
    return 0;
}
