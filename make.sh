#!/usr/bin/env bash
# The README's entry point on a fresh machine: installs the build tools if needed, then runs make.
#   ./make.sh run     start the program against the local stand-in backend
#   ./make.sh test    run every test
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends make
fi
exec make "$@"
