#!/bin/busybox sh
# /init of the throw-away VM that scripts/realstack-test boots: loads the HID modules, runs
# the real program and the real-device test against the uhid instrument, prints one
# result line per check and a final "realstack: N passed, M failed", and powers off.

/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mkdir -p /run && mount -t tmpfs run /run
mkdir -p /run/user && mkdir -m 700 /run/user/0
echo 1 > /proc/sys/kernel/printk 2>/dev/null

for module in hid hid-generic uhid; do
  insmod "/lib/modules/$module.ko" || echo "realstack: cannot load $module"
done

BIN=/opt/kr29
passed=0
failed=0
pass() { echo "realstack: PASS $1"; passed=$((passed + 1)); }
fail() { echo "realstack: FAIL $1"; failed=$((failed + 1)); }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  tenths=$1
  shift
  while [ "$tenths" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tenths=$((tenths - 1))
  done
  return 1
}

# The command bytes of the feature reports the instrument received, on one line.
commands_seen() { awk '$1 == "set" { printf "%s ", $2 }' "$1"; }
# One whole poll tick of a fresh connection: state cell, battery, number, serial, version, state cell.
saw_poll() { commands_seen "$1" | grep -q "71 45 20 9 75 71 "; }
hidraw_present() {
  for node in /sys/class/hidraw/hidraw*; do
    [ -e "$node" ] && return 0
  done
  return 1
}
hidraw_absent() { ! hidraw_present; }
alive() { kill -0 "$1" 2>/dev/null; }
# Open handles on hidraw nodes, removed ones included: each pins its node's minor number.
hidraw_handles() {
  count=0
  for fd in "/proc/$1/fd/"*; do
    case "$(readlink "$fd")" in
      *hidraw*) count=$((count + 1)) ;;
    esac
  done
  echo "$count"
}

start_instrument() {  # log file, flash file
  "$BIN/kr29_uhid_instrument" --log "$1" --flash "$2" &
  instrument=$!
  wait_for 150 hidraw_present || echo "realstack: no hidraw node appeared"
}

stop_instrument() {
  kill -TERM "$instrument"
  wait "$instrument"
  wait_for 150 hidraw_absent || echo "realstack: the hidraw node stayed"
}

show() {
  echo "--- $1"
  tail -n 40 "$1" 2>/dev/null
}

# (a) The real program, started with no instrument, finds it through hot-plug alone, polls
# it, outlives its removal, finds it again after a re-plug, and ends on SIGTERM with 0.
# Plugs the instrument in (its log and flash named after $1) and expects the running
# kr29-flasher to find and poll it; $2 says which plug it is.
plug_and_expect_poll() {
  start_instrument "/tmp/$1.log" "/tmp/$1.flash"
  if wait_for 300 saw_poll "/tmp/$1.log"; then
    pass "kr29-flasher found the $2 instrument and polled it"
  else
    fail "no poll tick after the $2 instrument appeared"
    show "/tmp/$1.log"
  fi
}

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/run/user/0 HOME=/tmp LANG=C.UTF-8
"$BIN/kr29-flasher" > /tmp/flasher.out 2>&1 &
flasher=$!
# Let its first device pass run on the empty system. However long start-up took, only a
# hot-plug notification can make it find the re-plugged instrument below.
sleep 3
if ! alive "$flasher"; then
  fail "kr29-flasher did not start"
  show /tmp/flasher.out
else
  plug_and_expect_poll plug1 "plugged-in"
  stop_instrument
  sleep 2
  if alive "$flasher"; then
    pass "kr29-flasher keeps running after the instrument was unplugged"
  else
    fail "kr29-flasher ended when the instrument was unplugged"
    show /tmp/flasher.out
  fi
  handles=$(hidraw_handles "$flasher")
  if [ "$handles" -eq 0 ]; then
    pass "kr29-flasher keeps no handle on the unplugged instrument"
  else
    fail "kr29-flasher keeps $handles handle(s) on the unplugged instrument"
    ls -l "/proc/$flasher/fd"
  fi
  plug_and_expect_poll plug2 "re-plugged"
  stop_instrument
  kill -TERM "$flasher"
  wait "$flasher"
  code=$?
  if [ "$code" -eq 0 ]; then
    pass "kr29-flasher ended on SIGTERM with exit code 0"
  else
    fail "kr29-flasher ended on SIGTERM with exit code $code"
    show /tmp/flasher.out
  fi
fi

