#!/bin/bash
# The jis put next to nkf on dbcs_bench's CP932 corpus: a real put through
# a private vsftpd on 127.0.0.1, the stored file compared byte for byte
# with nkf's CP50221 (and with iconv's ISO-2022-JP-3 for reference).
#   bench/dbcs_jis_check.sh BUILD_DIR [MiB]     (default 64)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
B=$(readlink -f "$1")
MIB=${2:-64}
. "$SRC/bench/dbcs_server.sh"
{ printf '%s\n%s\n' "$USER" "$PASS"; echo jis; echo "put $W/sjis.txt jis.txt"; echo bye; } |
    ETC="$W/etc" "$B/ftp/ftp" -v 127.0.0.1 "$PORT" >"$W/put.log" 2>&1
grep -q '^226 ' "$W/put.log" || { echo "put failed:"; cat "$W/put.log"; exit 1; }
nkf -m0 -x --ic=CP932 --oc=CP50221 "$W/sjis.txt" >"$W/nkf.txt"
iconv -f CP932 -t ISO-2022-JP-3 "$W/sjis.txt" >"$W/iconv.txt" 2>/dev/null || echo "(iconv skipped characters)"
lines=$(wc -l <"$W/sjis.txt")
open=$(LC_ALL=C grep -ac $'\x1b\\$B[^\x1b]*$\\|\x1b(I[^\x1b]*$' "$W/srv/root/jis.txt" || true)
echo "corpus: $(stat -c %s "$W/sjis.txt") bytes, $lines lines; lines of the put ending in kanji or kana: $open"
for ref in nkf iconv; do
    if cmp -s "$W/srv/root/jis.txt" "$W/$ref.txt"; then
        echo "jis put = $ref: identical ($(stat -c %s "$W/$ref.txt") bytes)"
    else
        echo "jis put != $ref: $(cmp "$W/srv/root/jis.txt" "$W/$ref.txt" 2>&1 | head -1)"
    fi
done
