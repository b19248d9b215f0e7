#!/bin/bash
# netrc files that are not used, each with its own message: one that group
# or others can read while it holds the host's password, one over 1 MiB,
# and an entry with more macros than the table holds, whose login is
# abandoned. Against the scripted server, which takes any login and prints
# each command's verb.
. "$(dirname "$0")/lib.sh"
start_hostile plain
LOG="$SCRATCH/plain.log"
N="$SCRATCH/netrc"
mark() { MARK=$(wc -l <"$LOG"); }
since() { tail -n +$((MARK + 1)) "$LOG"; }
expect_in() {  # expect_in what file fixed-string
    if grep -qaF -- "$3" "$2"; then pass "$1"; else fail "$1: no '$3' in $2"; sed 's/^/    | /' "$2" | head -20; fi
}
expect_not_in() {
    if grep -qaF -- "$3" "$2"; then fail "$1: '$3' in $2"; else pass "$1"; fi
}
entry() { printf 'machine 127.0.0.1 login netrcuser %s\nmacdef init\npwd\n\n' "$1"; }

# mode|password words|refused?|message
while IFS='|' read -r mode words refused; do
    what="mode $mode${words:+, with a password}"
    entry "$words" >"$N"
    chmod "$mode" "$N"
    mark
    printf 'typeduser\npw\nbye\n' | NETRC="$N" run_ftp "$SCRATCH/n.out" -v 127.0.0.1 "$HPORT"
    since >"$SCRATCH/n.log"
    if [ "$refused" = yes ]; then
        expect_in "$what: refused" "$SCRATCH/n.out" \
            "Warning: $N is not used: it holds a password and group or others can read it (chmod 600 $N)."
        expect_in "$what: the name is asked" "$SCRATCH/n.out" "Name (127.0.0.1): "
        expect_not_in "$what: nothing of the file used" "$SCRATCH/n.log" "got PWD"
    else
        expect_not_in "$what: used" "$SCRATCH/n.out" "is not used"
        expect_not_in "$what: no name asked" "$SCRATCH/n.out" "Name (127.0.0.1): "
        expect_in "$what: its init macro ran" "$SCRATCH/n.log" "got PWD"
    fi
done <<'CASES'
600|password secret|no
644|password secret|yes
640|password secret|yes
604|password secret|yes
644||no
CASES

# Over 1 MiB: its own message, not the group-writable one.
{ entry "password secret"; head -c $((1 << 20)) /dev/zero | tr '\0' ' '; } >"$N"
chmod 600 "$N"
printf 'typeduser\npw\nbye\n' | NETRC="$N" run_ftp "$SCRATCH/big.out" -v 127.0.0.1 "$HPORT"
expect_in "over 1 MiB: refused" "$SCRATCH/big.out" "Warning: $N is not used: it is larger than 1 MiB."
expect_not_in "over 1 MiB: not the writable message" "$SCRATCH/big.out" "cannot write"
expect_in "over 1 MiB: the name is asked" "$SCRATCH/big.out" "Name (127.0.0.1): "

# 20 macros: the table holds 16; the login is abandoned, and says so.
{ printf 'machine 127.0.0.1 login netrcuser password secret\n'
  for i in $(seq 1 20); do printf 'macdef m%d\npwd\n\n' "$i"; done; } >"$N"
chmod 600 "$N"
mark
printf 'status\nbye\n' | NETRC="$N" run_ftp "$SCRATCH/many.out" -v 127.0.0.1 "$HPORT"
since >"$SCRATCH/many.log"
expect_in "20 macros: the limit" "$SCRATCH/many.out" "Limit of 16 macros have already been defined"
expect_in "20 macros: what follows" "$SCRATCH/many.out" \
    "Login abandoned: the netrc entry for 127.0.0.1 has a macro definition error; connection closed."
expect_in "20 macros: not connected afterwards" "$SCRATCH/many.out" "Not connected."
expect_not_in "20 macros: no USER sent" "$SCRATCH/many.log" "got USER"
finish
