#!/usr/bin/env bash
# Makes a recorded "event" for synchronization tests and benchmarks:
# non-repeating synthetic speech over a quiet noise bed, recorded by several
# devices that each hold part of it, an XMEML sequence of all their clips laid
# out one after another, and a truth table.
#
#   make_sync_event.sh OUT_DIR PROFILE
#
# PROFILE "small": three devices in about 45 s (two 25 fps MP4 cameras, one 7 s
# off; a WAV recorder in two files). "bench": four devices over 20 minutes
# (two cameras, one drifting +30 ppm and 7 s off; two recorders, one in two
# files; one recorder file of foreign sound). "mixed": three devices over
# 4.5 minutes: CAM1 in three files (A001 0:00-2:00, A002 2:10-3:50, A003 30 s
# of foreign sound at 3:55 that nothing else heard), CAM2 0:20-3:40 drifting
# +30 ppm with its clock 7 s off, REC1 0:05-4:30 as one M4A. "repeat": four
# devices over 2.5 minutes whose speech repeats the passage 0:20-0:55 at
# 1:35-2:10: two 25 fps MP4 cameras in two files each (CAM2 3 s off), the
# second file of each holding nothing but the repeat, so that it matches the
# first recorder (0:00-1:20, the first hearing only) 75 s off as well as the
# second (1:02-2:30, 1.5 s off) where it belongs.
#
# Each device's clock is in the creation_time of its containers (where the
# container has one; MP4 keeps whole seconds, so camera clocks start on them)
# and in the modification time of its files. truth.tsv
# gives, per file: device, true start (ms of the event), drift (ppm),
# matchable (0 for foreign sound), creation time. Deterministic for one set of
# tools: fixed seeds, fixed dates.
set -euo pipefail

out="$1"
profile="$2"
mkdir -p "$out"
cd "$out"

base_epoch=1714816800 # 2024-05-04T10:00:00Z, the event's true start
rate=48000

ff() { ffmpeg -nostdin -v error -y "$@"; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }

# Words of one voice; seeded shuffles of them never repeat a stretch long
# enough to match by chance.
words="morning river station window garden paper yellow silver market orange
table winter summer bridge candle letter number planet mountain forest
doctor engine camera signal pocket button circle pencil rocket basket
kitchen ladder mirror needle oyster parrot quarter rabbit saddle tunnel
velvet walnut anchor blanket cabbage dolphin eagle falcon ginger harbor
island jacket kettle lemon magnet napkin olive pepper quilt ribbon salmon
tomato umbrella violin wagon zebra almond bottle cotton desert feather
goblet hammer insect jungle kernel lantern marble nickel orchid puzzle
rhythm saucer thunder valley whistle yogurt balloon cradle dragon elbow
fountain glacier helmet igloo jigsaw koala lobster meadow noodle ostrich
quickly slowly gently loudly softly brightly calmly boldly wisely never
always seven eleven twenty thirty ninety hundred thousand first second
third red green blue purple brown grey black white pink"

speech_master() { # seed seconds output.wav
    local seed="$1" secs="$2" target="$3"
    awk -v seed="$seed" -v count="$((secs * 3 + 40))" -v list="$words" 'BEGIN {
        n = split(list, w, /[ \n]+/); srand(seed)
        for (i = 1; i <= count; i++) {
            printf "%s%s", w[int(rand() * n) + 1], (i % int(5 + rand() * 9) == 0) ? ". " : " "
        }
        print ""
    }' >"speech-$seed.txt"
    espeak-ng -v en-us -s 165 -w "speech-$seed.wav" -f "speech-$seed.txt"
    ff -i "speech-$seed.wav" -af "aresample=$rate,apad" -t "$secs" -ac 1 -c:a pcm_s16le "$target"
    rm -f "speech-$seed.txt" "speech-$seed.wav"
}

truth="truth.tsv"
printf 'file\tdevice\ttrue_start_ms\tdrift_ppm\tmatchable\tcreation_time\n' >"$truth"

