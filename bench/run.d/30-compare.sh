#!/usr/bin/env bash
# Comparison of one pair: two 1-hour word arrays (rough pass over the whole of both, exact
# pass around its shift), then two degraded recordings of one 1-hour source made by ffmpeg,
# fingerprints formed with the caches off. Targets: rough pass of 1 h x 1 h under 300 ms on
# one core (>= 1.5 G word operations per second); exact pass under 50 ms per hour of overlap.
set -euo pipefail
bench="$1"
data="$(cd "$(dirname "$bench")/.." && pwd)/bench-data"
mkdir -p "$data"
source_wav="$data/compare-source-1h.wav"
rec_a="$data/compare-rec-a-1h.m4a"
rec_b="$data/compare-rec-b-1h.mp3"

if [[ ! -s "$source_wav" ]]; then
    echo "generating $source_wav (once)"
    # Pink noise gated into irregular syllables, band-limited to voice range, at 11025 Hz mono.
    ffmpeg -nostdin -v error -y -f lavfi \
        -i "anoisesrc=color=pink:amplitude=0.8:seed=23:sample_rate=11025:duration=3660,volume='if(lt(mod(t*3.7+0.3*sin(t/7),1.7),0.9),1,0.02)':eval=frame,highpass=f=200,lowpass=f=3800" \
        -c:a pcm_s16le "$source_wav.part.wav"
    mv "$source_wav.part.wav" "$source_wav"
fi
if [[ ! -s "$rec_a" ]]; then
    echo "generating $rec_a (once)"
    # Recorder A hears the first hour, muffled, with its own hiss.
    ffmpeg -nostdin -v error -y -i "$source_wav" \
        -f lavfi -i "anoisesrc=color=white:amplitude=0.05:seed=3:sample_rate=11025:duration=3600" \
        -filter_complex "[0:a]atrim=end=3600,lowpass=f=3000,volume=0.7[s];[s][1:a]amix=inputs=2:duration=first,aresample=48000[a]" \
        -map "[a]" -c:a aac -b:a 96k "$rec_a.part.m4a"
    mv "$rec_a.part.m4a" "$rec_a"
fi
if [[ ! -s "$rec_b" ]]; then
    echo "generating $rec_b (once)"
    # Recorder B starts 37.3 s later, thin, with rumble: B's media time = A's - 37300 ms.
    ffmpeg -nostdin -v error -y -i "$source_wav" \
        -f lavfi -i "anoisesrc=color=brown:amplitude=0.08:seed=4:sample_rate=11025:duration=3660" \
        -filter_complex "[0:a]atrim=start=37.3,asetpts=PTS-STARTPTS,highpass=f=400[s];[s][1:a]amix=inputs=2:duration=first,aresample=22050[a]" \
        -map "[a]" -c:a libmp3lame -b:a 64k "$rec_b.part.mp3"
    mv "$rec_b.part.mp3" "$rec_b"
fi

best_words=""
for run in 1 2 3; do
    line="$("$bench" compare --words-only 1)"
    rough=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["rough_ms"])' "$line")
    if [[ -z "$best_words" ]] || python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' "$rough" "$best_rough"; then
        best_words="$line"
        best_rough="$rough"
    fi
done
files_line="$("$bench" compare "$rec_a" "$rec_b")"
echo "$best_words"
echo "$files_line"

python3 - "$best_words" "$files_line" <<'PY'
import json, sys
words = json.loads(sys.argv[1])
files = json.loads(sys.argv[2])
shift = files["shift_ms"]
print(json.dumps({
    "words_rough_ms_1h_x_1h": words["rough_ms"],
    "target_rough_ms_max": 300,
    "words_word_ops_per_s": words["word_ops_per_s"],
    "target_word_ops_per_s_min": 1.5e9,
    "words_exact_ms_per_overlap_hour": words["exact_ms_per_overlap_hour"],
    "files_rough_ms": files["rough_ms"],
    "files_exact_ms_per_overlap_hour": files["exact_ms_per_overlap_hour"],
    "target_exact_ms_per_overlap_hour_max": 50,
    "files_shift_error_ms": None if shift is None else abs(shift - (-37300)),
    "target_shift_error_ms_max": 20,
}))
PY
