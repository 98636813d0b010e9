#!/usr/bin/env bash
# walkthrough.sh PROGRAM CAMSIM OUT_DIR: the program as a new user meets it, on the X server of
# the caller (xvfb-run) under a window manager, with real pointer and keys (xdotool):
# first run from an empty home -> choose the output folder -> the Visualizer with the simulated
# camera's picture -> snapshot -> record 5 s -> stop motion of 3 frames, exported -> the settings
# window -> the camera menu's brightness -> the Split Screen and back -> quit.
# Every output is checked with real tools; a screenshot of each step goes to OUT_DIR.
set -euo pipefail
program=$1 camsim=$2 out=$3
mkdir -p "$out"
rm -rf "$out"/*.png "$out"/*.log "$out/output"
home=$(mktemp -d)
output="$home/Lessons"
mkdir -p "$output"
map="$home/widgets.map"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
keep_outputs() { mkdir -p "$out/output" && cp -r "$output"/. "$out/output/" 2>/dev/null || true; }
fail() {
    echo "walkthrough: $*" >&2
    keep_outputs
    [ -f "$map" ] && { echo "--- widgets on screen:" >&2; cat "$map" >&2; }
    import -window root "$out/failed.png" 2>/dev/null || true
    echo "--- program log (last lines):" >&2
    tail -n 40 "$out/program.log" >&2 || true
    exit 1
}
step=0
shot() { settle; step=$((step + 1)); import -window root "$(printf '%s/%02d-%s.png' "$out" "$step" "$1")"; }

# The window manager, as on a desktop.
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
# The simulated Wi-Fi camera on loopback, found by station discovery.
"$camsim" --discovery-port=0 --http-port=0 --rtsp-port=0 --size=1920x1080 --fps=5 >"$home/camsim.txt" &
pids+=($!)
for _ in $(seq 200); do grep -q "camsim: ready" "$home/camsim.txt" && break; sleep 0.05; done
ready=$(head -n1 "$home/camsim.txt")
[ -n "$ready" ] || fail "camsim did not start"

# The map's write count: the program rewrites the map from its event loop five times a second.
generation() { [ -f "$map" ] && awk -F'\t' 'NR == 1 && $2 == "generation" { print $3 }' "$map" 2>/dev/null || true; }
# Waits until the program has gone round its event loop twice since now: what the last input
# asked for is done and painted (bounded).
settle() {
    local from end=$((SECONDS + 15))
    from=$(generation)
    from=${from:-0}
    while [ $SECONDS -le $end ]; do
        local now
        now=$(generation)
        [ -n "$now" ] && [ "$now" -ge $((from + 2)) ] && return 0
        sleep 0.05
    done
    fail "the program did not answer within 15 s"
}
# The widget of the map that matches (window, name): "x y w h enabled picture", or nothing.
find_widget() {
    [ -f "$map" ] || return 0
    awk -F'\t' -v win="$1" -v name="$2" '$1 == win && $2 == name { print $3, $4, $5, $6, $7, $8; exit }' "$map" 2>/dev/null || true
}
wait_widget() { # window name seconds [enabled|picture]
    local end=$((SECONDS + $3))
    while [ $SECONDS -le $end ]; do
        local w
        w=$(find_widget "$1" "$2")
        if [ -n "$w" ]; then
            read -r _ _ _ _ enabled picture <<<"$w"
            case "${4:-}" in
            enabled) [ "$enabled" = 1 ] && return 0 ;;
            picture) [ "$picture" = 1 ] && return 0 ;;
            *) return 0 ;;
            esac
        fi
        sleep 0.1
    done
    fail "$1/$2 did not show${4:+ ($4)} within $3 s"
}
wait_gone() { # window name seconds: false when still shown then
    local end=$((SECONDS + $3))
    while [ -n "$(find_widget "$1" "$2")" ]; do
        [ $SECONDS -le $end ] || return 1
        sleep 0.1
    done
}
# A left click at a screen point. The pointer is moved there first unless it is there already
# (xdotool's --sync would wait for a motion that never comes).
press() { # x y
    local here
    here=$(xdotool getmouselocation | sed -n 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/p')
    if [ "$here" != "$1 $2" ]; then
        timeout 10 xdotool mousemove --sync "$1" "$2" || fail "the pointer did not move to $1,$2"
    fi
    xdotool click 1
}
centre_of() { # window name -> "x y" of the widget's middle
    read -r x y w h _ <<<"$(find_widget "$1" "$2")"
    echo $((x + w / 2)) $((y + h / 2))
}
click() { # window name: a left click in the middle of the widget, once the program shows it enabled
    settle
    wait_widget "$1" "$2" 20 enabled
    # A panel that slides in reports its buttons on the way: click only where the widget has come
    # to rest, the same place in two maps in a row, as a user's eye waits for it.
    local end=$((SECONDS + 20)) at before=""
    at=$(find_widget "$1" "$2")
    while [ "$at" != "$before" ]; do
        [ $SECONDS -le $end ] || fail "$1/$2 did not come to rest within 20 s"
        before=$at
        settle
        at=$(find_widget "$1" "$2")
    done
    press $(centre_of "$1" "$2")
    settle
}
now() { date +%s.%N; }
sleep_until() { # a time of now()
    while awk -v t="$1" -v n="$(now)" 'BEGIN { exit !(n < t) }'; do sleep 0.05; done
}
count_files() { # folder pattern...
    local folder=$1; shift
    local n=0
    for p in "$@"; do n=$((n + $(find "$folder" -maxdepth 1 -name "$p" | wc -l))); done
    echo "$n"
}
wait_files() { # count seconds folder pattern...
    local want=$1 end=$((SECONDS + $2)); shift 2
    while [ "$(count_files "$@")" -lt "$want" ]; do
        [ $SECONDS -le $end ] || fail "expected $want files ($*) within the time"
        sleep 0.1
    done
}

# The first run, from an empty home.
env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-alloc_dealloc_mismatch=0:detect_leaks=1:strict_string_checks=0}" \
    TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
    SOLVIK_WIDGET_MAP="$map" SOLVIK_START_CONNECTION_TYPE=2 \
    SOLVIK_BROADCAST_ADDRESSES=127.0.0.1 SOLVIK_DISCOVERY_LOCAL_PORT=0 \
    SOLVIK_DISCOVERY_PORT="$(sed -n 's/.*discovery 127.0.0.1:\([0-9]*\).*/\1/p' <<<"$ready")" \
    SOLVIK_CAMERA_HTTP_PORT="$(sed -n 's/.*http 127.0.0.1:\([0-9]*\).*/\1/p' <<<"$ready")" \
    "$program" >"$out/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)