# record FILE DEVICE KIND SOURCE START_MS LENGTH_MS CLOCK_OFFSET_MS DRIFT_PPM NOISE_SEED MATCHABLE
# KIND: camera (MP4, H.264 25 fps + AAC), recorder (WAV) or m4a (an AAC recorder).
record() {
    local file="$1" device="$2" kind="$3" source="$4" start="$5" length="$6" offset="$7" ppm="$8" seed="$9"
    local matchable="${10}"
    local created_ms=$((base_epoch * 1000 + start + offset))
    local created
    created="$(date -u -d "@$(seconds "$created_ms")" +%Y-%m-%dT%H:%M:%S.%3NZ)"
    # A clock running fast by ppm stretches what it records.
    local declared
    declared="$(awk -v r="$rate" -v p="$ppm" 'BEGIN { printf "%.6f", r / (1 + p / 1e6) }')"
    local stretched
    stretched="$(awk -v l="$length" -v p="$ppm" 'BEGIN { printf "%.3f", l * (1 + p / 1e6) / 1000 }')"
    local sound="[0:a]asetrate=$declared,aresample=$rate,volume=0.8[s];[s][1:a]amix=inputs=2:duration=first:normalize=0[a]"
    local inputs=(-ss "$(seconds "$start")" -t "$(seconds "$length")" -i "$source"
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.01:seed=$seed:sample_rate=$rate")
    if [[ "$kind" == camera ]]; then
        ff "${inputs[@]}" -f lavfi -i "testsrc2=size=320x180:rate=25" \
            -filter_complex "$sound" -map 2:v -map "[a]" -t "$stretched" \
            -c:v libx264 -preset ultrafast -pix_fmt yuv420p -threads 1 -c:a aac -b:a 128k -ac 2 \
            -metadata creation_time="$created" -fflags +bitexact "$file"
    elif [[ "$kind" == m4a ]]; then
        ff "${inputs[@]}" -filter_complex "$sound" -map "[a]" -t "$stretched" -ac 1 -c:a aac -b:a 96k \
            -metadata creation_time="$created" -fflags +bitexact "$file"
    else
        ff "${inputs[@]}" -filter_complex "$sound" -map "[a]" -t "$stretched" -ac 1 -c:a pcm_s16le \
            -fflags +bitexact "$file"
    fi
    touch -d "@$(seconds "$created_ms")" "$file"
    printf '%s\t%s\t%d\t%s\t%d\t%s\n' "$file" "$device" "$start" "$ppm" "$matchable" "$created" >>"$truth"
}

case "$profile" in
small)
    speech_master 7 45 master.wav
    record cam1.mp4 CAM1 camera master.wav 0 30000 0 0 101 1
    record cam2.mp4 CAM2 camera master.wav 6000 30000 7000 0 102 1
    record rec1_001.wav REC1 recorder master.wav 2000 18000 0 0 103 1
    record rec1_002.wav REC1 recorder master.wav 21000 20000 0 0 104 1
    ;;
bench)
    speech_master 11 1210 master.wav
    speech_master 12 970 foreign.wav
    record cam1.mp4 CAM1 camera master.wav 0 1200000 0 0 201 1
    record cam2.mp4 CAM2 camera master.wav 30000 1150000 7000 30 202 1
    record rec1_001.wav REC1 recorder master.wav 5000 895000 -1500 0 203 1
    record rec1_002.wav REC1 recorder foreign.wav 905000 60000 -1500 0 204 0
    record rec2_001.wav REC2 recorder master.wav 10000 590000 2500 0 205 1
    record rec2_002.wav REC2 recorder master.wav 605000 585000 2500 0 206 1
    ;;
mixed)
    speech_master 21 275 master.wav
    speech_master 22 270 foreign.wav
    record A001.mp4 CAM1 camera master.wav 0 120000 0 0 301 1
    record A002.mp4 CAM1 camera master.wav 130000 100000 0 0 302 1
    record A003.mp4 CAM1 camera foreign.wav 235000 30000 0 0 303 0
    record C0001.mp4 CAM2 camera master.wav 20000 200000 7000 30 304 1
    record REC1.m4a REC1 m4a master.wav 5000 265000 0 0 305 1
    ;;
