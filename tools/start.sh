#!/usr/bin/env bash
# Installs what is missing, builds, prepares the start folder run/ with the
# shipped data and starts Quillfern in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/setup.sh"
cmake --build "$root/build" --target quillfern

# The start folder: shipped data is copied in once; the user's files are never overwritten.
mkdir -p "$root/run"
if [ -d "$root/build/share" ]; then
    cp -r -n "$root/build/share/." "$root/run/"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Quillfern is built, but there is no display to show it on (DISPLAY is not set)." >&2
    echo "Run this command from a desktop session, or on a machine without one:" >&2
    echo "  xvfb-run -a bash tools/start.sh" >&2
    exit 1
fi
cd "$root/run"
exec "$root/build/src/app/quillfern" "$@"
