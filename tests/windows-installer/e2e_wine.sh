#!/usr/bin/env bash
# End-to-end: the cross-built ferrovan-setup.exe under Wine on a virtual X display, in a fresh
# Wine prefix with a private HOME, four times:
#   1. folder-choice mode: a folder made with the new-folder dialog (its name typed, one forbidden
#      character in it) beside the documents folder is chosen; the tree installed there, the
#      Ferrovan.lnk shortcut (read back through IShellLinkW), the font registration and its
#      broadcast, the success message and the launch with FIRST_RUN are checked;
#   2. update mode through an AppPath value set with `wine reg add`: installs over that folder;
#   3. update mode again while the installed Ferrovan.exe runs: the run finds it among the
#      processes before writing anything, shows the running-application message, replaces
#      nothing and starts no second copy;
#   4. update mode over a folder whose name is outside the ANSI code page: the shortcut, the font
#      and the launch all reach it.
# The shipped program is driven as a user drives it: its button and its message boxes are
# clicked with real X input (xdotool); ferrovan-check.exe reads what the windows show and what the
# run left. Every wait has a timeout. Exit 77 (skipped) when Wine, Xvfb or xdotool is missing.
set -uo pipefail
BUILD=$1
BIN="$BUILD/bin"
for tool in wine wineserver winepath Xvfb xdotool cmp; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
WORK=$(mktemp -d /tmp/ferrovan-wine-e2e.XXXXXX)
export HOME="$WORK/home" WINEPREFIX="$WORK/prefix" WINEDEBUG=-all
# No Mono or Gecko installers, and no desktop entries made from the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
XPID=
cleanup() {
  wineserver -k 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
XPID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$WORK/display")"
export DISPLAY
wine wineboot --init >/dev/null 2>&1
wineserver -w

unix() { winepath -u "$1" 2>/dev/null; }

fails=0
check() { # $1: description, rest: command
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

CHECK() { wine "$BIN/ferrovan-check.exe" "$@" 2>/dev/null | tr -d '\r'; }
# ferrovan-check with arguments outside ASCII: Wine reads them in the locale's character set.
CHECK8() { LC_ALL=C.UTF-8 CHECK "$@"; }
# A value "name=..." of ferrovan-check's output.
field() { sed -n "s/^$1=//p"; }

# until SECONDS COMMAND...: repeats COMMAND until it succeeds; false when time runs out.
until_ok() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt "$end" ] || return 1; sleep 0.2; done
}
# The installer window on screen: a visible X window named as its caption ("  ").
window_up() { xdotool search --onlyvisible --name '^  $' >/dev/null 2>&1; }
# The window painted: its frame (#265527) is in a screenshot of the screen, kept as $1.
painted() {
  command -v import >/dev/null || return 0
  import -display "$DISPLAY" -window root "$1" 2>/dev/null &&
    [ "$(convert "$1" -crop 1x768+512+0 -depth 8 txt:- 2>/dev/null | grep -c '#265527')" -gt 0 ]
}
# Moves the pointer to the screen point "X Y" and clicks: real X input.
click_at() {
  local x y
  read -r x y <<<"$1"
  [ -n "$y" ] && xdotool mousemove --sync "$x" "$y" click 1
}
# The screen point of the visible control showing $2 in the visible window titled $1, as "X Y".
point() { CHECK8 point "$1" "$2" | field '[xy]' | paste -sd' '; }

# The installer window shows the text $1 in a visible control.
shows() { [ -n "$(CHECK8 point '  ' "$1")" ]; }

# The new-folder dialog on screen.
dialog_up() { xdotool search --onlyvisible --name '^Új mappa létrehozása$' >/dev/null 2>&1; }
dialog_gone() { ! dialog_up; }
# New folder: clicks "Új mappa", types $1 into the dialog and presses Enter, all as X input.
new_folder() {
  check "the new-folder button is found" test -n "$(point '  ' 'Új mappa')"
  click_at "$(point '  ' 'Új mappa')"
  check "the new-folder dialog opens" until_ok 20 dialog_up
  xdotool type --delay 30 "$1"
  xdotool key Return
  check "the new-folder dialog closes" until_ok 20 dialog_gone
}
# The new folder of the first run: the '*' typed into its name is not inserted.
new_folder_ujmappa() { new_folder 'uj*mappa'; }

