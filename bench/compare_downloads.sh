#!/usr/bin/env bash
# Whole-download comparison on loopback: our engine against the machine's own
# limits, aria2c, curl and cp. Nothing here is a test and nothing asserts: it
# prints medians of RUNS runs (3) in seconds and the ratios, next to the goals.
#
# Profiles (PROFILES picks some, in this order; all by default):
#   machine    md5sum of the SIZE_MB (1024) file and a synced write of it
#              (dd conv=fdatasync): what a verified download cannot beat.
#   loopback   the same file from nginx, 4 connections: ours (vh-download),
#              aria2c -x4 plain and with --checksum=md5, curl, cp; peak RSS.
#   throttled  a THROTTLE_SIZE_MB (256) file through vh-loopback-proxy, which
#              caps every connection at THROTTLE (16m) per second for its whole
#              life: ours, aria2c -x4 and curl, with curl's time against
#              size / rate to show that the cap holds.
#   drops      a DROP_SIZE_MB (256) file through the proxy cutting DROP_RATE
#              (0.05) of the answers short at random (seeded from SEED),
#              against RETRY_DELAY_S (15) + 2x the same job without drops.
#   kills      the SIZE_MB file, KILLS (6) times: started afresh, killed with
#              SIGKILL at a seeded random moment (in turn within the download
#              phase and within the join, each as long as in the clean job) and
#              resumed to the end; prints the chunks fetched again (from nginx's
#              access log) against one per connection plus one.
# VH_DOWNLOAD_TOOL points at the vh-download of another build to measure
# (default: the one this script builds in build-bench); the other tools always
# come from build-bench.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MB=${SIZE_MB:-1024}
THROTTLE_SIZE_MB=${THROTTLE_SIZE_MB:-256}
THROTTLE=${THROTTLE:-16m}
DROP_SIZE_MB=${DROP_SIZE_MB:-256}
DROP_RATE=${DROP_RATE:-0.05}
RETRY_DELAY_S=${RETRY_DELAY_S:-15}
KILLS=${KILLS:-6}
SEED=${SEED:-42}
RUNS=${RUNS:-3}
PROFILES=${PROFILES:-machine loopback throttled drops kills}
CONNECTIONS=4

need=()
command -v nginx >/dev/null || need+=(nginx)
command -v aria2c >/dev/null || need+=(aria2)
command -v curl >/dev/null || need+=(curl)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi
"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-bench" --target vh-download vh-make-manifest vh-loopback-proxy >/dev/null
download=${VH_DOWNLOAD_TOOL:-$top/build-bench/bench/vh-download}
manifest="$top/build-bench/bench/vh-make-manifest"
proxy="$top/build-bench/bench/vh-loopback-proxy"
[ -x "$download" ] || { echo "no vh-download at $download" >&2; exit 1; }
echo "engine: $download"

work=$(mktemp -d "${TMPDIR:-/tmp}/vh-bench.XXXXXX")
nginx_pid=""
proxy_pid=""
cleanup() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {  # [first] -> a port nobody listens on
  local p
  for p in $(seq "${1:-18080}" 19999); do
    if ! port_open "$p"; then echo "$p"; return; fi
  done
  echo "no free port" >&2; exit 1
}
wait_port() { for _ in $(seq 100); do port_open "$1" && return; sleep 0.05; done; echo "nothing on $1" >&2; exit 1; }

