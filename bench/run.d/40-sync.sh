#!/usr/bin/env bash
# Synchronization of a 20-minute event of four devices (two 25 fps MP4
# cameras, one drifting +30 ppm; two recorders, one in two files; one file of
# foreign sound), import to the job's end, as the program does it:
#   decode   summed one-thread ffmpeg decodes of every medium to 11025 Hz mono
#   cold     with an empty cache folder
#   warm     the same again, caches filled
#   one core the cold run again on one processor (taskset), whose placements
#            must be the cold run's: the script fails when the digests differ
# and each clip's error against the truth (the drifting camera apart).
set -euo pipefail
bench="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
data="$(cd "$(dirname "$bench")/.." && pwd)/bench-data"
event="$data/event-bench"
mkdir -p "$data"
if [[ ! -f "$event/event.xml" ]]; then
    echo "generating $event (once)..."
    rm -rf "$event"
    bash "$root/tests/common/make_sync_event.sh" "$event" bench
fi
media=()
while IFS=$'\t' read -r file _; do
    media+=("$event/$file")
done < <(tail -n +2 "$event/truth.tsv")

# Warm the page cache so every run reads from memory.
cat "${media[@]}" >/dev/null

now_ms() { echo $(($(date +%s%N) / 1000000)); }
decode_ms=0
for file in "${media[@]}"; do
    start=$(now_ms)
    ffmpeg -v quiet -threads 1 -i "$file" -vn -ac 1 -ar 11025 -f s16le -y /dev/null
    decode_ms=$((decode_ms + $(now_ms) - start))
done

caches="$(mktemp -d)"
one_core="$(mktemp -d)"
trap 'rm -rf "$caches" "$one_core"' EXIT
field() { sed -nE "s/.*\"$1\":([0-9-]+).*/\1/p" <<<"$2"; }
import_to_end() { # summary line
    echo $(($(field import_ms "$1") + $(field load_ms "$1") + $(field forming_ms "$1") + $(field job_ms "$1")))
}
cold="$("$bench" sync "$event/event.xml" "$caches/out.xml" --cache "$caches" 2>"$caches/cold.log")"
warm="$("$bench" sync "$event/event.xml" "$caches/out.xml" --cache "$caches" 2>"$caches/warm.log")"
single="$(taskset -c 0 "$bench" sync "$event/event.xml" "$one_core/out.xml" --cache "$one_core" 2>"$one_core/cold.log")"
cold_summary="$(grep '"status"' <<<"$cold")"
warm_summary="$(grep '"status"' <<<"$warm")"
digest() { sed -nE 's/.*"placement_digest":"([0-9a-f]*)".*/\1/p' <<<"$1"; }
cold_digest="$(digest "$cold_summary")"
single_digest="$(digest "$(grep '"status"' <<<"$single")")"

# Error of each clip: its start against the reference clip's, minus the same of the truth.
errors="$(grep '"clip"' <<<"$cold" | sed -E 's/.*"clip":"([^"]*)".*"start_ms":([0-9-]+).*/\1\t\2/' |
    awk -F'\t' -v truth="$event/truth.tsv" '
        BEGIN { while ((getline line < truth) > 0) { split(line, f, "\t"); start[f[1]] = f[3]; ppm[f[1]] = f[4]; ok[f[1]] = f[5] } }
        { n = split($1, parts, "/"); name = parts[n]; placed[name] = $2 }
        END {
            ref = ""; for (name in placed) if (ok[name] == 1 && (ref == "" || start[name] < start[ref])) ref = name
            sep = ""; out = "{"
            for (name in placed) {
                if (ok[name] != 1) continue
                err = (placed[name] - placed[ref]) - (start[name] - start[ref])
                key = (ppm[name] != 0) ? name " (drifting)" : name
                out = out sep "\"" key "\":" err; sep = ","
            }
            print out "}"
        }')"

stages="$(sed -nE 's/.*"stages":(\{[^}]*\}).*/\1/p' <<<"$cold_summary")"
echo "{\"command\":\"sync-event\",\"decode_ms\":$decode_ms,\"cold_ms\":$(import_to_end "$cold_summary"),\"warm_ms\":$(import_to_end "$warm_summary"),\"stages\":$stages,\"iterations\":$(field iterations "$cold_summary"),\"status\":$(field status "$cold_summary"),\"synced\":$(field synced "$cold_summary"),\"clip_error_ms\":$errors,\"placement_digest\":{\"all_cores\":\"$cold_digest\",\"one_core\":\"$single_digest\",\"warm\":\"$(digest "$warm_summary")\"},\"targets\":{\"cold_vs_decode\":1.5,\"warm_ms\":2000}}"
if [[ -z "$cold_digest" || "$cold_digest" != "$single_digest" ]]; then
    echo "placements differ between all cores ($cold_digest) and one core ($single_digest)" >&2
    exit 1
fi