wait_widget SetOutputViewController Button_Browse 30 enabled
shot first-run-folder-chooser
click SetOutputViewController Button_Browse
wait_widget QFileDialog QFileDialog 20
settle
xdotool type --delay 15 "$output"
xdotool key Return
# The name completer may take the first Return: then the dialog is still there.
if ! wait_gone QFileDialog QFileDialog 3; then
    xdotool key Return
    wait_gone QFileDialog QFileDialog 10 || fail "the folder dialog did not take $output"
fi
wait_widget SetOutputViewController Button_OK 10 enabled
shot folder-chosen
click SetOutputViewController Button_OK

# The Visualizer, not the end of the program.
wait_widget MainViewController MainViewController 20
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the folder was chosen"
# The camera is found and streams: the snapshot button comes on, the picture follows.
wait_widget MainViewController Button_Snapshot 60 enabled
wait_widget MainViewController ImageView_RenderPreview_Visualizer 60 picture
shot visualizer-idle

click MainViewController Button_Snapshot
wait_files 1 20 "$output" '*.jpg' '*.png' '*.bmp' '*.tif' '*.tiff'
picture=$(find "$output" -maxdepth 1 \( -name '*.jpg' -o -name '*.png' -o -name '*.bmp' -o -name '*.tif*' \) | head -n1)
# The program opens the camera at its last resolution, 1920 x 1080 on a first run.
identify "$picture" | grep -q " 1920x1080 " || fail "the snapshot is not a 1920x1080 picture: $(identify "$picture" 2>&1)"
shot snapshot-taken