# (b) A complete update through hidapi and hidraw: the instrument's flash then equals the
# image byte for byte and its state cell is 1. The test also checks the access line for
# a user without rights on the node.
start_instrument /tmp/update.log /tmp/update.flash
"$BIN/kr29_real_device_test" > /tmp/test.out 2>&1
test_status=$?
grep -E '^\[ +(OK|FAILED|SKIPPED) +\] RealDevice' /tmp/test.out | sed 's/^/realstack:   /'
if [ "$test_status" -eq 0 ]; then
  pass "kr29_real_device_test ($(grep -o 'update took [0-9.]* s' /tmp/test.out))"
else
  fail "kr29_real_device_test"
  show /tmp/test.out
fi
stop_instrument
if cmp /tmp/update.flash "$BIN/image.bin" > /dev/null 2>&1; then
  pass "the instrument's flash equals the image"
else
  fail "the instrument's flash differs from the image"
  cmp /tmp/update.flash "$BIN/image.bin" 2>&1 | head -n 3
fi
if grep -qx "state-cell 1" /tmp/update.log && grep -qx "update-complete yes" /tmp/update.log; then
  pass "the instrument saw every block written, then its state cell set to 1"
else
  fail "the instrument did not see a complete update"
  grep -E "^(state-cell|update-complete)" /tmp/update.log
fi

# (c) The real bench writes four instruments at once; then, with another process holding one
# instrument's write lock (flock on its node, as a writer's claim is), that one is reported
# busy and the other three are written.
BENCH_PORTS="1 2 3 4"
four_hidraw_nodes() { [ "$(ls /sys/class/hidraw 2>/dev/null | wc -l)" -eq 4 ]; }
start_bench_instruments() {  # run name
  bench_instruments=""
  for k in $BENCH_PORTS; do
    "$BIN/kr29_uhid_instrument" --port "$k" --log "/tmp/$1-$k.log" --flash "/tmp/$1-$k.flash" &
    bench_instruments="$bench_instruments $!"
  done
  wait_for 150 four_hidraw_nodes || echo "realstack: not four hidraw nodes"
}
stop_bench_instruments() {
  for pid in $bench_instruments; do kill -TERM "$pid"; done
  for pid in $bench_instruments; do wait "$pid"; done
  wait_for 150 hidraw_absent || echo "realstack: the hidraw nodes stayed"
}
# The node of the instrument on port $1.
bench_node() {
  for node in /sys/class/hidraw/hidraw*; do
    grep -qx "HID_PHYS=kr29-uhid-$1" "$node/device/uevent" && echo "/dev/${node##*/}"
  done
}
# Expects the bench's end line for port $2 in $1 to carry result $3.
bench_result() { grep -q "\"type\":\"end\",\"port\":\"kr29-uhid-$2\".*\"result\":\"$3\"" "$1"; }
# Expects, for each port in $2 of run $1, the bench's result ok and the flash equal to the image.
written() {
  for k in $2; do
    bench_result "/tmp/$1.out" "$k" ok || return 1
    cmp "/tmp/$1-$k.flash" "$BIN/image.bin" > /dev/null 2>&1 || return 1
  done
}

start_bench_instruments bench
"$BIN/kr29-bench" --yes --json > /tmp/bench.out 2>&1
code=$?
stop_bench_instruments
if [ "$code" -eq 0 ] && written bench "$BENCH_PORTS"; then
  pass "kr29-bench wrote four instruments at once, each flash equal to the image"
else
  fail "kr29-bench on four instruments (exit code $code)"
  show /tmp/bench.out
fi

start_bench_instruments held
held_node=$(bench_node 2)
# The holder is the sleep itself: with it, the lock ends.
(exec 9< "$held_node" && flock -x 9 && exec sleep 600) &
holder=$!
sleep 1
"$BIN/kr29-bench" --yes --json > /tmp/held.out 2>&1
code=$?
kill -TERM "$holder"
stop_bench_instruments
if [ "$code" -eq 1 ] && bench_result /tmp/held.out 2 busy && ! grep -q "^set 68 " /tmp/held-2.log &&
   written held "1 3 4"; then
  pass "kr29-bench: the instrument held by another process is busy, the other three written"
else
  fail "kr29-bench beside a held instrument (exit code $code, node $held_node)"
  show /tmp/held.out
fi

# For the console log only; the script shows the lines that start with "realstack:".
show /tmp/flasher.out
show /tmp/test.out
show /tmp/bench.out
show /tmp/held.out
echo "realstack: $passed passed, $failed failed"
sync
poweroff -f
