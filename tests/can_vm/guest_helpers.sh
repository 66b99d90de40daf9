# Sourced by the scripts that run in the guest of scripts/can-vm.sh: checks counted into
# `failures`, waiting for readers to be ready and done, and the frames of can-utils' logs.
# shellcheck shell=bash
failures=0

pass() { echo "ok   $1"; }
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

# Waits until IFACE has COUNT receivers of the kind IDENT (raw, isotp) in the kernel's receive
# lists: a reader started in the background is ready for frames then.
await_receivers() {
  local iface=$1 ident=$2 count=$3 n
  for _ in $(seq 400); do
    n=$(cat /proc/net/can/rcvlist_* | grep -c "^ *$iface .* $ident\$")
    [ "$n" -ge "$count" ] && return 0
    sleep 0.05
  done
  echo "no $count $ident receivers on $iface within 20 s"
  return 1
}

# Waits until FILE has stopped growing for half a second (20 s at most): a reader in the
# background has written what it was sent.
settled() {
  local size=-1 now
  for _ in $(seq 40); do
    now=$(stat -c %s "$1")
    [ "$now" -eq "$size" ] && return 0
    size=$now
    sleep 0.5
  done
}

# N bytes as isotpsend reads them and isotprecv writes them: "01 08 0F ...".
pattern() {
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; ++i) printf "%02X ", (i * 7 + 1) % 256 }'
}

# The bytes of FILE, one a line.
words() {
  tr -s ' \n' '\n\n' <"$1" | grep -v '^$'
}

# The frames of a candump -L log as "IFACE ID#DATA", the CAN FD flags cut to the bit-rate switch
# and the error state (the kernel may add its own mark of a CAN FD frame).
frames_of() {
  awk '{ frame = $3
         if (split(frame, part, "##") == 2) {
           flags = index("0123456789ABCDEF", substr(part[2], 1, 1)) - 1
           frame = part[1] "##" (flags % 4) substr(part[2], 2)
         }
         print $2, frame }' "$1"
}

# Waits until a line of FILE matches the extended regular expression REGEX, for up to SECONDS
# (default 60); false when none did.
await_text() {
  local file=$1 regex=$2 tries=$((${3:-60} * 10))
  for _ in $(seq "$tries"); do
    grep -qE -- "$regex" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits until COUNT lines of FILE match REGEX, for up to SECONDS (default 120); false when fewer
# did.
await_count() {
  local file=$1 regex=$2 count=$3 tries=$((${4:-120} * 10))
  for _ in $(seq "$tries"); do
    [ "$(grep -cE -- "$regex" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}
