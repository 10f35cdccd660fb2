#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, then
# configures and builds. Usage: tools/setup.sh [build-dir [cmake options...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

need_packages=()
for tool_pkg in cmake:cmake g++:g++ Xvfb:xvfb chromium:chromium node:nodejs npm:npm valgrind:valgrind; do
  tool="${tool_pkg%%:*}"; pkg="${tool_pkg#*:}"
  command -v "$tool" >/dev/null 2>&1 || need_packages+=("$pkg")
done
# libcrypto's headers: the lab's native table seeds a generator from a SHA-512.
[ -f /usr/include/openssl/evp.h ] || need_packages+=(libssl-dev)
if [ "${#need_packages[@]}" -gt 0 ] && command -v apt-get >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${need_packages[@]}" >/dev/null
fi

# The browser tests' driver, and the charting library the lab's report inlines.
for folder in "$root/tests/browser" "$root/quorvex_tools/lab"; do
  if [ -f "$folder/package.json" ] && [ ! -d "$folder/node_modules" ] && command -v npm >/dev/null 2>&1; then
    (cd "$folder" && npm install --no-audit --no-fund --silent)
  fi
done

cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
