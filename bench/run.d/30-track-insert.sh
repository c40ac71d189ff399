#!/usr/bin/env bash
# Track placement benchmark: 20000 clips inserted with room checks in shuffled
# order, one million time lookups, one shift of the whole track.
set -euo pipefail
"$1" track_insert 20000
