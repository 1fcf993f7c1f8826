#!/bin/sh
# Configures and builds one configuration: build.sh DIR [CMAKE-ARGS...]
set -eu
dir=$1
shift
cmake -S "$(dirname "$0")/.." -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
