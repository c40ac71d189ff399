#!/usr/bin/env bash
# Fingerprint forming of one hour of 48 kHz stereo AAC through the whole pipeline,
# against decoding alone of the same file in the same run.
set -euo pipefail
bench="$1"
data="$(cd "$(dirname "$bench")/.." && pwd)/bench-data"
mkdir -p "$data"
media="$data/hour-48k-stereo-aac.m4a"

if [[ ! -s "$media" ]]; then
    echo "generating $media (once)"
    # Pink noise under a slow tone, bursts cut in and out: audio the encoder has to work on.
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "anoisesrc=d=3600:c=pink:r=48000:a=0.25:seed=11" \
        -f lavfi -i "sine=f=220:d=3600:r=48000" \
        -filter_complex "[0:a]volume='if(lt(mod(t,3),2),1,0.1)':eval=frame[n];[n][1:a]amix=inputs=2,aformat=sample_fmts=fltp:channel_layouts=stereo[a]" \
        -map "[a]" -ac 2 -c:a aac -b:a 192k "$media.part.m4a"
    mv "$media.part.m4a" "$media"
fi

decode_line="$("$bench" decode "$media")"
fingerprint_line="$("$bench" fingerprint "$media")"
echo "$decode_line"
echo "$fingerprint_line"

python3 - "$decode_line" "$fingerprint_line" <<'PY'
import json, sys
decode = json.loads(sys.argv[1])
fingerprint = json.loads(sys.argv[2])
ratio = fingerprint["wall_ms"] / max(decode["wall_ms"], 1)
hours = fingerprint["audio_ms"] / 3600000.0
former_cpu_per_hour = fingerprint["former_cpu_ms"] / max(hours, 1e-9)
print(json.dumps({
    "fingerprint_over_decode_wall": round(ratio, 3),
    "target_ratio_max": 1.3,
    "former_cpu_ms_per_hour": round(former_cpu_per_hour),
    "target_former_cpu_ms_per_hour_max": 3000,
    "peak_rss_kb": fingerprint["peak_rss_kb"],
    "target_peak_rss_kb_max": 150 * 1024,
}))
PY