# run NAME [TEXT [BEFORE]]: one installer run. Waits for the window (screenshot NAME.png), checks
# that it shows TEXT when one is given, calls the function BEFORE when one is given, clicks
# "Telepítés indítása", then clicks away every box the installer shows until it ends; each box's
# "title: text" goes to NAME.boxes.
run() {
  local name=$1 shows=${2:-} before=${3:-} boxes=$WORK/$1.boxes
  : >"$boxes"
  FERROVAN_AUTOCLOSE=1 timeout 120 wine "$BIN/ferrovan-setup.exe" >"$WORK/$name.out" 2>&1 &
  local pid=$!
  check "$name: the installer window appears" until_ok 60 window_up
  check "$name: the window is painted" until_ok 20 painted "$WORK/$name.png"
  [ -z "$shows" ] || check "$name: the window shows $shows" shows "$shows"
  [ -z "$before" ] || "$before"
  local at
  at=$(point '  ' 'Telepítés indítása')
  check "$name: the run button is found" test -n "$at"
  click_at "$at"
  local last="" box end=$((SECONDS + 100))
  while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $end ]; do
    box=$(CHECK box)
    if [ -n "$box" ]; then
      local hwnd
      hwnd=$(echo "$box" | field hwnd)
      if [ "$hwnd" != "$last" ]; then
        echo "$(echo "$box" | field title): $(echo "$box" | field text)" >>"$boxes"
        last=$hwnd
      fi
      click_at "$(echo "$box" | field button)"
    fi
    sleep 0.2
  done
  wait $pid
  local rc=$?
  echo "--- $name (exit $rc), boxes:"; cat "$boxes"
  check "$name: the installer ended by itself" test $rc = 0
}
# The boxes of a run: exactly the one message $2 (the title is the application's).
only_box() { [ "$(cat "$1")" = "$TITLE: $2" ]; }
# Waits until the launched program has written its log line (it is started detached).
logged() { local n; n=$(grep -c '^args=' "$1" 2>/dev/null); [ "${n:-0}" -ge "$2" ]; }
await_log() { until_ok 30 logged "$1" "$2"; }

TITLE='Az elektronikus pályázat kitöltő telepítője'
SUCCESS='Telepítés sikeresen befejeződött.\r\n\r\nA kitöltőprogram használata elött \r\nkérjük indítsa újra a számítógépét!'
RUNNING='A telepítés nem lehetséges, mert a kitöltőprogram jelenleg is fut. Kérem lépjen ki a kitöltőprogramból és futtassa újra a telepítőt.'

