#!/bin/bash
# Wide characters, emoji and combining marks as a person sees them: telnet
# -t ROW in a tmux pane (UTF-8 locale) against busybox telnetd on
# loopback, and the same commands in a plain tmux pane of the same size on
# this machine. cat of a Japanese/Chinese file (a wide character meeting the
# last column, marks, emoji) and ls of a directory of CJK names must give
# the same pane text; on the VT rows less and vim too.
# usage: cells_utf8_tmux.sh TELNET vt220|ansi|vt100|pxt|nvt
set -u
telnet=$1
row=$2
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
. "$root/testing/tmux_helpers.sh"

name="c8$row"
plain="c8p$row"
work=$(mktemp -d /tmp/cells-utf8-XXXXXX)
chmod 755 "$work"
cleanup() {
  tmux_stop "$name"
  tmux_stop "$plain"
  [ -f "$work/server/pid" ] && kill "$(cat "$work/server/pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL ($row): $*"; tmux_capture "$name" 2>/dev/null | sed 's/^/  telnet: /'; exit 1; }
for tool in tmux busybox vim less; do command -v $tool >/dev/null || fail "$tool is missing (testing/deps)"; done

# The text: a wide character meeting the last column, marks on Latin and
# CJK bases, emoji, fullwidth forms, and a line that wraps between wide
# characters.
python3 - "$work" <<'PY'
import os, sys
w = sys.argv[1]
lines = [
    "日本語のテキスト：漢字、ひらがな、カタカナ。",
    "中文文本：你好，世界！繁體字與简体字。",
    "x" * 79 + "中",
    "combining: e\u0301 a\u0308 o\u0302 \u4e2d\u0301 end",
    "emoji: \U0001F600 \U0001F389 \u2615 done",
    "ＦＵＬＬＷＩＤＴＨ ｈａｌｆ ｶﾀｶﾅ",
    "長い行：" + "あいうえお" * 9,
    "pinyin: zhōng wén, rì běn",
]
open(os.path.join(w, "cjk.txt"), "w", encoding="utf-8").write("\n".join(lines) + "\n")
d = os.path.join(w, "names")
os.mkdir(d)
for n in ["日本語.txt", "中文目录", "한국어", "emoji😀.txt", "mixed名前.md", "plain.txt"]:
    open(os.path.join(d, n), "w").close()
PY

"$root/testing/peers/telnetd_start.sh" busybox "$work/server" /bin/sh || fail "no telnet server"
port=$(cat "$work/server/port")
mkdir -p "$work/etc"
# No -utf8 switch: a UTF-8 locale sets UTF-8 host mode by default.
tmux_start "$name" 80 25 env LANG=C.UTF-8 LC_ALL= TERM=xterm-256color ETC="$work/etc" \
  "$telnet" -t "$row" -p "$port" 127.0.0.1
tmux_start "$plain" 80 25 env LANG=C.UTF-8 LC_ALL= /bin/sh

# The same setting in both shells: prompt, locale, the work directory.
setup="PS1='\$ '; export LC_ALL=C.UTF-8; cd $work; echo ready-\$((1+2))"
shell_up=no
for _ in $(seq 10); do
  tmux_keys "$name" "$setup" Enter
  tmux_wait_line "$name" '^ready-3$' 3 2>/dev/null && { shell_up=yes; break; }
done
[ "$shell_up" = yes ] || fail "no shell"
tmux_keys "$plain" "$setup" Enter
tmux_wait_line "$plain" '^ready-3$' || fail "no plain shell"

# Lines between the start and end marks of output number N.
block() { tmux_capture "$1" | sed 's/ *$//' | sed -n "/^=S$2=\$/,/^=E$2=\$/p"; }
# COMMAND run in both panes after blank lines scroll the screen clear (the
# nvt row knows no erase): its output must be the same text. The marks are
# computed by the shell, so that the typed line never matches them.
run=0
same_output() {
  local label=$1 cmd=$2
  run=$((run + 1))
  local line="seq 30 | sed 's/.*//'; echo =S\$((0+$run))=; $cmd; echo =E\$((0+$run))="
  tmux_keys "$name" "$line" Enter
  tmux_keys "$plain" "$line" Enter
  tmux_wait_line "$name" "^=E$run=\$" || fail "$label: no output"
  tmux_wait_line "$plain" "^=E$run=\$" || fail "$label: no output in the plain pane"
  block "$name" $run >"$work/telnet.txt"
  block "$plain" $run >"$work/plain.txt"
  if [ -s "$work/plain.txt" ] && cmp -s "$work/telnet.txt" "$work/plain.txt"; then
    echo "ok ($row): $label: the same as a plain pane"
  else
    echo "FAIL ($row): $label: differs from a plain pane"
    diff "$work/telnet.txt" "$work/plain.txt"
    status=1
  fi
}
same_output "cat of CJK text" "cat cjk.txt"
same_output "ls of CJK names" "ls -C names"

# A full-screen program: the whole pane, once both have drawn TEXT.
same_screen() {
  local label=$1 cmd=$2 text=$3 quit=$4
  tmux_keys "$name" "clear; $cmd" Enter
  tmux_keys "$plain" "clear; $cmd" Enter
  local i=0 ok=no
  while [ $i -lt 100 ]; do
    tmux_capture "$name" | sed 's/ *$//' >"$work/telnet.txt"
    tmux_capture "$plain" | sed 's/ *$//' >"$work/plain.txt"
    if grep -qF -- "$text" "$work/telnet.txt" && cmp -s "$work/telnet.txt" "$work/plain.txt"; then ok=yes; break; fi
    sleep 0.1
    i=$((i + 1))
  done
  if [ $ok = yes ]; then
    echo "ok ($row): $label: the same as a plain pane"
  else
    echo "FAIL ($row): $label: differs from a plain pane"
    diff "$work/telnet.txt" "$work/plain.txt"
    status=1
  fi
  tmux_keys "$name" $quit
  tmux_keys "$plain" $quit
  # The program gone, the shell's prompt is the last line again.
  tmux_wait_last "$name" '$' || fail "$label: the program did not end"
  tmux_wait_last "$plain" '$' || fail "$label: the program did not end in the plain pane"
  tmux_keys "$name" "clear; echo back-\$((2+2))" Enter
  tmux_wait_line "$name" '^back-4$' || fail "$label: the shell did not come back"
}
# vim asks the terminal for its colours (OSC 10 and 11), no VT100
# sequence: the vt100 row shows the request as text, as a VT100 does.
vim="vim -u NONE -N -n --cmd 'set t_RF= t_RB='"
case "$row" in
vt220|ansi|vt100)
  same_screen "less of CJK text" "less cjk.txt" "pinyin: zhōng" q
  same_screen "vim of CJK text" "$vim cjk.txt" "pinyin: zhōng" ": q Enter"
  same_screen "vim of a CJK name" "$vim names/日本語.txt" "names/日本語.txt" ": q Enter"
  ;;
esac

tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" || fail "no prompt"
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" || fail "telnet did not end"
[ $status = 0 ] && echo "PASS ($row)"
exit $status
