#!/usr/bin/env bash
# Runs inside xvfb-run: starts the probe in its restart mode. The instance it
# starts writes to the same output, so the output ends only when both have
# ended (and the display stays until then). Prints the first one's exit status.
#   restart.sh <probe>
set -uo pipefail
probe=$1
rm -f "$HOME/probe-restarted"  # a fresh start on every attempt
output=$("$probe" --restart; echo "FIRST-EXIT $?")
echo "$output"