# ---- 1. folder-choice mode -----------------------------------------------------------------------
# The folder list starts at the folder that holds the documents folder; a new folder made there
# through the dialog becomes the chosen one.
DOCS=$(CHECK documents | field documents)
echo "documents folder: $DOCS"
check "the documents folder is known" test -n "$DOCS"
DOCS=${DOCS%\\}                   # the shell may name it with a trailing separator
TW="${DOCS%\\*}\\ujmappa\\Ferrovan"   # the target folder, as Windows names it
T=$(unix "$TW")
# A top-level window of another program, listening for the font change broadcast.
wine "$BIN/ferrovan-check.exe" fontchange 100 >"$WORK/fontchange.out" 2>/dev/null &
LISTENER=$!
check "a window listens for the font change" until_ok 30 grep -qs '^listening=1' "$WORK/fontchange.out"
run 1-folder-choice "" new_folder_ujmappa
B1=$WORK/1-folder-choice.boxes
check "Ferrovan.exe is the payload's program" cmp -s "$T/Ferrovan.exe" "$BIN/Ferrovan.exe"
for d in Kezikonyv_elemei Adatlap PyLib Torzs; do check "$d\\ exists" test -d "$T/$d"; done
check "nested folders survive" test -f "$T/Kezikonyv_elemei/kepek/stilus.css"
check "Hungarian names survive" test -f "$T/Adatlap/sablonok/Árvíztűrő tükörfúrógép.xml"
check "the HTML pages are installed" test -f "$T/Olvass_el.html" -a -f "$T/Licenc.html"
check "Torzs10018.pck equals Torzs.zip" cmp -s "$T/Torzs/Torzs10018.pck" "$BUILD/installer/win32/payload/Torzs.zip"
check "no DataPack.* left" test -z "$(find "$T" -name 'DataPack.*')"
check "no nested archives left" test -z "$(find "$T" -name '*.zip')"
attr=$(CHECK attr "$TW\\PyLib" | field attr)
check "PyLib is hidden and system ($attr)" test -n "$attr" -a $(( attr & 6 )) = 6
DESK=$(CHECK desktop | field desktop)
LNK=$(CHECK lnk "${DESK%\\}\\Ferrovan.lnk")
check "Ferrovan.lnk starts $TW\\Ferrovan.exe" test "$(echo "$LNK" | field path)" = "$TW\\Ferrovan.exe"
check "Ferrovan.lnk works in $TW\\" test "$(echo "$LNK" | field workdir | sed 's/\\$//')" = "$TW"
# The font: a copy in the user's fonts folder, named under HKCU's Fonts key, and the change told
# to the other programs' windows. A failed registration would have shown its message.
FONTKEY='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
FONT=$(wine reg query "$FONTKEY" /v 'IDAutomationHC39M_Free (TrueType)' 2>/dev/null | tr -d '\r' |
  sed -n 's/.*REG_SZ[[:space:]]*//p')
check "the font is installed for the user" cmp -s "$(unix "$FONT")" "$T/IDAutomationHC39M_Free.ttf"
wait $LISTENER
check "the font change was broadcast" grep -q '^fontchange=1' "$WORK/fontchange.out"
check "only the success message was shown" only_box "$B1" "$SUCCESS"
check "the program ran with FIRST_RUN" await_log "$T/Ferrovan.log" 1
check "its argument was FIRST_RUN" grep -qx $'args=FIRST_RUN\r\\?' "$T/Ferrovan.log"
check "its working folder was the installed folder" grep -qx "cwd=$(printf '%s' "$TW" | sed 's/\\/\\\\/g')\\\\\\?" "$T/Ferrovan.log"

# ---- 2. update mode through the registry ---------------------------------------------------------
U="$WINEPREFIX/drive_c/Frissites"
mkdir -p "$U"
echo "old program" >"$U/Ferrovan.exe"
echo "old page" >"$U/Licenc.html"
wine reg add 'HKCU\Software\Larkspur\Ferrovan' /v AppPath /t REG_SZ /d "C:\\Frissites\\" /f >/dev/null 2>&1
wineserver -w
run 2-update "C:\\Frissites\\"
check "the old program was replaced" cmp -s "$U/Ferrovan.exe" "$BIN/Ferrovan.exe"
check "the old page was replaced" cmp -s "$U/Licenc.html" "$T/Licenc.html"
check "the data package is in place" test -f "$U/Torzs/Torzs10018.pck"
check "no Ferrovan folder made inside it" test ! -e "$U/Ferrovan"
check "only the success message was shown" only_box "$WORK/2-update.boxes" "$SUCCESS"
check "the program ran there with FIRST_RUN" await_log "$U/Ferrovan.log" 1
check "the first installation was left alone" test "$(grep -c '^args=' "$T/Ferrovan.log")" = 1

# ---- 3. the application is running -------------------------------------------------------------
# The installed program runs from C:\Frissites; its FIRST_RUN log line tells that it is up.
rm -f "$U/Licenc.html"
FERROVAN_AUTOCLOSE=120 wine 'C:\Frissites\Ferrovan.exe' FIRST_RUN >/dev/null 2>&1 &
APP=$!
check "Ferrovan.exe is running" await_log "$U/Ferrovan.log" 2
run 3-running "C:\\Frissites\\"
check "only the running-application message was shown" only_box "$WORK/3-running.boxes" "$RUNNING"
check "nothing was replaced" test ! -e "$U/Licenc.html" -a ! -e "$U/DataPack.res"
kill "$APP" 2>/dev/null
wineserver -w