repeat)
    speech_master 31 150 speech.wav
    ff -i speech.wav -filter_complex "[0:a]asplit=3[x][y][z];[x]atrim=0:95[a];[y]atrim=20:55,asetpts=PTS-STARTPTS[b];\
[z]atrim=130:150,asetpts=PTS-STARTPTS[c];[a][b][c]concat=n=3:v=0:a=1[o]" -map "[o]" -c:a pcm_s16le master.wav
    rm -f speech.wav
    record cam1_001.mp4 CAM1 camera master.wav 2000 66000 0 0 401 1
    record cam1_002.mp4 CAM1 camera master.wav 96500 33000 0 0 402 1
    record cam2_001.mp4 CAM2 camera master.wav 6000 44000 3000 0 403 1
    record cam2_002.mp4 CAM2 camera master.wav 95500 34000 3000 0 404 1
    record rec1.wav REC1 recorder master.wav 0 80000 0 0 405 1
    record rec2.wav REC2 recorder master.wav 62000 88000 1500 0 406 1
    ;;
*)
    echo "unknown profile $profile" >&2
    exit 2
    ;;
esac
rm -f master.wav foreign.wav

# The XMEML: one video and one audio track per camera (linked clip items), one
# audio track per recorder, clips of a device butted from 0 in file order.
fps=25
frames() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" | awk -v f="$fps" '{ printf "%d", $1 * f }'; }
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE xmeml>\n<xmeml version="4">\n'
    printf '<sequence id="sequence-1">\n<name>Event</name>\n<rate><timebase>%d</timebase><ntsc>FALSE</ntsc></rate>\n' "$fps"
    printf '<media>\n<video>\n<format><samplecharacteristics><rate><timebase>%d</timebase><ntsc>FALSE</ntsc></rate>' "$fps"
    printf '<width>320</width><height>180</height></samplecharacteristics></format>\n'
    video_tracks=""
    audio_tracks=""
    item=0
    file_id=0
    for device in $(tail -n +2 "$truth" | cut -f2 | awk '!seen[$0]++'); do
        video=""
        audio=""
        position=0
        for file in $(awk -F'\t' -v d="$device" 'NR > 1 && $2 == d { print $1 }' "$truth"); do
            length="$(frames "$file")"
            file_id=$((file_id + 1))
            url="file://localhost$PWD/$file"
            rate_xml="<rate><timebase>$fps</timebase><ntsc>FALSE</ntsc></rate>"
            timing="<duration>$length</duration>$rate_xml<start>$position</start><end>$((position + length))</end><in>0</in><out>$length</out>"
            if [[ "$file" == *.mp4 ]]; then
                v=$((item + 1))
                a=$((item + 2))
                item=$((item + 2))
                links="<link><linkclipref>clipitem-$v</linkclipref></link><link><linkclipref>clipitem-$a</linkclipref></link>"
                video+="<clipitem id=\"clipitem-$v\"><name>$file</name>$timing<file id=\"file-$file_id\"><name>$file</name>"
                video+="<pathurl>$url</pathurl>$rate_xml<duration>$length</duration><media><video><samplecharacteristics>"
                video+="<width>320</width><height>180</height></samplecharacteristics></video><audio><samplecharacteristics>"
                video+="<depth>16</depth><samplerate>$rate</samplerate></samplecharacteristics><channelcount>2</channelcount>"
                video+="</audio></media></file>$links</clipitem>"$'\n'
                audio+="<clipitem id=\"clipitem-$a\"><name>$file</name>$timing<file id=\"file-$file_id\"/>"
                audio+="<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>$links</clipitem>"$'\n'
            else
                item=$((item + 1))
                audio+="<clipitem id=\"clipitem-$item\"><name>$file</name>$timing<file id=\"file-$file_id\"><name>$file</name>"
                audio+="<pathurl>$url</pathurl>$rate_xml<duration>$length</duration><media><audio><samplecharacteristics>"
                audio+="<depth>16</depth><samplerate>$rate</samplerate></samplecharacteristics><channelcount>1</channelcount>"
                audio+="</audio></media></file><sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex>"
                audio+="</sourcetrack></clipitem>"$'\n'
            fi
            position=$((position + length))
        done
        [[ -n "$video" ]] && video_tracks+="<track>"$'\n'"$video</track>"$'\n'
        audio_tracks+="<track>"$'\n'"$audio</track>"$'\n'
    done
    printf '%s</video>\n<audio>\n%s</audio>\n</media>\n</sequence>\n</xmeml>\n' "$video_tracks" "$audio_tracks"
} >event.xml
