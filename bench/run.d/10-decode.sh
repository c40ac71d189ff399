#!/usr/bin/env bash
# Decode benchmark: a 10-minute camera-like MP4 (H.264 720p25 at 16 Mbit/s,
# 48 kHz stereo AAC), read as the fingerprint former reads it, against the
# ffmpeg command line doing the same conversion on one thread.
set -euo pipefail
bench="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
data="$root/build-release/bench-data"
movie="$data/camera-10min.mp4"
mkdir -p "$data"
if [[ ! -f "$movie" ]]; then
    echo "generating $movie (once)..."
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=25" \
        -f lavfi -i "anoisesrc=color=pink:amplitude=0.3:seed=7:sample_rate=48000" \
        -t 600 -map 0:v -map 1:a \
        -c:v libx264 -preset ultrafast -b:v 16M -minrate 16M -maxrate 16M -bufsize 4M -x264-params nal-hrd=cbr \
        -c:a aac -b:a 192k -ac 2 -ar 48000 "$movie.part.mp4"
    mv "$movie.part.mp4" "$movie"
fi

# Warm the page cache so both runs read from memory.
cat "$movie" >/dev/null

ffmpeg_ms() {
    local start end
    start=$(date +%s%N)
    ffmpeg -v quiet -threads 1 -i "$movie" -map 0:a:0 -ac 1 -ar 11025 -f s16le -y /dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

best_ffmpeg=""
best_line=""
best_wall=""
for run in 1 2 3; do
    line="$("$bench" decode "$movie")"
    wall=$(sed -E 's/.*"wall_ms":([0-9]+).*/\1/' <<<"$line")
    if [[ -z "$best_wall" || "$wall" -lt "$best_wall" ]]; then
        best_wall="$wall"
        best_line="$line"
    fi
    ms="$(ffmpeg_ms)"
    if [[ -z "$best_ffmpeg" || "$ms" -lt "$best_ffmpeg" ]]; then
        best_ffmpeg="$ms"
    fi
done

echo "$best_line"
ratio=$(awk -v a="$best_wall" -v b="$best_ffmpeg" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
echo "{\"command\":\"decode-vs-ffmpeg\",\"decode_wall_ms\":$best_wall,\"ffmpeg_wall_ms\":$best_ffmpeg,\"ratio\":$ratio,\"target\":1.1}"