# ---- 4. a folder name outside the ANSI code page ---------------------------------------------------
A="$WINEPREFIX/drive_c/árvíztűrő mappa"
mkdir -p "$A"
echo "old program" >"$A/Ferrovan.exe"
LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Larkspur\Ferrovan' /v AppPath /t REG_SZ /d "C:\\árvíztűrő mappa\\" /f >/dev/null 2>&1
wineserver -w
AW='C:\árvíztűrő mappa'
run 4-wide "$AW\\"
check "the program was installed there" cmp -s "$A/Ferrovan.exe" "$BIN/Ferrovan.exe"
check "the font file was installed there" test -f "$A/IDAutomationHC39M_Free.ttf"
check "only the success message was shown" only_box "$WORK/4-wide.boxes" "$SUCCESS"
LNK=$(CHECK lnk "${DESK%\\}\\Ferrovan.lnk")
check "Ferrovan.lnk starts $AW\\Ferrovan.exe" test "$(echo "$LNK" | field path)" = "$AW\\Ferrovan.exe"
check "the program ran there with FIRST_RUN" await_log "$A/Ferrovan.log" 1
# Run 3 started no second copy: by now a launch from run 3 would have written its line.
check "the program in C:\\Frissites was started only twice" test "$(grep -c '^args=' "$U/Ferrovan.log")" = 2

# Update mode shows the rule Panel5 (#265527) where folder-choice mode shows the directory list.
if command -v convert >/dev/null && [ -f "$WORK/1-folder-choice.png" ] && [ -f "$WORK/2-update.png" ]; then
  # The frame (#265527) starts the client area: the first such pixel of the window's middle
  # column; the rule is 2 px high at client y 148 (Panel1 at 2, the page at 37, the rule at 109).
  column() { convert "$1" -crop 1x768+512+0 -depth 8 txt:- 2>/dev/null; }
  pixel() {
    local top
    top=$(column "$1" | grep -m1 '#265527' | sed 's/^0,\([0-9]*\):.*/\1/')
    [ -n "$top" ] && column "$1" | grep "^0,$((top + 148)):" | grep -o '#[0-9A-F]\{6\}' | head -1
  }
  check "folder-choice window has no rule" test "$(pixel "$WORK/1-folder-choice.png")" != "#265527"
  check "update window shows the rule" test "$(pixel "$WORK/2-update.png")" = "#265527"
  # The caption of btnRun (client 327, 288, 163 x 33) is drawn in #265527 as every text is; the
  # client's left edge is the first frame pixel of the frame's second row.
  caption_colour() {
    local top left
    top=$(column "$1" | grep -m1 '#265527' | sed 's/^0,\([0-9]*\):.*/\1/')
    [ -n "$top" ] || return 1
    left=$(convert "$1" -crop "1024x1+0+$((top + 1))" -depth 8 txt:- 2>/dev/null | grep -m1 '#265527' |
      sed 's/^\([0-9]*\),.*/\1/')
    [ -n "$left" ] || return 1
    local n # counted, not grep -q: that would end convert early, which pipefail counts as failure
    n=$(convert "$1" -crop "155x25+$((left + 331))+$((top + 292))" -depth 8 txt:- 2>/dev/null | grep -c '#265527')
    [ "${n:-0}" -gt 0 ]
  }
  check "the run button's caption is #265527" caption_colour "$WORK/1-folder-choice.png"
fi
if [ -n "${KS_E2E_SHOTS:-}" ]; then mkdir -p "$KS_E2E_SHOTS" && cp "$WORK"/*.png "$KS_E2E_SHOTS"/ 2>/dev/null; fi
[ $fails = 0 ] || { echo "$fails check(s) failed"; exit 1; }
echo "all checks passed"
