#!/usr/bin/env bash
# Installs what is missing (and the desktop's viewers for the help file and
# the manual), builds, prepares the start folder run/ and starts Quillfern
# in it. The viewers are optional: where they cannot be installed the
# program still starts, and says so when asked for the help.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/setup.sh" --optional xchm mupdf
cmake --build "$root/build" --target quillfern

bash "$root/tools/startfolder.sh" "$root/build" "$root/run"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Quillfern is built, but there is no display to show it on (DISPLAY is not set)." >&2
    echo "Run this command from a desktop session, or on a machine without one:" >&2
    echo "  xvfb-run -a bash tools/start.sh" >&2
    exit 1
fi
cd "$root/run"
exec "$root/build/src/app/quillfern" "$@"