click MainViewController Button_BSideExpand
click MainViewController Button_FuncExpand_Record
# Record for five seconds, as a user holds it: from the click on Record to the click on Stop,
# with a picture of the running timer on the way.
settle
wait_widget MainViewController Button_Record 20 enabled
press $(centre_of MainViewController Button_Record)
pressed=$(now)
settle
wait_widget MainViewController Button_StopRecord 10 enabled
sleep_until "$(awk -v t="$pressed" 'BEGIN { printf "%.3f", t + 3.5 }')"
shot recording-with-timer
sleep_until "$(awk -v t="$pressed" 'BEGIN { printf "%.3f", t + 5 }')"
press $(centre_of MainViewController Button_StopRecord)
held=$(awk -v a="$pressed" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
settle
wait_files 1 30 "$output" '*.mp4' '*.mov'
movie=$(find "$output" -maxdepth 1 \( -name '*.mp4' -o -name '*.mov' \) | head -n1)
# The movie holds the time the user recorded: it starts at the first picture after the click on
# Record and ends at the click on Stop. The bound is wide (half the time either way): it tells a
# movie stamped by the camera's clock from one stamped by a frame count or from a held queue,
# not how fast a loaded machine is.
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")
echo "walkthrough: Record was held for $held s; the recording lasts $duration s"
awk -v d="$duration" -v h="$held" 'BEGIN { exit !(d >= 0.5 * h && d <= 1.5 * h) }' ||
    fail "the recording lasts $duration s, not about the $held s that Record was held"
ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$movie" | grep -q h264 ||
    fail "the recording has no H.264 video"

click MainViewController Button_BSideExpand
click MainViewController Button_FuncExpand_StopMotion
# Stop motion sets the camera's stop-motion format; the user waits for the picture to come back.
settle
wait_gone MainViewController ProgressIndicator_Waiting 60 || fail "the picture did not come back in stop motion"
frames="$home/Public/StopMotion"
for n in 1 2 3; do
    click MainViewController Button_StopMotion_Capture
    wait_files "$n" 20 "$frames" '*.jpg'
done
shot stop-motion-strip
click MainViewController Button_StopMotion_Export
wait_widget MainViewController View_StopMotion_ExportDialog 10
shot stop-motion-export-dialog
click MainViewController Button_StopMotionExport_Export
# The export asks whether to delete the frames: keep them.
wait_widget QMessageBox QMessageBox 60
shot export-done-question
xdotool key Escape
wait_files 2 20 "$output" '*.mp4' '*.mov'
film=$(find "$output" -maxdepth 1 \( -name '*.mp4' -o -name '*.mov' \) -newer "$movie" | head -n1)
[ -n "$film" ] || fail "no stop-motion film beside the recording"
nframes=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$film")
[ "${nframes%%,*}" = 3 ] || fail "the stop-motion film has $nframes frames, not 3"
[ "$(count_files "$frames" '*.jpg')" = 3 ] || fail "the frames were not kept"
shot after-export

# The settings window opens from the Settings button and closes with Close.
click MainViewController Button_Settings
wait_widget SettingsViewController Button_Close 10 enabled
shot settings-window
click SettingsViewController Button_Close
wait_gone SettingsViewController Button_Close 10 || fail "the settings window did not close"

# The camera menu: the brightness pop-up reads the camera and changes its brightness, which
# the camera's own HTTP control then reports.
http_port=$(sed -n 's/.*http 127.0.0.1:\([0-9]*\).*/\1/p' <<<"$ready")
brightness() { curl -s --max-time 2 "http://127.0.0.1:$http_port/cgi-bin/camproperty?id=9963776" | sed -n 's/^<[0-9]*>\(-\{0,1\}[0-9]*\)<.*/\1/p'; }
timeout 10 xdotool search --sync --onlyvisible --name '^Solvik Visual$' windowactivate --sync >/dev/null 2>&1 || true
click MainViewController Button_Menu_Visualizer
wait_widget MenuVisualizerViewController Button_Brightness 10 enabled
shot camera-menu
click MenuVisualizerViewController Button_Brightness
wait_widget Menu_Brightness Slider_Brightness 15 enabled
shot brightness-popup
press $(centre_of Menu_Brightness Slider_Brightness)
xdotool key End
for _ in $(seq 100); do [ "$(brightness)" = 255 ] && break; sleep 0.1; done
[ "$(brightness)" = 255 ] || fail "the brightness pop-up did not change the camera's brightness ($(brightness))"
shot brightness-changed
xdotool key Escape
wait_gone Menu_Brightness Slider_Brightness 10 || fail "the brightness pop-up did not close"
xdotool key Escape
wait_gone MenuVisualizerViewController Button_Brightness 10 || fail "the camera menu did not close"

# Split Screen from its mode button: pane 1 shows the camera the Visualizer showed, the layout
# button steps to the next arrangement, and the Visualizer button goes back to the live picture.
click MainViewController Button_SplitScreenMode
wait_widget SplitScreenViewController ImageView_Preview1 60 picture || fail "pane 1 of the Split Screen shows no picture"
shot split-screen
click SplitScreenViewController Button_Shuffle
wait_widget SplitScreenViewController ImageView_Preview1 20 picture || fail "pane 1 lost its picture on a layout change"
shot split-screen-stacked
click SplitScreenViewController Button_VisualizerMode
wait_widget MainViewController ImageView_RenderPreview_Visualizer 60 picture || fail "the Visualizer did not show the camera again"
shot back-to-visualizer

# Quit from the keyboard, as the File menu offers, in the Visualizer's window.
timeout 10 xdotool search --sync --onlyvisible --name '^Solvik Visual$' windowactivate --sync >/dev/null 2>&1 ||
    fail "the Visualizer's window cannot be brought to the front"
xdotool key ctrl+q
for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not quit"
status=0
wait "$program_pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status"
keep_outputs
echo "walkthrough: all steps passed; screenshots and outputs in $out"
