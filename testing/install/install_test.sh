#!/bin/sh
# What a packager checks after `cmake --install`: an install into a fresh
# prefix runs as it is (no ldconfig, no LD_LIBRARY_PATH, no ETC), a C
# program builds against it through pkg-config, every manual page renders,
# a preloaded command runs, the default configuration is in place and is
# not overwritten by a second install, and the ELF files are clean (SONAMEs,
# RUNPATH relative to the tree, nothing undefined, nothing outside the
# install rules).  usage: install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
prefix=$(mktemp -d /tmp/ntkit-install-XXXXXX)
trap 'rm -rf "$prefix" "$prefix.log" "$prefix.found" "$prefix.manifest"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset ETC LD_LIBRARY_PATH LD_PRELOAD SOCKS_SERVER SOCKS_CONF SOCKS_VERBOSE 2>/dev/null || true
# A sanitizer build's tree: its libraries need the sanitizer runtime, which
# an uninstrumented program gets only as a dependency of the preloaded
# library (so not first in the list), and a C program gets by being built
# with the same flags.
sanitize=${NTKIT_SANITIZE_FLAGS:-}
if [ -n "$sanitize" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
fi

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"
lib=$prefix/lib

# Every installed file comes from an install rule.
find "$prefix" \( -type f -o -type l \) | sort > "$prefix.found"
sort "$build/install_manifest.txt" > "$prefix.manifest"
extra=$(comm -23 "$prefix.found" "$prefix.manifest")
[ -z "$extra" ] || fail "files not from an install rule: $extra"
rm -f "$prefix.found" "$prefix.manifest"

# ELF checks: SONAMEs, RUNPATH only relative to the tree, nothing undefined.
for so in libhostres.so.1 libsockgate.so.1; do
    [ -e "$lib/$so" ] || fail "$so missing"
    readelf -d "$lib/$so" | grep -q "Library soname: \[$so\]" || fail "$so: wrong SONAME"
done
for f in "$prefix"/bin/telnet "$prefix"/bin/ftp "$lib"/*.so*; do
    [ -L "$f" ] && continue
    paths=$(readelf -d "$f" | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]/\2/p')
    case "$paths" in *"$build"*|*/work/*) fail "$f: search path into the build tree: $paths" ;; esac
    for p in $(echo "$paths" | tr ':' ' '); do
        case "$p" in '$ORIGIN'*) ;; *) fail "$f: absolute search path $p" ;; esac
    done
    case "$f" in
    *.so*) undefined=$(ldd -r "$f" 2>&1 | grep 'undefined symbol' || true)
           [ -z "$undefined" ] || fail "$f: $undefined" ;;
    esac
done

# The programs run from the installed tree alone.
"$prefix/bin/telnet" -? > "$prefix/telnet.usage" || fail "telnet -? status $?"
grep -q '^Usage: telnet' "$prefix/telnet.usage" || fail "telnet -? printed no usage"
out=$(echo quit | "$prefix/bin/ftp" 2>&1) || fail "ftp status $?"
[ -z "$out" ] || fail "a plain ftp start printed: $out"
for f in DBCSCONV.INI NTKIT.INI socks.cfg; do
    [ -f "$prefix/etc/ntkit/$f" ] || fail "default $f not installed"
done

# An edited configuration survives a second install.
echo "; edited by the administrator" >> "$prefix/etc/ntkit/NTKIT.INI"
cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1 || fail "second install"
grep -q 'edited by the administrator' "$prefix/etc/ntkit/NTKIT.INI" || fail "second install overwrote NTKIT.INI"

# A preloaded command, directly and through the wrapper.
LD_PRELOAD="$lib/libsockgate-preload.so" true || fail "preloaded true: status $?"
"$prefix/bin/sockgate-run" true || fail "sockgate-run true: status $?"
"$prefix/bin/sockgate-run" sh -c 'case "$LD_PRELOAD" in *'"$lib"'/libsockgate-preload.so*) exit 0;; esac; exit 1' ||
    fail "sockgate-run does not preload the installed library"
# The preloaded object opens the resolver library beside itself once a rule
# names a host (found in the installed hosts file; a service name is read
# from the services file without it).
printf 'direct localhost 255.255.255.255\ndirect 0.0.0.0 0.0.0.0\n' > "$prefix/rules.cfg"
python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.2", 0)); s.listen(1); print(s.getsockname()[1], flush=True)
s.settimeout(20); c, _ = s.accept(); c.close()' > "$prefix/port" &
end=$(($(date +%s) + 30))
until [ -s "$prefix/port" ] || [ "$(date +%s)" -ge "$end" ]; do sleep 0.05; done
SOCKS_CONF="$prefix/rules.cfg" LD_DEBUG=libs LD_PRELOAD="$lib/libsockgate-preload.so" python3 -c \
    "import socket; socket.create_connection(('127.0.0.2', $(cat "$prefix/port")), 5).close()" 2>"$prefix/ld.log" ||
    fail "preloaded connect with a rule that names a service: status $?"
grep -q "calling init: $lib/.*libhostres.so.1" "$prefix/ld.log" || fail "the resolver library was not opened beside the preload object"
wait

# A C program built through pkg-config against the installed headers.
export PKG_CONFIG_PATH="$lib/pkgconfig"
cflags=$(pkg-config --cflags hostres sockgate) || fail "pkg-config --cflags"
libs=$(pkg-config --libs hostres sockgate) || fail "pkg-config --libs"
case "$cflags $libs" in *"$prefix"*) ;; *) fail "pkg-config paths outside the prefix: $cflags $libs" ;; esac
[ "$(pkg-config --modversion hostres)" = "$(pkg-config --modversion sockgate)" ] || fail "two versions"
cc -std=c99 -Wall -Wextra -pedantic -Werror $sanitize $cflags "$src/testing/install/c_client.c" -o "$prefix/c_client" $libs ||
    fail "C program does not build"
c++ -std=c++17 -Wall -Wextra -Werror $sanitize -x c++ $cflags "$src/testing/install/c_client.c" -o "$prefix/cxx_client" $libs ||
    fail "the same program does not build as C++"
mkdir "$prefix/fixture"
printf '192.0.2.44 install-test-host\n' > "$prefix/fixture/hosts"
printf 'ntkit-test 4242/tcp\n' > "$prefix/fixture/services"
expect='service 4242
host install-test-host 192.0.2.44
addr 192.0.2.17
socks lookup install-test-host
options plain'
for prog in c_client cxx_client; do
    got=$(ETC="$prefix/fixture" LD_LIBRARY_PATH="$lib" "$prefix/$prog") || fail "$prog: status $?"
    [ "$got" = "$expect" ] || fail "$prog printed: $got"
done

# Every manual page renders without a warning.
pages=$(find "$prefix/share/man" -type f)
[ -n "$pages" ] || fail "no manual pages installed"
for page in $pages; do
    warn=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warn" ] || fail "$page: $warn"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "$page renders no NAME section"
done
echo "PASS"
