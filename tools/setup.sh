#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, then
# configures and builds. Usage: tools/setup.sh [build-dir [cmake options...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

# Each program the build, the tools or the tests run, and its Debian package:
# the test cluster's daemons (slurm-wlm, munge) and the Windows cross build's
# compiler and ninja among them, so that no test installs anything. Wine, for
# the cross build's load check, only where the disk has room for it (about
# 1.5 GB; without it that check is skipped with one line).
need_packages=()
for tool_pkg in cmake:cmake g++:g++ Xvfb:xvfb chromium:chromium node:nodejs npm:npm valgrind:valgrind \
                slurmd:slurm-wlm slurmctld:slurm-wlm sbatch:slurm-wlm munged:munge \
                x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64 x86_64-w64-mingw32-dlltool:mingw-w64-tools \
                ninja:ninja-build; do
  tool="${tool_pkg%%:*}"; pkg="${tool_pkg#*:}"
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || need_packages+=("$pkg")
done
# libcrypto's headers: the lab's native table seeds a generator from a SHA-512.
[ -f /usr/include/openssl/evp.h ] || need_packages+=(libssl-dev)
if ! command -v wine >/dev/null 2>&1 && [ "$(df -Pm /usr | awk 'NR == 2 {print $4}')" -ge 2600 ]; then
  need_packages+=(wine wine64)
fi
if [ "${#need_packages[@]}" -gt 0 ] && command -v apt-get >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  mapfile -t need_packages < <(printf '%s\n' "${need_packages[@]}" | sort -u)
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
