# A game with the wall clock fixed, so that the deal is known, and the clicks that win it. Sourced
# by the real-display tests after xvfb.sh.

# Noon UTC exactly: the random source's seed is 43200000.
fixed_seed=43200000

# Starts the game ($1) in $work with the clock at noon; sets `pid`.
start_fixed_game() {
    (cd "$work" && TZ=UTC FAKETIME="2026-12-15 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        LD_PRELOAD="$(dpkg -L libfaketime | grep -m1 '/libfaketime.so.1$')" exec "$1") &
    pid=$!
}

# Deals with the new-game button of the main window at $1, $2 and plays the fixed deal to a win;
# sets `difficulty` and `moves` to what solve.py worked out.
play_to_win() {
    local x="$1" y="$2" plan click cx cy
    mapfile -t plan < <("$here/solve.py" "$fixed_seed")
    difficulty="${plan[0]}" moves="${plan[1]}"
    xdotool mousemove $((x + 81)) $((y + 489)) click 1
    sleep 0.3
    for click in "${plan[@]:2}"; do
        read -r cx cy <<<"$click"
        xdotool mousemove $((x + cx)) $((y + cy)) click 1
    done
}
