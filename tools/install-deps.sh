#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: does nothing when every package is already present. When another
# install holds the package manager's lock, waits for it (up to 10 minutes)
# instead of failing.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcjson-dev zlib1g-dev libstb-dev dpf-source
  libsndfile1-dev
  libx11-dev libgl-dev libglx-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth x11-utils
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

lock_wait=600 # seconds
# apt-get install waits up to DPkg::Lock::Timeout for the dpkg lock, but apt-get
# update fails at once when the package lists' lock is held: retry any failure
# that was about a lock until the same time has passed.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) log
  log=$(mktemp)
  while true; do
    if "${sudo_cmd[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_wait" "$@" 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    cat "$log" >&2
    if ! grep -qi "lock" "$log" || [ $SECONDS -ge $deadline ]; then
      rm -f "$log"
      return 1
    fi
    echo "Waiting for another package installation to finish..." >&2
    sleep 5
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