mkdir -p "$work/www" "$work/nginx" "$work/out"
# nginx's workers run as an unprivileged user and must read the files.
chmod 755 "$work" "$work/www"
make_file() {  # name MiB -> prints the file's digest
  head -c "$(($2 * 1048576))" /dev/urandom > "$work/www/$1"
  "$manifest" "$work/www/$1"
}
has() { [[ " $PROFILES " == *" $1 "* ]]; }
echo "making the files and their manifests..."
md5=$(make_file Game.dmg "$SIZE_MB")
has throttled && slow_md5=$(make_file Slow.dmg "$THROTTLE_SIZE_MB")
has drops && drop_md5=$(make_file Drop.dmg "$DROP_SIZE_MB")
chmod 644 "$work/www"/*

port=$(free_port)
kill_port=$(free_port $((port + 1)))
cat > "$work/nginx/nginx.conf" <<EOF
worker_processes 4;
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/octet-stream dmg md5; }
  log_format ranges '\$uri \$http_range \$status \$body_bytes_sent';
  server { listen 127.0.0.1:$port; root $work/www; }
  # The kill profile: /k/ for the run that is killed, /r/ for its resumption,
  # so the log tells the two apart even when a killed request is logged late.
  server {
    listen 127.0.0.1:$kill_port;
    access_log $work/nginx/kills.log ranges;
    location /k/ { alias $work/www/; }
    location /r/ { alias $work/www/; }
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off;" &
nginx_pid=$!
wait_port "$port"; wait_port "$kill_port"

start_proxy() {  # proxy options... (the upstream is nginx)
  local p; p=$(free_port $((kill_port + 1)))
  "$proxy" --port "$p" --upstream "$port" "$@" &
  proxy_pid=$!
  wait_port "$p"
  proxy_base="http://127.0.0.1:$p"
}
stop_proxy() { kill "$proxy_pid"; wait "$proxy_pid" 2>/dev/null || true; proxy_pid=""; }

now() { date +%s.%N; }
# Medians and ratios skip what is not a number (a failed run's "fail").
median() { grep -E '^[0-9.]+$' | sort -g | awk '{a[NR]=$1} END {if (!NR) print "n/a"; else print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "n/a" }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }
bytes_of() { awk -v r="$1" 'BEGIN { m = 1; if (r ~ /[kK]$/) m = 1024; if (r ~ /[mM]$/) m = 1048576; print r * m }'; }
col() { cut -d' ' -f"$1" "$2" | median; }

# Our engine; the tool prints its own phase times. -> "download join wall cpu rss_kib"
ours() {  # url md5
  rm -rf "$work/out"/*
  if /usr/bin/time -f %M -o "$work/rss.txt" \
      "$download" "$1" "$work/out" --connections "$CONNECTIONS" --md5 "$2" > "$work/run.txt" 2> "$work/run.log"; then
    awk -v rss="$(tail -n1 "$work/rss.txt")" \
      '/^download_s/{d=$2} /^join_s/{j=$2} /^wall_s/{w=$2} /^cpu_s/{c=$2} END {print d, j, w, c, rss}' "$work/run.txt"
  else
    echo "ours failed: $(tail -n1 "$work/run.log")" >&2
    echo "fail fail fail fail fail"
  fi
}
timed() {  # command... -> "wall rss_kib"
  rm -rf "$work/out"/*
  local t0 t1; t0=$(now)
  if ! /usr/bin/time -f %M -o "$work/rss.txt" "$@" >/dev/null 2>&1; then echo "fail fail"; return; fi
  t1=$(now)
  awk -v a="$t0" -v b="$t1" -v rss="$(tail -n1 "$work/rss.txt")" 'BEGIN { printf "%.3f %s\n", b - a, rss }'
}
aria() {  # url file [aria2c options...]
  local url=$1 file=$2; shift 2
  timed aria2c -q -x"$CONNECTIONS" -s"$CONNECTIONS" -k1M --file-allocation=none --allow-overwrite=true \
    -d "$work/out" -o "$file" "$@" "$url"
}

md5sum_s=""; sync_s=""; clean_d=""; clean_j=""; clean_w=""

profile_machine() {
  : > "$work/md5sum.txt"; : > "$work/sync.txt"
  cat "$work/www/Game.dmg" > /dev/null  # read from the page cache, as the join does
  for _ in $(seq "$RUNS"); do
    timed md5sum "$work/www/Game.dmg" >> "$work/md5sum.txt"
    timed dd if="$work/www/Game.dmg" of="$work/out/synced" bs=1M conv=fdatasync >> "$work/sync.txt"
  done
  md5sum_s=$(col 1 "$work/md5sum.txt"); sync_s=$(col 1 "$work/sync.txt")
  echo
  echo "== machine: Game.dmg (${SIZE_MB} MiB), medians of $RUNS runs =="
  echo "md5sum: $md5sum_s; synced write (dd bs=1M conv=fdatasync): $sync_s; together $(sum "$md5sum_s" "$sync_s")"
}

profile_loopback() {
  local base="http://127.0.0.1:$port" f
  for f in ours aria aria_md5 curl cp; do : > "$work/$f.txt"; done
  for _ in $(seq "$RUNS"); do
    ours "$base/Game.dmg" "$md5" >> "$work/ours.txt"
    aria "$base/Game.dmg" Game.dmg >> "$work/aria.txt"
    aria "$base/Game.dmg" Game.dmg --checksum="md5=$md5" >> "$work/aria_md5.txt"
    timed curl -s -o "$work/out/Game.dmg" "$base/Game.dmg" >> "$work/curl.txt"
    timed cp "$work/www/Game.dmg" "$work/out/Game.dmg" >> "$work/cp.txt"
  done
  local d j w c rss a a_rss am cu cpt
  d=$(col 1 "$work/ours.txt"); j=$(col 2 "$work/ours.txt"); w=$(col 3 "$work/ours.txt")
  c=$(col 4 "$work/ours.txt"); rss=$(col 5 "$work/ours.txt")
  a=$(col 1 "$work/aria.txt"); a_rss=$(col 2 "$work/aria.txt"); am=$(col 1 "$work/aria_md5.txt")
  cu=$(col 1 "$work/curl.txt"); cpt=$(col 1 "$work/cp.txt")
  clean_d=$d; clean_j=$j; clean_w=$w
  echo
  echo "== loopback: Game.dmg (${SIZE_MB} MiB), $CONNECTIONS connections, medians of $RUNS runs =="
  echo "ours: download phase $d, join $j, whole $w, cpu $c, peak RSS ${rss} KiB"
  echo "aria2c -x4: $a (peak RSS ${a_rss} KiB); aria2c -x4 --checksum=md5: $am; curl: $cu; cp: $cpt"
  echo "ratio ours download phase / aria2c -x4:                 $(ratio "$d" "$a")   (goal <= 0.8)"
  if [ -n "$md5sum_s" ]; then
    echo "ratio ours whole job / (md5sum + synced write):         $(ratio "$w" "$(sum "$md5sum_s" "$sync_s")")   (goal <= 1.3)"
    echo "ratio ours join / md5sum:                               $(ratio "$j" "$md5sum_s")   (goal <= 1.15)"
  fi
  echo "ratio ours peak RSS / aria2c -x4's:                     $(ratio "$rss" "$a_rss")   (goal <= 1.0)"
  echo "ratio ours whole job / aria2c -x4 --checksum=md5:       $(ratio "$w" "$am")"
  echo "ratio ours join / cp:                                   $(ratio "$j" "$cpt")"
}

profile_throttled() {
  start_proxy --rate "$THROTTLE"
  local f
  for f in ours aria curl; do : > "$work/$f.txt"; done
  for _ in $(seq "$RUNS"); do
    ours "$proxy_base/Slow.dmg" "$slow_md5" >> "$work/ours.txt"
    aria "$proxy_base/Slow.dmg" Slow.dmg >> "$work/aria.txt"
    timed curl -s -o "$work/out/Slow.dmg" "$proxy_base/Slow.dmg" >> "$work/curl.txt"
  done
  stop_proxy
  local w a cu bound
  w=$(col 3 "$work/ours.txt"); a=$(col 1 "$work/aria.txt"); cu=$(col 1 "$work/curl.txt")
  bound=$(awk -v s="$THROTTLE_SIZE_MB" -v r="$(bytes_of "$THROTTLE")" 'BEGIN { printf "%.3f", s * 1048576 / r }')
  echo
  echo "== throttled: Slow.dmg (${THROTTLE_SIZE_MB} MiB), $THROTTLE/s per connection, medians of $RUNS runs =="
  echo "curl (1 connection): $cu against size / rate $bound: ratio $(ratio "$cu" "$bound")   (1.00 = the cap holds)"
  echo "ours whole job: $w; aria2c -x4: $a"
  echo "ratio ours whole job / aria2c -x4:                      $(ratio "$w" "$a")   (goal <= 1.0)"
  echo "ratio ours whole job / curl:                            $(ratio "$w" "$cu")"
}

profile_drops() {
  local i f
  for f in clean dropped cuts; do : > "$work/$f.txt"; done
  for i in $(seq "$RUNS"); do
    start_proxy
    ours "$proxy_base/Drop.dmg" "$drop_md5" >> "$work/clean.txt"
    stop_proxy
    : > "$work/proxy.log"
    start_proxy --drop "$DROP_RATE" --seed $((SEED + i)) --log "$work/proxy.log"
    ours "$proxy_base/Drop.dmg" "$drop_md5" >> "$work/dropped.txt"
    stop_proxy
    # Answers cut, requests, cut probes (no range), and the most cuts of one
    # chunk: a chunk cut k times waits k retry delays whatever else runs.
    awk '{n++} $5 != "cut" {next} {c++} $4 == "-" {p++; next}
         {split($4, r, /[=-]/); i = int(r[2] / 1048576); if (++per[i] > m) m = per[i]}
         END {printf "%d %d %d %d\n", c, n, p, m}' "$work/proxy.log" >> "$work/cuts.txt"
  done
  local cw dw bound
  cw=$(col 3 "$work/clean.txt"); dw=$(col 3 "$work/dropped.txt")
  bound=$(awk -v r="$RETRY_DELAY_S" -v c="$cw" 'BEGIN { if (c ~ /^[0-9.]+$/) printf "%.3f", r + 2 * c; else print "n/a" }')
  echo
  echo "== drops: Drop.dmg (${DROP_SIZE_MB} MiB) through the proxy, $DROP_RATE of answers cut, medians of $RUNS runs =="
  echo "per run: answers cut / requests, of them probes (no range), most cuts of one chunk:" \
    "$(awk '{printf "%s%d/%d, %d, %d", (NR > 1 ? "; " : ""), $1, $2, $3, $4}' "$work/cuts.txt")"
  echo "ours whole job without drops: $cw; with drops: $dw (runs: $(cut -d' ' -f3 "$work/dropped.txt" | paste -sd' '))"
  echo "against retry delay + 2x clean job = $bound: ratio $(ratio "$dw" "$bound")   (goal <= 1.0)"
}

profile_kills() {
  if [ -z "$clean_w" ]; then
    ours "http://127.0.0.1:$port/Game.dmg" "$md5" > "$work/clean.txt"
    clean_d=$(col 1 "$work/clean.txt"); clean_j=$(col 2 "$work/clean.txt"); clean_w=$(col 3 "$work/clean.txt")
  fi
  local base="http://127.0.0.1:$kill_port" i t pid phase worst=0
  echo
  echo "== kills: Game.dmg (${SIZE_MB} MiB), $KILLS kills; the clean job's download phase $clean_d, join $clean_j =="
  for i in $(seq "$KILLS"); do
    # Odd kills land in the download phase, even ones in the join's last part
    # (from the moment nginx has answered the manifest and every chunk: the join runs
    # beside the download, so only its end is left then).
    if [ $((i % 2)) -eq 1 ]; then phase=download; t=$clean_d; else phase=join; t=$clean_j; fi
    t=$(awk -v s=$((SEED + i)) -v t="$t" 'BEGIN { srand(s); printf "%.3f", t * rand() }')
    rm -rf "$work/out"/*
    : > "$work/nginx/kills.log"
    "$download" "$base/k/Game.dmg" "$work/out" --connections "$CONNECTIONS" --md5 "$md5" > /dev/null 2>&1 &
    pid=$!
    if [ "$phase" = join ]; then
      while kill -0 "$pid" 2>/dev/null && [ "$(grep -c ' bytes=' "$work/nginx/kills.log")" -le "$SIZE_MB" ]; do
        sleep 0.01
      done
    fi
    sleep "$t"
    local killed=1
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"
    else
      killed=0
    fi
    wait "$pid" 2>/dev/null || true
    local result=ok
    "$download" "$base/r/Game.dmg" "$work/out" --connections "$CONNECTIONS" --md5 "$md5" > /dev/null 2> "$work/run.log" ||
      result="failed: $(tail -n1 "$work/run.log")"
    # Chunk requests are the ranged ones; a chunk is fetched again when the
    # resumed run asks for a range the killed run had asked for.
    local counts
    counts=$(awk '$2 ~ /^bytes=/ { split($2, r, /[=-]/)
                   if ($1 == "/k/Game.dmg") { k[r[2]] = 1; nk++ }
                   if ($1 == "/r/Game.dmg") { nr++; if (r[2] in k) again++ } }
                 END { printf "%d %d %d", nk, nr, again }' "$work/nginx/kills.log")
    set -- $counts
    if [ "$killed" -eq 1 ]; then
      [ "$3" -gt "$worst" ] && worst=$3
      printf 'kill %d, %ss into the %s: chunks asked before %d, after %d, fetched again %d; resumed run %s\n' \
        "$i" "$t" "$phase" "$1" "$2" "$3" "$result"
    else
      printf 'kill %d, %ss into the %s: the download had finished (not counted)\n' "$i" "$t" "$phase"
    fi
  done
  echo "most chunks fetched again after one kill: $worst   (goal <= $((CONNECTIONS + 1)): one per connection plus one)"
}

for p in $PROFILES; do "profile_$p"; done
