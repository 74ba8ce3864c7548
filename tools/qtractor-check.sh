#!/usr/bin/env bash
# Checks the plug-in's editor in a real host, Qtractor, on a virtual display.
#
# Opens a session with a MIDI track that holds the plug-in and a looped clip,
# opens the editor in Qtractor's plug-in window, plays the clip, drags a dial,
# opens and closes the parameter popup and a settings popup, closes and reopens
# the editor, saves the session and draws a patch cord, and writes a PNG after
# each step, for the light and the dark theme. Look at the pictures: the script
# checks only what pixels can tell (the editor moves while playing, the dial
# turned, a closed popup leaves the editor as it was, the reopened editor keeps
# the dial, the cord is drawn), that the cord marks the saved session modified
# in Qtractor's title while the idle editor does not, that nothing crashed and
# that Qtractor's output holds no X error.
#
# Not run by CI: it needs Qtractor, JACK and X tools, which it installs with
# apt-get when they are missing (they are not build dependencies). Everything
# it starts runs under a scratch HOME and XDG folders, on a free display and a
# JACK server of its own, and is stopped at the end.
#
# Exit status: 0 every check passed, 1 a check failed (the summary, the log
# and the pictures say which), 2 wrong use or a missing tool or build.
set -uo pipefail

usage() {
  cat <<'EOF'
Usage: tools/qtractor-check.sh [options]

  --out DIR       folder for the pictures and logs (default: build/qtractor-check)
  --clap FILE     the plug-in to check (default: build it for Release in build/release)
  --standin DIR   the ALSA sequencer stand-in's sources (default: $ROVOV_SEQ_STANDIN,
                  else ../shared/tools/alsa-seq-standin beside the repository or,
                  for a git worktree, beside its main checkout)
  --themes LIST   themes to check, comma separated: light,dark (default: both)
  --no-install    do not install missing packages; stop instead
  --keep-scratch  keep the scratch folder (session, Qtractor's settings, raw pictures)
  -h, --help      this text
EOF
}

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$repo/build/qtractor-check"
clap=""
standin="${ROVOV_SEQ_STANDIN:-}"
themes="light,dark"
install=1
keep=0

while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --clap) clap="${2:?--clap needs a file}"; shift 2 ;;
    --standin) standin="${2:?--standin needs a folder}"; shift 2 ;;
    --themes) themes="${2:?--themes needs a list}"; shift 2 ;;
    --no-install) install=0; shift ;;
    --keep-scratch) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
for t in ${themes//,/ }; do
  case "$t" in light|dark) ;; *) echo "unknown theme: $t (light or dark)" >&2; exit 2 ;; esac
done

log() { printf '== %s\n' "$*"; }
failures=()
fail() { printf 'FAIL: %s\n' "$*"; failures+=("$*"); }
ok() { printf 'ok: %s\n' "$*"; }

# ------------------------------------------------------------------ packages
packages=(qtractor jackd2 xvfb xdotool x11-apps x11-utils netpbm libasound2-dev libx11-dev gcc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ $install -eq 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    exit 2
  fi
  log "installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  apt_install() {
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      -o DPkg::Lock::Timeout=600 "${missing[@]}"
  }
  # A machine that never fetched the package lists needs them first.
  if ! apt_install && ! { "${sudo_cmd[@]}" apt-get update && apt_install; }; then
    echo "could not install ${missing[*]}" >&2
    exit 2
  fi
fi

mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
rm -f "$out"/*.png "$out"/*.log
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qtractor-check.XXXXXX") || exit 2

# -------------------------------------------------------- processes we start
pids=()
stop_pid() { # TERM, then KILL after five seconds
  local pid=$1 i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
}
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_pid "${pids[$i]}"; done
  wait 2>/dev/null
  if [ $keep -eq 1 ]; then echo "scratch folder kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# -------------------------------------------------------------- small tools
if [ -z "$standin" ]; then
  # Beside the repository; for a linked worktree, beside its main checkout.
  standin="$repo/../shared/tools/alsa-seq-standin"
  if [ ! -d "$standin" ] && common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    [ -d "$(dirname "$common")/../shared/tools/alsa-seq-standin" ] &&
      standin="$(dirname "$common")/../shared/tools/alsa-seq-standin"
  fi
fi
if [ ! -f "$standin/fakeseq.c" ] || [ ! -f "$standin/fakeseq.map" ]; then
  echo "no ALSA sequencer stand-in in $standin (fakeseq.c, fakeseq.map): give --standin" >&2
  exit 2
fi
log "building the ALSA sequencer stand-in from $standin"
if ! gcc -shared -fPIC -O2 -Wl,--version-script="$standin/fakeseq.map" "$standin/fakeseq.c" \
     -o "$scratch/libfakeseq.so"; then
  echo "the stand-in did not build" >&2
  exit 2
fi

# wm-close: asks a window to close as a window manager's close button does.
# ppm: "diff A B [x y w h]" prints how many pixels of the region differ by more
# than 24 in a channel and their bounding box; "compose OUT W H" reads
# "x y file" lines and pastes the files, clipped, onto a black screen.
cat >"$scratch/tools.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct { int w, h; unsigned char* p; } Image;

static int readImage(const char* path, Image* im) {
    FILE* f = fopen(path, "rb");
    int maxval;
    if (!f) return 0;
    if (fscanf(f, "P6 %d %d %d", &im->w, &im->h, &maxval) != 3 || maxval != 255) { fclose(f); return 0; }
    fgetc(f);
    im->p = malloc((size_t)im->w * im->h * 3);
    if (!im->p || fread(im->p, 3, (size_t)im->w * im->h, f) != (size_t)im->w * im->h) { fclose(f); return 0; }
    fclose(f);
    return 1;
}

static int wmClose(const char* id) {
    Display* d = XOpenDisplay(NULL);
    XEvent e;
    if (!d) return 1;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)strtoul(id, NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}

static int diff(int argc, char** argv) {
    Image a, b;
    int x0, y0, x1, y1, count = 0, bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
    if (!readImage(argv[2], &a) || !readImage(argv[3], &b) || a.w != b.w || a.h != b.h) return 1;
    x0 = argc > 7 ? atoi(argv[4]) : 0;
    y0 = argc > 7 ? atoi(argv[5]) : 0;
    x1 = argc > 7 ? x0 + atoi(argv[6]) : a.w;
    y1 = argc > 7 ? y0 + atoi(argv[7]) : a.h;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > a.w) x1 = a.w;
    if (y1 > a.h) y1 = a.h;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = a.p + ((size_t)y * a.w + x) * 3;
            const unsigned char* q = b.p + ((size_t)y * b.w + x) * 3;
            if (abs(p[0] - q[0]) > 24 || abs(p[1] - q[1]) > 24 || abs(p[2] - q[2]) > 24) {
                ++count;
                if (x < bx0) bx0 = x;
                if (y < by0) by0 = y;
                if (x > bx1) bx1 = x;
                if (y > by1) by1 = y;
            }
        }
    if (count == 0) printf("0 0 0 0 0\n");
    else printf("%d %d %d %d %d\n", count, bx0, by0, bx1 - bx0 + 1, by1 - by0 + 1);
    return 0;
}

static int compose(char** argv) {
    Image s, w;
    char path[4096];
    int x, y;
    FILE* f;
    s.w = atoi(argv[3]);
    s.h = atoi(argv[4]);
    s.p = calloc((size_t)s.w * s.h, 3);
    while (scanf("%d %d %4095s", &x, &y, path) == 3) {
        if (!readImage(path, &w)) continue;
        for (int r = 0; r < w.h; ++r)
            for (int c = 0; c < w.w; ++c)
                if (x + c >= 0 && x + c < s.w && y + r >= 0 && y + r < s.h)
                    memcpy(s.p + ((size_t)(y + r) * s.w + x + c) * 3, w.p + ((size_t)r * w.w + c) * 3, 3);
        free(w.p);
    }
    f = fopen(argv[2], "wb");
    if (!f) return 1;
    fprintf(f, "P6\n%d %d\n255\n", s.w, s.h);
    fwrite(s.p, 3, (size_t)s.w * s.h, f);
    return fclose(f) != 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "wm-close") == 0) return wmClose(argv[2]);
    if ((argc == 4 || argc == 8) && strcmp(argv[1], "diff") == 0) return diff(argc, argv);
    if (argc == 5 && strcmp(argv[1], "compose") == 0) return compose(argv);
    fprintf(stderr, "usage: tools wm-close ID | diff A B [x y w h] | compose OUT W H\n");
    return 2;
}
EOF
if ! gcc -O2 -std=c99 "$scratch/tools.c" -o "$scratch/tools" -lX11; then
  echo "the check's helper did not build" >&2
  exit 2
fi
tool="$scratch/tools"

# ----------------------------------------------------------------- the plug-in
if [ -z "$clap" ]; then
  log "building the plug-in for Release (build/release, log in $out/build.log)"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if ! cmake -S "$repo" -B "$repo/build/release" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >"$out/build.log" 2>&1 ||
     ! cmake --build "$repo/build/release" --target rovov_clap -j "$(nproc)" >>"$out/build.log" 2>&1; then
    echo "the plug-in did not build: see $out/build.log" >&2
    exit 2
  fi
  clap="$repo/build/release/Rovov 2.clap"
fi
if [ ! -f "$clap" ]; then
  echo "no plug-in at $clap" >&2
  exit 2
fi
clap="$(cd "$(dirname "$clap")" && pwd)/$(basename "$clap")"
log "plug-in: $clap"

# -------------------------------------------------------------- display, JACK
screen_w=1600 screen_h=1000
log "starting Xvfb"
exec {dispfd}>"$scratch/display"
Xvfb -displayfd "$dispfd" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
exec {dispfd}>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
if [ ! -s "$scratch/display" ]; then
  echo "Xvfb did not start: see $out/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$(head -n1 "$scratch/display")"
log "display $DISPLAY"

export JACK_DEFAULT_SERVER="rovov-check-$$"
log "starting JACK with the dummy driver (server $JACK_DEFAULT_SERVER)"
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$out/jackd.log" 2>&1 &
pids+=($!)
if ! timeout 20 jack_wait -w >/dev/null 2>&1; then
  echo "JACK did not start: see $out/jackd.log" >&2
  exit 2
fi
transport() { printf '%s\nquit\n' "$1" | timeout 10 jack_transport >/dev/null 2>&1; }

# ------------------------------------------------------------------- windows
# Visible windows whose title contains $1, one id a line.
windows_titled() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    xdotool getwindowname "$w" 2>/dev/null | grep -qF -- "$1" && echo "$w"
  done
}
# Waits up to $2 seconds for a window titled $1 and prints its id.
wait_window() {
  local w
  for _ in $(seq $((${2:-20} * 5))); do
    w=$(windows_titled "$1" | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
# Waits up to $2 seconds until no window titled $1 is visible.
wait_gone() {
  for _ in $(seq $((${2:-10} * 5))); do
    [ -z "$(windows_titled "$1")" ] && return 0
    sleep 0.2
  done
  return 1
}
window_title() { xdotool getwindowname "$1" 2>/dev/null; }
# Waits up to $3 seconds until the title of window $1 holds (wait_title_with)
# or does not hold (wait_title_without) the text $2.
wait_title_with() {
  for _ in $(seq $(($3 * 5))); do
    [[ "$(window_title "$1")" == *"$2"* ]] && return 0
    sleep 0.2
  done
  return 1
}
wait_title_without() {
  for _ in $(seq $(($3 * 5))); do
    [[ "$(window_title "$1")" != *"$2"* ]] && return 0
    sleep 0.2
  done
  return 1
}
# "x y width height" of window $1, on the screen.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# Window $1 as a PPM file $2. Reads the window itself: on Xvfb a screen
# capture shows some of Qtractor's newer windows black.
# CPU seconds a process has used so far (user and system, all its threads).
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz}' "/proc/$1/stat" 2>/dev/null
}
# CPU seconds a process uses in the next $2 seconds.
cpu_over() {
  local before after
  before=$(cpu_seconds "$1")
  sleep "$2"
  after=$(cpu_seconds "$1")
  awk -v a="$before" -v b="$after" 'BEGIN {printf "%.2f", b - a}'
}
idle_seconds=10

grab() { xwd -id "$1" -silent 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null >"$2" && [ -s "$2" ]; }
png() { pnmtopng <"$1" >"$out/$2.png" 2>/dev/null && log "picture $2.png"; }
# The editor window as $out/$1.png, kept as $scratch/$1.ppm for comparisons.
shot() {
  if grab "$editor" "$scratch/$1.ppm"; then png "$scratch/$1.ppm" "$1"; else fail "$theme: no picture $1"; fi
}
# The whole screen as $out/$1.png, put together from Qtractor's windows.
screen_shot() {
  local w list="" x y ww hh i=0
  # xwininfo lists the top window first; paste from the bottom up.
  for w in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}' | tac); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' || continue
    read -r x y ww hh <<<"$(geometry "$w")"
    [ "${ww:-0}" -gt 4 ] && [ "${hh:-0}" -gt 4 ] || continue
    i=$((i + 1))
    grab "$w" "$scratch/screen-$i.ppm" && list+="$x $y $scratch/screen-$i.ppm"$'\n'
  done
  if printf '%s' "$list" | "$tool" compose "$scratch/$1.ppm" "$screen_w" "$screen_h"; then
    png "$scratch/$1.ppm" "$1"
  else
    fail "$theme: no picture $1"
  fi
}
# Pixels that differ between pictures $1 and $2 (names given to shot), in the
# region of the editor's 800 x 560 layout given as x y w h (whole picture when
# left out): "count x y w h" of their bounding box.
differ() {
  local a=$scratch/$1.ppm b=$scratch/$2.ppm
  shift 2
  if [ $# -eq 4 ]; then "$tool" diff "$a" "$b" $(sx "$1") $(sy "$2") $(sx "$3") $(sy "$4")
  else "$tool" diff "$a" "$b"; fi
}
changed_pixels() { differ "$@" | awk '{print $1}'; }

# Waits up to 30 s until the editor has drawn: until its patch-cord band, dark
# blue in both themes, shows instead of whatever the window covered.
wait_drawn() {
  local level
  for _ in $(seq 60); do
    if grab "$editor" "$scratch/drawn.ppm"; then
      level=$(pnmcut "$(sx 620)" "$(sy 270)" "$(sx 160)" "$(sy 60)" "$scratch/drawn.ppm" 2>/dev/null |
              pamsumm -mean -brief 2>/dev/null)
      awk -v l="${level:-0}" 'BEGIN {exit !(l > 30 && l < 75)}' && return 0
    fi
    sleep 0.5
  done
  return 1
}
# Waits (0.5 s at least, 8 s at most) until two pictures of the editor taken
# 0.4 s apart are the same: animations over, the frame drawn.
wait_still() {
  sleep 0.5
  grab "$editor" "$scratch/still-a.ppm" || return 1
  for _ in $(seq 20); do
    sleep 0.4
    grab "$editor" "$scratch/still-b.ppm" || return 1
    [ "$("$tool" diff "$scratch/still-a.ppm" "$scratch/still-b.ppm" | awk '{print $1}')" = 0 ] && return 0
    mv "$scratch/still-b.ppm" "$scratch/still-a.ppm"
  done
  return 1
}

# Points in the editor's 800 x 560 layout, scaled to the size Qtractor gave it.
sx() { echo $(($1 * ed_w / 800)); }
sy() { echo $(($1 * ed_h / 560)); }
# The pointer to the screen's bare corner, away from every widget's hover.
park_pointer() { xdotool mousemove $((screen_w - 5)) $((screen_h - 5)); }
click_at() { # x y [button]
  xdotool mousemove --window "$editor" "$(sx "$1")" "$(sy "$2")" sleep 0.15 click "${3:-1}"
}
drag_at() { # x y dx dy: press, move in small steps, release
  local x y dx dy i steps=12
  x=$(sx "$1") y=$(sy "$2") dx=$(sx "$3") dy=$(sy "$4")
  xdotool mousemove --window "$editor" "$x" "$y" sleep 0.15 mousedown 1
  for i in $(seq $steps); do
    xdotool mousemove --window "$editor" $((x + dx * i / steps)) $((y + dy * i / steps)) sleep 0.03
  done
  xdotool sleep 0.15 mouseup 1
}

# ---------------------------------------------------------------- the session
# A Standard MIDI File (format 0, 480 ticks a beat, 120 beats a minute): four
# bars of a C major arpeggio in quarter notes.
write_midi_file() {
  local body='\x00\xff\x51\x03\x07\xa1\x20' n len
  for _ in 1 2 3 4; do
    for n in 3c 40 43 48; do body+="\\x00\\x90\\x$n\\x64\\x83\\x60\\x80\\x$n\\x00"; done
  done
  body+='\x00\xff\x2f\x00'
  len=$(printf "$body" | wc -c)
  {
    printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk'
    printf "\\x$(printf %02x $((len >> 24 & 255)))\\x$(printf %02x $((len >> 16 & 255)))"
    printf "\\x$(printf %02x $((len >> 8 & 255)))\\x$(printf %02x $((len & 255)))"
    printf "$body"
  } >"$1"
}

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }

# Session file $1 in folder $2: one MIDI track holding the plug-in and the
# clip, which loops (four bars at 120 beats a minute: 8 s, 384000 frames).
write_session() {
  cat >"$1" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session name="check" version="qtractor-check">
 <properties>
  <directory>$(xml_escape "$2")</directory>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <beats-per-bar>4</beats-per-bar>
 </properties>
 <state>
  <loop-start>0</loop-start>
  <loop-end>384000</loop-end>
 </state>
 <tracks>
  <track name="Synth" type="midi">
   <properties>
    <midi-omni>1</midi-omni>
    <midi-channel>0</midi-channel>
   </properties>
   <clips>
    <clip name="arpeggio">
     <properties>
      <name>arpeggio</name>
      <start>0</start>
      <offset>0</offset>
      <length>384000</length>
     </properties>
     <midi-clip>
      <filename>arpeggio.mid</filename>
      <track-channel>0</track-channel>
     </midi-clip>
    </clip>
   </clips>
   <plugins>
    <plugin type="CLAP">
     <filename>$(xml_escape "$clap")</filename>
     <index>0</index>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF
}

# Qtractor's settings for a first start: no autosave, the mixer shown (its
# strip lists the track's plug-ins), its output on stderr instead of only in
# its Messages window, and the messages written to a file as well.
write_qtractor_settings() {
  mkdir -p "$1/rncbc.org"
  cat >"$1/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false

[Geometry]
qtractorMixer\\visible=true

[Options]
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$2

[Program]
Version=0.9.31
EOF
}

# -------------------------------------------------------- one theme's round
# Points in the editor's 800 x 560 layout.
dial_x=150 dial_y=410          # the oscillator's "timbre" dial
dial_box="115 375 70 70"       # the dial with its value
header_menu_x=609 header_menu_y=19 # the header's settings button
param_close_x=224 param_close_y=157 # the parameter popup's close button
settings_close_x=475 settings_close_y=180
lfo_out_x=380 lfo_out_y=240     # the LFO's first output jack
peak_in_x=395 peak_in_y=360     # the waveguide's peak-frequency input jack
cord_box="370 235 35 130"       # the cord between them

run_theme() {
  theme=$1
  local home="$scratch/home-$theme" session="$scratch/session-$theme" qlog="$out/qtractor-$theme.log"
  local qtractor_pid main_window mixer mixer_w count box rc idle_open idle_closed title
  log "---- $theme theme"
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run" "$session"
  chmod 700 "$home/run"
  write_qtractor_settings "$home/.config" "$out/qtractor-messages-$theme.log"
  if [ "$theme" = dark ]; then
    # The editor's defaults file, as its "save as default" writes it.
    mkdir -p "$home/.local/share/Revozur Labs/Defaults"
    echo '{"gui/theme": 1}' >"$home/.local/share/Revozur Labs/Defaults/rovov-defaults.json"
  fi
  write_midi_file "$session/arpeggio.mid"
  write_session "$session/check.qtr" "$session"

  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
    LD_PRELOAD="$scratch/libfakeseq.so" qtractor "$session/check.qtr" >"$qlog" 2>&1 &
  qtractor_pid=$!
  pids+=("$qtractor_pid")

  if ! main_window=$(wait_window "check.qtr" 60); then
    fail "$theme: Qtractor opened no session (see $qlog)"
    stop_pid "$qtractor_pid"
    return
  fi
  ok "$theme: Qtractor opened the session"
  if ! mixer=$(wait_window "Mixer" 20); then
    fail "$theme: Qtractor's mixer did not open"
    stop_pid "$qtractor_pid"
    return
  fi
  # The mixer to the right, clear of the editor, which Qtractor puts at the left.
  read -r _ _ mixer_w _ <<<"$(geometry "$mixer")"
  xdotool windowmove "$mixer" $((screen_w - ${mixer_w:-640})) 0
  sleep 1

  # The plug-in in the track's mixer strip: the first entry of its list.
  open_editor() {
    xdotool mousemove --window "$mixer" 200 46 click --repeat 2 --delay 80 1
    editor=$(wait_window "Rovov 2" 20)
  }
  if ! open_editor; then
    fail "$theme: the editor did not open (double-click on the plug-in in the mixer)"
    screen_shot "$theme-00-no-editor"
    stop_pid "$qtractor_pid"
    return
  fi
  read -r _ _ ed_w ed_h <<<"$(geometry "$editor")"
  if [ $((ed_w * 7)) -ne $((ed_h * 10)) ]; then fail "$theme: the editor is ${ed_w}x${ed_h}, not 10:7"
  else ok "$theme: the editor opened at ${ed_w}x${ed_h}"; fi
  wait_drawn || fail "$theme: the editor drew nothing within 30 s"
  wait_still
  screen_shot "$theme-00-qtractor"
  shot "$theme-01-editor-open"

  log "playing the clip"
  transport "locate 0"
  transport play
  sleep 3
  shot "$theme-02-playing"
  sleep 0.5
  shot "$theme-02b-playing"
  count=$(changed_pixels "$theme-02-playing" "$theme-02b-playing")
  if [ "${count:-0}" -gt 0 ]; then ok "$theme: the editor moves while the clip plays ($count pixels in 0.5 s)"
  else fail "$theme: the editor did not change while the clip played"; fi
  rm -f "$out/$theme-02b-playing.png"

  log "dragging the timbre dial up"
  drag_at $dial_x $dial_y 0 -60
  sleep 1.5
  shot "$theme-03-dial-moved"
  count=$(changed_pixels "$theme-02-playing" "$theme-03-dial-moved" $dial_box)
  if [ "${count:-0}" -gt 50 ]; then ok "$theme: the dial turned"
  else fail "$theme: the dragged dial looks unchanged"; fi

  log "stopping, so the editor holds still for the popup checks"
  transport stop
  park_pointer
  sleep 3
  wait_still
  shot "$theme-04-stopped"
  sleep 1
  shot "$theme-04b-stopped"
  count=$(changed_pixels "$theme-04-stopped" "$theme-04b-stopped")
  rm -f "$out/$theme-04b-stopped.png"
  [ "${count:-0}" -eq 0 ] || log "note: the stopped editor still changes ($count pixels); popup checks may be loose"
  idle_open=$(cpu_over "$qtractor_pid" $idle_seconds)

  # Opens a popup with a click at $2 $3 (button $4) and closes it with $5:
  # "click X Y" or "key NAME". Pictures $1-open and $1-closed; the closed one
  # must match the picture taken before.
  popup_round() {
    local name=$1 before="$theme-04-stopped" how
    click_at "$2" "$3" "$4"
    wait_still
    shot "$name-open"
    box=$(differ "$before" "$name-open")
    if [ "$(awk '{print $1}' <<<"$box")" -gt 2000 ]; then ok "$name: the popup opened (pixels changed, x y w h: $box)"
    else fail "$name: no popup to be seen after the click"; fi
    read -r -a how <<<"$5"
    if [ "${how[0]}" = key ]; then xdotool key "${how[1]}"; else click_at "${how[1]}" "${how[2]}"; fi
    park_pointer
    wait_still
    shot "$name-closed"
    box=$(differ "$before" "$name-closed")
    if [ "$(awk '{print $1}' <<<"$box")" -le 20 ]; then ok "$name: closed ($5) without a trace"
    else
      sleep 3
      grab "$editor" "$scratch/$name-later.ppm"
      fail "$name: closed ($5), the editor still differs from before: pixels, x y w h: $box; 3 s later: $(differ "$before" "$name-later")"
    fi
  }
  log "the parameter popup (right-click on the dial), closed with its X"
  popup_round "$theme-05-param-popup" $dial_x $dial_y 3 "click $param_close_x $param_close_y"
  log "the header's settings popup, closed with its X"
  popup_round "$theme-06-settings-popup" $header_menu_x $header_menu_y 1 "click $settings_close_x $settings_close_y"
  log "the parameter popup again, closed with Escape"
  popup_round "$theme-07-param-popup-escape" $dial_x $dial_y 3 "key Escape"

  log "closing the editor"
  "$tool" wm-close "$editor"
  if wait_gone "Rovov 2" 10; then ok "$theme: the editor closed"; else fail "$theme: the editor did not close"; fi
  sleep 1
  screen_shot "$theme-08-editor-closed"
  idle_closed=$(cpu_over "$qtractor_pid" $idle_seconds)
  log "$theme: Qtractor, stopped, used $idle_open s of CPU in $idle_seconds s with the editor open and idle, $idle_closed s with it closed"

  # From here on the session must stay unmodified until the cord: reopening the
  # editor, playing and idling change nothing the host saves.
  log "saving the session"
  kill -USR1 "$qtractor_pid" 2>/dev/null
  if wait_title_without "$main_window" "modified" 10; then
    ok "$theme: the saved session shows unmodified ($(window_title "$main_window"))"
  else
    fail "$theme: the session still shows modified after saving ($(window_title "$main_window"))"
  fi

  log "reopening the editor, playing again"
  if open_editor; then
    ok "$theme: the editor opened again"
    wait_drawn || fail "$theme: the reopened editor drew nothing within 30 s"
    wait_still
    shot "$theme-09-editor-reopened"
    count=$(changed_pixels "$theme-04-stopped" "$theme-09-editor-reopened" $dial_box)
    if [ "${count:-0}" -le 20 ]; then ok "$theme: the reopened editor shows the dial where it was left"
    else fail "$theme: the reopened editor shows the dial differently ($count pixels)"; fi
    transport play
    sleep 3
    shot "$theme-10-reopened-playing"
    transport stop

    park_pointer
    sleep 2
    title=$(window_title "$main_window")
    if [[ "$title" == *modified* ]]; then
      fail "$theme: reopening the editor, playing or idling marked the saved session modified ($title)"
    else
      ok "$theme: reopened, played and idle, the editor leaves the saved session unmodified"
    fi

    # A cord is saved with the session, though the host has no parameter for it.
    log "drawing a cord from the LFO to the waveguide's peak frequency"
    drag_at $lfo_out_x $lfo_out_y $((peak_in_x - lfo_out_x)) $((peak_in_y - lfo_out_y))
    park_pointer
    wait_still
    shot "$theme-11-cord-drawn"
    count=$(changed_pixels "$theme-09-editor-reopened" "$theme-11-cord-drawn" $cord_box)
    if [ "${count:-0}" -gt 50 ]; then ok "$theme: the cord is drawn ($count pixels)"
    else fail "$theme: no cord to be seen between the LFO and the waveguide"; fi
    if wait_title_with "$main_window" "modified" 5; then
      ok "$theme: the cord marked the session modified ($(window_title "$main_window"))"
    else
      fail "$theme: the session does not show modified after the cord ($(window_title "$main_window"))"
    fi
  else
    fail "$theme: the editor did not open a second time"
  fi

  log "quitting Qtractor (session saved first, so it asks nothing)"
  kill -USR1 "$qtractor_pid" 2>/dev/null
  sleep 2
  kill -TERM "$qtractor_pid" 2>/dev/null
  for _ in $(seq 75); do kill -0 "$qtractor_pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$qtractor_pid" 2>/dev/null; then
    screen_shot "$theme-11-not-quitting"
    fail "$theme: Qtractor did not quit within 15 s"
    stop_pid "$qtractor_pid"
  fi
  wait "$qtractor_pid" 2>/dev/null
  rc=$?
  if [ $rc -eq 0 ]; then ok "$theme: Qtractor quit cleanly"
  else fail "$theme: Qtractor ended with status $rc"; fi
  local errors='X Error|Bad(Window|Match|Drawable|Access|Value|Alloc)|GLXBad|Segmentation|Aborted|terminate called|Sanitizer|clap_log: (Error|Fatal)|misbehaving'
  if grep -qE "$errors" "$qlog" "$out/qtractor-messages-$theme.log" 2>/dev/null; then
    fail "$theme: errors in Qtractor's output: $(grep -hE "$errors" "$qlog" "$out/qtractor-messages-$theme.log" | head -n3 | tr '\n' ' ')"
  else
    ok "$theme: no X error or crash in Qtractor's output"
  fi
}

for t in ${themes//,/ }; do run_theme "$t"; done

# The dark theme came from the editor's defaults file: its editor is darker.
if [ -s "$scratch/light-01-editor-open.ppm" ] && [ -s "$scratch/dark-01-editor-open.ppm" ]; then
  light_mean=$(pamsumm -mean -brief <"$scratch/light-01-editor-open.ppm" 2>/dev/null)
  dark_mean=$(pamsumm -mean -brief <"$scratch/dark-01-editor-open.ppm" 2>/dev/null)
  if awk -v l="$light_mean" -v d="$dark_mean" 'BEGIN {exit !(d + 20 < l)}'; then
    ok "the dark theme's editor is darker (mean level $dark_mean against $light_mean)"
  else
    fail "the dark theme's editor is not darker (mean level $dark_mean against $light_mean)"
  fi
fi

echo
if [ ${#failures[@]} -eq 0 ]; then
  log "every check passed; pictures in $out"
  exit 0
fi
log "${#failures[@]} check(s) failed; pictures and logs in $out:"
printf '  %s\n' "${failures[@]}"
exit 1
