#!/usr/bin/env bash
# Whole-download comparison on loopback: our engine against aria2c, curl and cp.
#
# Serves a random file (1 GiB unless SIZE_MB says otherwise) with its ".md5"
# manifest from nginx on 127.0.0.1 and runs each contender RUNS times (3):
#   - our engine with 4 connections (vh-download),
#   - aria2c with 4 connections, plain and with --checksum=md5,
#   - curl with one connection,
#   - cp of the same file (what the join is compared with).
# Then the same on a throttled profile (nginx limit_rate per connection, THROTTLE
# per second, on a THROTTLE_SIZE_MB file) against curl.
# Prints the medians and the ratios; nothing here is a test and nothing asserts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MB=${SIZE_MB:-1024}
THROTTLE_SIZE_MB=${THROTTLE_SIZE_MB:-256}
THROTTLE=${THROTTLE:-16m}
RUNS=${RUNS:-3}

need=()
command -v nginx >/dev/null || need+=(nginx)
command -v aria2c >/dev/null || need+=(aria2)
command -v curl >/dev/null || need+=(curl)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi
"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-bench" --target vh-download vh-make-manifest >/dev/null
download="$top/build-bench/bench/vh-download"
manifest="$top/build-bench/bench/vh-make-manifest"

work=$(mktemp -d "${TMPDIR:-/tmp}/vh-bench.XXXXXX")
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  local p
  for p in $(seq 18080 18999); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  echo "no free port" >&2; exit 1
}

mkdir -p "$work/www" "$work/nginx" "$work/out"
# nginx's workers run as an unprivileged user and must read the files.
chmod 755 "$work" "$work/www"
echo "making a ${SIZE_MB} MiB file and a ${THROTTLE_SIZE_MB} MiB file with their manifests..."
head -c "$((SIZE_MB * 1048576))" /dev/urandom > "$work/www/Game.dmg"
head -c "$((THROTTLE_SIZE_MB * 1048576))" /dev/urandom > "$work/www/Slow.dmg"
md5=$("$manifest" "$work/www/Game.dmg")
slow_md5=$("$manifest" "$work/www/Slow.dmg")
chmod 644 "$work/www"/*

port=$(free_port)
slow_port=$((port + 1000))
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
  server { listen 127.0.0.1:$port; root $work/www; }
  server { listen 127.0.0.1:$slow_port; root $work/www; limit_rate $THROTTLE; }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off;" &
nginx_pid=$!
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# Our engine: the tool prints its own phase times.
ours() {  # url md5 -> appends "download join wall cpu" lines to $work/ours.txt
  rm -rf "$work/out"/*
  "$download" "$1" "$work/out" --connections 4 --md5 "$2" > "$work/run.txt" 2> "$work/run.log"
  awk '/^download_s/{d=$2} /^join_s/{j=$2} /^wall_s/{w=$2} /^cpu_s/{c=$2} END {print d, j, w, c}' "$work/run.txt"
}
timed() {  # command... -> wall seconds
  rm -rf "$work/out"/*
  local t0 t1; t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

profile() {  # name base file md5
  local name=$1 base=$2 file=$3 sum=$4
  : > "$work/ours.txt"; : > "$work/aria.txt"; : > "$work/aria_md5.txt"; : > "$work/curl.txt"; : > "$work/cp.txt"
  for _ in $(seq "$RUNS"); do
    ours "$base/$file" "$sum" >> "$work/ours.txt"
    timed curl -s -o "$work/out/$file" "$base/$file" >> "$work/curl.txt"
    if [ "$name" = "loopback" ]; then
      timed aria2c -q -x4 -s4 -k1M --file-allocation=none --allow-overwrite=true -d "$work/out" -o "$file" \
        "$base/$file" >> "$work/aria.txt"
      timed aria2c -q -x4 -s4 -k1M --file-allocation=none --allow-overwrite=true --checksum="md5=$sum" \
        -d "$work/out" -o "$file" "$base/$file" >> "$work/aria_md5.txt"
      timed cp "$work/www/$file" "$work/out/$file" >> "$work/cp.txt"
    fi
  done
  local d j w c
  d=$(cut -d' ' -f1 "$work/ours.txt" | median)
  j=$(cut -d' ' -f2 "$work/ours.txt" | median)
  w=$(cut -d' ' -f3 "$work/ours.txt" | median)
  c=$(cut -d' ' -f4 "$work/ours.txt" | median)
  local cu; cu=$(median < "$work/curl.txt")
  echo
  echo "== $name: $file, medians of $RUNS runs (seconds) =="
  echo "ours: download phase $d, join $j, whole $w, cpu $c"
  echo "curl (1 connection): $cu"
  if [ "$name" = "loopback" ]; then
    local a am cpt
    a=$(median < "$work/aria.txt"); am=$(median < "$work/aria_md5.txt"); cpt=$(median < "$work/cp.txt")
    echo "aria2c -x4: $a; aria2c -x4 --checksum=md5: $am; cp: $cpt"
    echo "ratio ours download phase / aria2c plain:        $(ratio "$d" "$a")"
    echo "ratio ours whole job / aria2c with checksum:     $(ratio "$w" "$am")"
    echo "ratio ours join / cp:                            $(ratio "$j" "$cpt")"
  else
    echo "ratio ours whole job / curl (throttled $THROTTLE per connection): $(ratio "$w" "$cu")"
  fi
}

profile loopback "http://127.0.0.1:$port" Game.dmg "$md5"
profile throttled "http://127.0.0.1:$slow_port" Slow.dmg "$slow_md5"
