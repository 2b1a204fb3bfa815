#!/usr/bin/env bash
# A real Linux host loads the module: Ardour's own VST 2.4 scanner indexes it,
# and Ardour's headless session tool (dummy backend) runs a session with it as a
# MIDI track's instrument, plays a MIDI region holding the notes of a song that
# python3-mido wrote, and exports that session to a WAV file; sox reads it and
# numpy finds the song's notes in it at their times.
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
# The host's and the module's temporary files go with the work folder.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
# The factory files, as an installer puts them: part 0 holds the built-in patch on MIDI channel 1.
bash "$here/../../../tools/install-data" "$work/vst/Brastel.vst" > /dev/null
export LXVST_PATH="$work/vst" VST_PATH="$work/vst"

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$work/vst/Brastel.vst/Contents/x86_64-linux/Brastel.so" \
  > "$work/scan.txt" 2>&1 || { cat "$work/scan.txt"; exit 1; }
for expected in 'name="Brastel"' 'creator="Quillmont"' 'n_inputs="0"' 'n_outputs="16"' 'is_instrument="1"' \
                'can_process_replace="1"' 'has_editor="1"' 'id="1449490543"'; do
  grep -q "$expected" "$work/scan.txt" || { echo "scanner did not report $expected"; cat "$work/scan.txt"; exit 1; }
done

fixture="/usr/bin/python3 $here/../scripts/song_fixture.py"
expected_onsets=$($fixture region "$work/song.mid" "$work/notes.txt")
frames=176400   # 4 s at 44100 Hz: the song's last note ends at 3.25 s
block=64        # the host's block
timeout 300 ardour7-lua "$here/ardour_session.lua" "$work/session" "$work/notes.txt" $frames $block \
  > "$work/session.txt" 2>&1 || true
timeout 300 ardour7-lua "$here/ardour_export.lua" "$work/session" "$work/out" $frames $block \
  >> "$work/session.txt" 2>&1 || true
for expected in "listed: Brastel by Quillmont" "instrument: Brastel" "rolled: true" "region notes: 8" "saved: " \
                "reopened: 1 region, 8 notes" "exported: true"; do
  grep -qF "$expected" "$work/session.txt" || { echo "the session did not report '$expected'"; cat "$work/session.txt"; exit 1; }
done
wav="$work/out/brastel.wav"
[ "$(sox --i -c "$wav")" = 2 ] && [ "$(sox --i -s "$wav")" = $frames ] || { sox --i "$wav"; exit 1; }
sox "$wav" -b 24 -t wavpcm "$work/out/brastel24.wav"
found_onsets=$($fixture onsets "$work/out/brastel24.wav")
/usr/bin/python3 - "$expected_onsets" "$found_onsets" <<'EOF'
import json, sys
expected, found = json.loads(sys.argv[1]), json.loads(sys.argv[2])
# Each channel-1 note once (the channel-2 note stays silent: its part is empty),
# within 2 ms of its time: notes start at their own frame of the host's block.
assert len(found) == len(expected), "found onsets %s, expected %s" % (found, expected)
for want, got in zip(expected, found):
    assert abs(got - want) <= 0.002, "onset %.4f s for the note at %.4f s" % (got, want)
print("onsets within 2 ms: %s" % found)
EOF
echo "Ardour scanned Brastel, played a mido song's MIDI region through it and exported $frames stereo frames holding its notes"
