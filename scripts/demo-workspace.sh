# Sourced by scripts/run and the workspace road test: the demo account's
# saved workspace, one tab showing the fake daemon's two shell agents side
# by side (the fake daemon lists them with --shell-agent "Shell one"
# --shell-agent "Shell two").
#
#   seed_demo_workspace HOME_DIR
seed_demo_workspace() {
  local dir="$1/.corvane/desktop-app-v2"
  mkdir -p "$dir"
  chmod 700 "$1/.corvane" "$dir"
  local layout='{"version":1,"owner":"demo-account","activeId":"swarm-1","swarms":[{"id":"swarm-1","name":"Shells","focus":0,"previousFocus":-1,"zoom":-1,"presets":{},"panes":[{"machineId":"machine-local","agentId":"shell-1","composerVisible":false},{"machineId":"machine-local","agentId":"shell-2","composerVisible":false}]}],"monitorCorvanes":[]}'
  # The state document holds text values: the layout as one JSON string.
  local escaped="${layout//\\/\\\\}"
  escaped="${escaped//\"/\\\"}"
  printf '{\n  "version": 1,\n  "values": {\n    "swarm_layout_v1": "%s"\n  }\n}\n' "$escaped" > "$dir/state.json"
  chmod 600 "$dir/state.json"
}
DEMO_SHELL_AGENTS=(--shell-agent "Shell one" --shell-agent "Shell two")
