# Sourced by the double-byte put benchmarks, with B (the build directory)
# and MIB set: a scratch directory W (tmpfs when there is one), a private
# vsftpd on 127.0.0.1 (PORT USER PASS), an ETC directory with the build's
# tables, and dbcs_bench's corpus of MIB MiB in $W/sjis.txt.
DIR=/tmp
[ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && DIR=/dev/shm
W=$(mktemp -d "$DIR/dbcsput.XXXXXX")
chmod 755 "$W"
trap 'kill $(cat "$W/srv/vsftpd.pid" 2>/dev/null) 2>/dev/null; rm -rf "$W"' EXIT
read -r PORT USER PASS < <("$(dirname "${BASH_SOURCE[0]}")/../testing/peers/vsftpd_ftp.sh" "$W/srv")
mkdir -p "$W/etc/DBCSCONV"
printf 'ftp\t\t21/tcp\n' >"$W/etc/services"
printf 'euc = JP\n[ftp]\ndefault = ascii\n' >"$W/etc/DBCSCONV.INI"
cp "$B"/etc/DBCSCONV/*.CNV "$W/etc/DBCSCONV/"
"$B/bench/dbcs_bench" --write "$W/sjis.txt" "$MIB"
