#!/usr/bin/env bash
# uiwalk.sh BUILD_DIR OUT_DIR [WxH]: walks Solvik Visual as its user does, on a virtual screen
# (default 1600x1000; try 1280x720) under a window manager, with real pointer and keys (xdotool)
# and the simulated camera (camsim) showing a page on a desk. A screenshot of every state goes to
# OUT_DIR, the files the program writes are judged by real tools (qpdf, pdftotext, tesseract,
# unzip, xmllint, ffprobe), and every fault seen is printed as a "FAULT:" line; the walk goes on
# after a fault, so one run shows them all. Run it as: xvfb-run is started by the script itself.
#
# States walked: start-up; the camera menu (resolution, focus, zoom); pen, shape and text over
# the live picture, Clear All; a snapshot and the output panel with the function chooser open;
# document capture to searchable PDF at 1280x720 and 1920x1080, Word, Excel and text; a short
# recording; stop motion (three frames, export); the settings kept across a restart; the
# Whiteboard (draw, the camera inset, save as PDF); the Split Screen with a picture in its second
# pane, then with four panes, and back; the
# camera unplugged (camsim killed) and plugged back; each window against the screen's size.
set -uo pipefail
if [ -z "${UIWALK_INSIDE:-}" ]; then
    screen=${3:-1600x1000}
    UIWALK_INSIDE=1 exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi
build=$(cd "$1" && pwd) out=$2 screen=${3:-1600x1000}
program=$build/bin/solvik-visual camsim=$build/bin/camsim
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
home=$(mktemp -d)
output=$home/out
mkdir -p "$output" "$home/cfg"
printf '[General]\nOutputPath_Final=%s\n' "$output" >"$home/cfg/UserDefaults.ini"
map=$home/widgets.map
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    cp -r "$output" "$out/" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
faults=0
fault() { faults=$((faults + 1)); echo "FAULT: $*"; }
step=0
shot() { sleep 0.5; step=$((step + 1)); import -window root "$(printf '%s/%02d-%s.png' "$out" "$step" "$1")"; }

