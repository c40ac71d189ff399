#!/usr/bin/env bash
# One full update and one relayout of 5000 clip widgets (target: one 40 ms tick), one clip picture.
set -euo pipefail
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$1" timeline 5000
