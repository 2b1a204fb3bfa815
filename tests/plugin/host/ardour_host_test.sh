#!/usr/bin/env bash
# A real Linux host loads the module: Ardour's own VST 2.4 scanner indexes it,
# and Ardour's headless session tool (dummy backend) runs a session with it as a
# MIDI track's instrument and exports that session to a WAV file, which sox reads.
# Exit 77 (skipped) with the reason when Ardour is not installed, or when the
# module carries sanitizers (a host process cannot give it their runtimes) and
# no Release module is at hand.
# usage: ardour_host_test.sh MODULE_FILE [RELEASE_MODULE_FILE]
set -euo pipefail
module=$1
if nm -D --undefined-only "$module" | grep __asan_init >/dev/null; then
  module=${2:-}
  if [ -z "$module" ] || [ ! -f "$module" ]; then
    echo "SKIPPED: this build's module carries sanitizers; Ardour needs the Release module (build/release, target brastel_module)"
    exit 77
  fi
fi
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst-scanner
if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
  echo "SKIPPED: Ardour 7 (Debian package ardour, ardour7-lua) is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst" "$work/home" "$work/out"
bundle=${module%/Contents/x86_64-linux/Brastel.so}
cp -r "$bundle" "$work/vst/"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export LXVST_PATH="$work/vst" VST_PATH="$work/vst"

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$work/vst/Brastel.vst/Contents/x86_64-linux/Brastel.so" \
  > "$work/scan.txt" 2>&1 || { cat "$work/scan.txt"; exit 1; }
for expected in 'name="Brastel"' 'creator="Quillmont"' 'n_inputs="0"' 'n_outputs="16"' 'is_instrument="1"' \
                'can_process_replace="1"' 'has_editor="0"' 'id="1449490543"'; do
  grep -q "$expected" "$work/scan.txt" || { echo "scanner did not report $expected"; cat "$work/scan.txt"; exit 1; }
done

timeout 600 ardour7-lua "$here/ardour_session.lua" "$work/session" "$work/out" > "$work/session.txt" 2>&1 || true
for expected in "listed: Brastel by Quillmont" "instrument: Brastel" "rolled: true" "exported: true"; do
  grep -qF "$expected" "$work/session.txt" || { echo "the session did not report '$expected'"; cat "$work/session.txt"; exit 1; }
done
wav="$work/out/brastel.wav"
[ "$(sox --i -c "$wav")" = 2 ] && [ "$(sox --i -s "$wav")" = 88200 ] || { sox --i "$wav"; exit 1; }
echo "Ardour scanned Brastel, played it on a MIDI track and exported 88200 stereo frames"