# ---- the map of the program's widgets (SOLVIK_WIDGET_MAP) ----
find_widget() { awk -F'\t' -v win="$1" -v name="$2" '$1 == win && $2 == name { print $3, $4, $5, $6, $7, $8; exit }' "$map" 2>/dev/null; }
wait_widget() { # window name seconds
    local end=$((SECONDS + $3))
    until [ -n "$(find_widget "$1" "$2")" ]; do
        [ $SECONDS -le $end ] || return 1
        sleep 0.2
    done
}
windows_shown() { awk -F'\t' 'NR > 1 { print $1 }' "$map" 2>/dev/null | sort -u; }
# A click at a screen point; the pointer moves there first unless it is there already (xdotool's
# --sync would wait for a motion that never comes).
press() {
    local here
    here=$(xdotool getmouselocation | sed -n 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/p')
    [ "$here" = "$1 $2" ] || timeout 5 xdotool mousemove --sync "$1" "$2"
    sleep 0.1
    xdotool click 1
}
# A tool of the Visualizer's left column below its scrolled view (a small window) is scrolled
# into view with the wheel, as the user does.
reveal() { # window name
    local vx vy vw vh y h
    read -r vx vy vw vh _ <<<"$(find_widget "$1" ScrollView_LSideFuncBtn)"
    [ -n "$vh" ] || return 0
    for _ in $(seq 10); do
        read -r _ y _ h _ <<<"$(find_widget "$1" "$2")"
        [ $((y + h / 2)) -lt $((vy + vh)) ] && return 0
        xdotool mousemove $((vx + vw / 2)) $((vy + vh / 2)) click 5
        sleep 0.4
    done
}
click() { # window name
    wait_widget "$1" "$2" 15 || { fault "$1/$2 is not shown"; return 1; }
    [ "$1" = MainViewController ] && reveal "$1" "$2"
    local x y w h
    read -r x y w h _ <<<"$(find_widget "$1" "$2")"
    press $((x + w / 2)) $((y + h / 2))
    sleep 0.7
}
drag() { # x0 y0 x1 y1, in steps as a hand moves
    xdotool mousemove "$1" "$2"; sleep 0.2; xdotool mousedown 1
    for i in $(seq 1 15); do xdotool mousemove $(($1 + ($3 - $1) * i / 15)) $(($2 + ($4 - $2) * i / 15)); sleep 0.03; done
    xdotool mouseup 1; sleep 0.4
}
wait_new_file() { # pattern seconds: the newest file of the output folder that matches, once there
    local end=$((SECONDS + $2)) before=$3
    while [ $SECONDS -le $end ]; do
        local f
        f=$(find "$output" -maxdepth 1 -name "$1" -newer "$before" | sort | tail -n1)
        [ -n "$f" ] && { sleep 1; echo "$f"; return 0; }
        sleep 0.3
    done
    return 1
}
# Each shown window of the map, frame allowance included, lies on the screen.
check_fits() {
    local sw=${screen%x*} sh=${screen#*x}
    awk -F'\t' -v sw="$sw" -v sh="$sh" 'NR > 1 && $1 == $2 && $1 !~ /^Q/ {
        if ($3 < 0 || $4 < 0 || $3 + $5 > sw || $4 + $6 > sh) print $1 " at " $3 "," $4 " " $5 "x" $6 " is not wholly on the " sw "x" sh " screen" }' "$map" |
        while read -r line; do fault "$line"; done
}

# ---- the peers ----
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
start_camsim() { # size, then the ports of the camera the program knows
    "$camsim" --discovery-port="${2:-0}" --http-port="${3:-0}" --rtsp-port="${4:-0}" --size="$1" --fps=5 \
        --pattern=document >"$home/camsim.txt" 2>&1 &
    camsim_pid=$!
    pids+=($camsim_pid)
    for _ in $(seq 100); do grep -q "camsim: ready" "$home/camsim.txt" && break; sleep 0.1; done
    ready=$(head -n1 "$home/camsim.txt")
}
port() { sed -n "s/.*$1 127.0.0.1:\([0-9]*\).*/\1/p" <<<"$ready"; }
start_program() {
    env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" SOLVIK_CONFIG_DIR="$home/cfg" \
        SOLVIK_WIDGET_MAP="$map" SOLVIK_START_CONNECTION_TYPE=2 SOLVIK_BROADCAST_ADDRESSES=127.0.0.1 \
        SOLVIK_DISCOVERY_LOCAL_PORT=0 SOLVIK_DISCOVERY_PORT="$(port discovery)" SOLVIK_CAMERA_HTTP_PORT="$(port http)" \
        "$program" >>"$out/program.log" 2>&1 &
    program_pid=$!
    pids+=($program_pid)
    wait_widget MainViewController ImageView_RenderPreview_Visualizer 60 || fault "the Visualizer did not open"
    local end=$((SECONDS + 60))
    until [ "$(find_widget MainViewController ImageView_RenderPreview_Visualizer | cut -d' ' -f6)" = 1 ] &&
        [ "$(find_widget MainViewController Button_Snapshot | cut -d' ' -f5)" = 1 ]; do
        [ $SECONDS -le $end ] || { fault "no camera picture within 60 s of the start"; break; }
        sleep 0.3
    done
    sleep 2
}
# Camera Menu > Resolution, the row-th size of the list (from 0; the list shows 1024x768,
# 1280x720, 1920x1080, 3840x2160).
choose_resolution() {
    click MainViewController Button_Menu_Visualizer
    click MenuVisualizerViewController Button_Resolution
    wait_widget Menu_Resolution TableView_Resolution 10 || { fault "the resolution list did not open"; return; }
    local tx ty
    read -r tx ty _ <<<"$(find_widget Menu_Resolution TableView_Resolution)"
    press $((tx + 40)) $((ty + 12 + 24 * $1))
    sleep 2
    shot "resolution-$1"
    xdotool key Escape Escape
    # The camera restarts its stream at the new size: the picture comes back (bounded).
    local end=$((SECONDS + 60))
    until [ -z "$(find_widget MainViewController ProgressIndicator_Waiting)" ] &&
        [ "$(find_widget MainViewController Button_Snapshot | cut -d' ' -f5)" = 1 ]; do
        [ $SECONDS -le $end ] || { fault "no picture within 60 s of choosing resolution row $1"; break; }
        sleep 0.3
    done
    sleep 2
    shot "resolution-$1-picture"
}
quit_program() {
    timeout 5 xdotool search --sync --onlyvisible --name '^Solvik Visual$' windowactivate --sync >/dev/null 2>&1
    xdotool key ctrl+q
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || return 0; sleep 0.1; done
    fault "the program did not quit on Ctrl+Q"
    kill "$program_pid"
}
# The character error rate of a text file against the camera's page.
cer() { /usr/bin/python3 "$(dirname "$0")/page_cer.py" "$1"; }
# Settings > Document Crop > Output Format, chosen by its place in the list.
choose_document_format() {
    click MainViewController Button_Settings || return
    local sx sy
    read -r sx sy _ <<<"$(find_widget SettingsViewController SettingsViewController)"
    press $((sx + 200)) $((sy + 28)) # the Document Crop tab
    sleep 0.7
    click SettingsViewController OutputFormat
    xdotool key Home
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return
    sleep 0.4
    shot "settings-document-format-$1"
    click SettingsViewController Button_Close
}
capture_document() { # pattern of the file it writes
    local mark=$home/mark f
    touch "$mark"
    click MainViewController Button_DocumentCrop_Capture
    if ! f=$(wait_new_file "$1" 90 "$mark"); then
        fault "document capture wrote no $1"
        wait_widget QMessageBox QMessageBox 1 && { shot capture-message; xdotool key Return; }
        return 1
    fi
    echo "$f"
}
choose_function() {
    click MainViewController Button_BSideExpand && click MainViewController "Button_FuncExpand_$1"
    sleep 2
}

# ---- start-up ----
start_camsim 1280x720
start_program
shot visualizer
check_fits

# ---- the camera menu ----
click MainViewController Button_Menu_Visualizer
shot camera-menu
click MenuVisualizerViewController Button_Focus
shot focus
xdotool key Escape
click MenuVisualizerViewController Button_ZoomIn
click MenuVisualizerViewController Button_ZoomIn
shot zoomed-in
click MenuVisualizerViewController Button_ZoomOut
click MenuVisualizerViewController Button_ZoomOut
click MenuVisualizerViewController Button_Resolution
shot resolution-list
xdotool key Escape Escape
sleep 0.5

# ---- drawing over the live picture ----
read -r px py pw ph _ <<<"$(find_widget MainViewController ImageView_RenderPreview_Visualizer)"
click MainViewController Button_Pen
xdotool key Escape
drag $((px + pw / 4)) $((py + ph / 3)) $((px + pw / 2)) $((py + ph / 2))
click MainViewController Button_Shape
shot shape-choices
xdotool key Escape
drag $((px + pw * 3 / 5)) $((py + ph / 4)) $((px + pw * 4 / 5)) $((py + ph / 2))
click MainViewController Button_Text
shot font-panel
press $((px + pw / 5)) $((py + ph * 3 / 4))
xdotool type --delay 30 "Hello"
press $((px + pw - 20)) $((py + ph - 20))
shot drawn
click MainViewController Button_ClearAll
wait_widget AnnotationQuestion AnnotationQuestion 10 || fault "Clear All asked nothing"
shot clear-all-question
xdotool key Return
sleep 0.7
shot cleared

# ---- snapshot, output panel, function chooser ----
click MainViewController Button_Snapshot
sleep 2
# The output panel opens with the snapshot's name in it, else from its arrow.
[ -n "$(find_widget MainViewController Button_RSide_ArrowLeft)" ] && click MainViewController Button_RSide_ArrowLeft
click MainViewController Button_BSideExpand
shot output-panel-and-chooser
read -r cx _ cw _ <<<"$(find_widget MainViewController View_BSide_Expand)"
read -r bx _ bw _ <<<"$(find_widget MainViewController Button_BSideExpand)"
[ "$((cx + cw))" = "$((bx + bw))" ] || fault "the function chooser is not over its button (${cx}+${cw} against ${bx}+${bw})"
click MainViewController Button_BSideExpand
click MainViewController Button_RSide_ArrowRight

# ---- document capture ----
choose_resolution 1
grep -q "width:1280, height:720" "$out/program.log" || fault "the camera did not switch to 1280x720"
choose_function DocumentCrop
shot document-crop
choose_document_format 2
if pdf=$(capture_document '*.pdf'); then
    qpdf --check "$pdf" >/dev/null || fault "qpdf rejects $pdf"
    pdftotext "$pdf" "$out/qune-720.txt"
    pdfimages -j "$pdf" "$home/page720" && tesseract "$home/page720-000.jpg" "$out/tesseract-720" -l eng >/dev/null 2>&1
    echo "uiwalk: 1280x720 capture, character error rate: Qune $(cer "$out/qune-720.txt"), Tesseract $(cer "$out/tesseract-720.txt")"
fi
choose_document_format 6
if docx=$(capture_document '*.docx'); then
    unzip -tq "$docx" >/dev/null || fault "unzip rejects $docx"
    unzip -p "$docx" word/document.xml | xmllint --noout - || fault "the document.xml of $docx is not well formed"
fi
choose_document_format 5
if xlsx=$(capture_document '*.xlsx'); then
    unzip -tq "$xlsx" >/dev/null || fault "unzip rejects $xlsx"
    /usr/bin/python3 -c "import openpyxl, sys; openpyxl.load_workbook(sys.argv[1])" "$xlsx" || fault "openpyxl rejects $xlsx"
fi
choose_document_format 4
txt=$(capture_document '*.txt') && echo "uiwalk: text capture, character error rate $(cer "$txt")"

# ---- the settings kept across a restart ----
quit_program
start_program
click MainViewController Button_Settings
read -r sx sy _ <<<"$(find_widget SettingsViewController SettingsViewController)"
press $((sx + 200)) $((sy + 28))
shot settings-after-restart
click SettingsViewController Button_Close
choose_document_format 2

# ---- document capture at 1920x1080 ----
quit_program
kill "$camsim_pid"
start_camsim 1920x1080
start_program
choose_resolution 2
choose_function DocumentCrop
if pdf=$(capture_document '*.pdf'); then
    qpdf --check "$pdf" >/dev/null || fault "qpdf rejects $pdf"
    pdfimages -list "$pdf" | sed -n 3p
    pdftotext "$pdf" "$out/qune-1080.txt"
    pdfimages -j "$pdf" "$home/page1080" && tesseract "$home/page1080-000.jpg" "$out/tesseract-1080" -l eng >/dev/null 2>&1
    echo "uiwalk: 1920x1080 capture, character error rate: Qune $(cer "$out/qune-1080.txt"), Tesseract $(cer "$out/tesseract-1080.txt")"
fi

# ---- a short recording ----
choose_function Record
mark=$home/mark
touch "$mark"
click MainViewController Button_Record
started=$SECONDS
sleep 3
shot recording
click MainViewController Button_StopRecord
held=$((SECONDS - started))
if movie=$(wait_new_file '*.mp4' 30 "$mark"); then
    sleep 2
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")
    echo "uiwalk: Record held about $held s, the movie lasts $duration s"
    awk -v d="$duration" -v h="$held" 'BEGIN { exit !(d >= 0.5 * h && d <= 1.5 * h) }' || fault "the recording lasts $duration s, not about $held s"
fi

# ---- stop motion ----
choose_function StopMotion
sleep 3
for _ in 1 2 3; do click MainViewController Button_StopMotion_Capture; sleep 1.5; done
shot stop-motion-strip
touch "$mark"
click MainViewController Button_StopMotion_Export
shot stop-motion-export
click MainViewController Button_StopMotionExport_Export
wait_widget QMessageBox QMessageBox 60 && shot stop-motion-question
xdotool key Escape
if film=$(wait_new_file '*.mp4' 30 "$mark"); then
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$film")
    [ "${frames%%,*}" = 3 ] || fault "the stop-motion film has $frames frames, not 3"
fi
click MainViewController Button_StopMotion_Exit

# ---- the Whiteboard ----
click MainViewController Button_WhiteboardMode
wait_widget WhiteBoardViewController View_PaintPageObjs 30 || fault "the Whiteboard did not open"
sleep 2
shot whiteboard
check_fits
read -r wx wy ww wh _ <<<"$(find_widget WhiteBoardViewController View_PaintPageObjs)"
drag $((wx + ww / 4)) $((wy + wh / 4)) $((wx + ww / 2)) $((wy + wh / 2))
drag $((wx + ww / 4)) $((wy + wh / 2)) $((wx + ww / 2)) $((wy + wh / 4))
shot whiteboard-drawn
click WhiteBoardViewController Button_PIP
wait_widget WhiteBoardViewController ImageView_PIP 10 || fault "the Whiteboard's camera inset did not open"
sleep 3
shot whiteboard-camera-inset
click WhiteBoardViewController Button_PIP
click WhiteBoardViewController Button_Save
wait_widget QFileDialog QFileDialog 10 || fault "Save opened no dialog"
shot whiteboard-save-dialog
xdotool type --delay 20 "board"
xdotool key Return
sleep 3
[ -f "$output/board.pdf" ] && { qpdf --check "$output/board.pdf" >/dev/null || fault "qpdf rejects board.pdf"; } ||
    fault "the Whiteboard saved no board.pdf"

# ---- the Split Screen with a picture in its second pane ----
click WhiteBoardViewController Button_SplitScreenMode
wait_widget SplitScreenViewController ImageView_Preview1 30 || fault "the Split Screen did not open"
sleep 3
check_fits
click SplitScreenViewController Button_Menu2
click Menu2SSViewController Button_OpenImage
if wait_widget QFileDialog QFileDialog 10; then
    shot split-screen-open-image-dialog
    click QFileDialog fileNameEdit
    xdotool type --delay 20 "$(find "$output" -name '*.jpg' | head -n1)"
    xdotool key Return
fi
sleep 3
shot split-screen-two-sources
# The layout button steps through the arrangements: the fourth step has four panes, two more
# come back to two.
for _ in 1 2 3 4; do click SplitScreenViewController Button_Shuffle; done
wait_widget SplitScreenViewController ImageView_Preview4 10 || fault "the Split Screen shows no fourth pane"
sleep 2
shot split-screen-four-panes
check_fits
for _ in 1 2; do click SplitScreenViewController Button_Shuffle; done
click SplitScreenViewController Button_VisualizerMode
wait_widget MainViewController ImageView_RenderPreview_Visualizer 30 || fault "the Visualizer did not come back"
sleep 3
shot back-to-visualizer
check_fits
read -r _ vy _ <<<"$(find_widget MainViewController MainViewController)"
[ "$vy" -ge 10 ] || fault "the Visualizer's title bar is off the top of the screen (its inside starts at y=$vy)"

# ---- the camera unplugged and plugged back ----
kill "$camsim_pid"
sleep 8
shot camera-unplugged
wait_widget MainViewController Label_StatusLine 10 || fault "nothing tells the user that the camera is gone"
start_camsim 1920x1080 "$(port discovery)" "$(port http)" "$(sed -n 's/.*rtsp:\/\/127.0.0.1:\([0-9]*\)\/.*/\1/p' <<<"$ready")"
sleep 15
shot camera-back
grep -q "picture is back" "$out/program.log" || fault "the camera's picture did not come back"

quit_program
echo "uiwalk: $faults faults; screenshots and outputs in $out"
[ "$faults" = 0 ]
