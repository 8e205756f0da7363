# shellcheck shell=bash
# The phases of scripts/test, sourced by it. A phase runs in the foreground under a header and
# says how long it took, or in the background: in a process group of its own, its output kept
# in a log that is printed whole when the phase is waited for. A phase that fails fails the
# run; background phases still running then are stopped, each with the end of its log shown.

phase_logs=$(mktemp -d)
declare -A phase_pid=() phase_began=()

# Runs "$@" under the header $1.
phase() {
  local title=$1 began=$SECONDS
  shift
  echo "=== $title ==="
  "$@"
  echo "--- $title: $((SECONDS - began)) s"
}

# Starts "$@" in the background as the phase named $1 (one word).
start_phase() {
  local name=$1
  shift
  echo "=== $name: started in the background, at $(date +%T) ==="
  # Notes when it ended, since it may end well before it is waited for.
  PHASE_END="$phase_logs/$name.end" setsid -w \
    bash -c '"$@"; status=$?; date +%s > "$PHASE_END"; exit $status' "$name" "$@" \
    > "$phase_logs/$name.log" 2>&1 < /dev/null &
  phase_pid[$name]=$!
  phase_began[$name]=$(date +%s)
}

# Waits for the background phase $1 and prints its log; fails when the phase failed.
finish_phase() {
  local name=$1 status=0 ended
  wait "${phase_pid[$name]}" || status=$?
  unset "phase_pid[$name]"
  echo "=== $name (in the background) ==="
  cat "$phase_logs/$name.log"
  ended=$(cat "$phase_logs/$name.end" 2> /dev/null || date +%s)
  echo "--- $name: exit $status, $((ended - phase_began[$name])) s"
  if [ "$status" -ne 0 ]; then
    echo "the background phase $name failed (exit $status)" >&2
    return "$status"
  fi
}

stop_background_phases() {
  local name
  for name in "${!phase_pid[@]}"; do
    kill -TERM -- "-${phase_pid[$name]}" 2> /dev/null || true
    echo "=== stopped with the run: $name; the end of its log ===" >&2
    tail -n 30 "$phase_logs/$name.log" >&2
  done
}
trap stop_background_phases EXIT
