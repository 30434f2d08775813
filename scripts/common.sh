# Sourced by scripts/test and scripts/run: installs what is missing and
# configures the dev build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# install_packages FILE: apt-get installs only the packages not yet present.
install_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$1"
  if ((${#missing[@]})); then
    local sudo=""
    [[ "$(id -u)" != 0 ]] && sudo="sudo"
    echo "installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

install_packages "$ROOT/scripts/packages.txt"

configure() {
  local preset="$1"
  local werror=OFF
  [[ "${CI:-}" == "true" ]] && werror=ON
  cmake --preset "$preset" -S "$ROOT" -DCORVANE_WERROR="$werror" >/dev/null
}
