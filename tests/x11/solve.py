#!/usr/bin/env python3
"""Computes the game's deal for a seed and a sequence of tile clicks that finishes it.

    solve.py SEED  ->  first line: difficulty; second line: number of moves;
                       then one line per click: "X Y" of the clicked tile's centre in the window.

Written independently of the game's code from the game's rules, as the test's oracle.
"""
import heapq
import sys


def deal(seed):
    """Cell index (row-major, 0 … 15) of each tile 0 … 15 (15 is the blank)."""
    x = seed

    def random_index(n):
        nonlocal x
        x = (x * 134775813 + 1) % 2**32
        return (x * n) >> 32

    left = list(range(16))
    cell_of = [0] * 16
    for c in range(4):
        for r in range(4):
            tile = left.pop(random_index(len(left)))
            cell_of[tile] = 4 * r + c
    return cell_of


def difficulty(cell_of):
    return sum(abs(cell % 4 - t % 4) + abs(cell // 4 - t // 4) for t, cell in enumerate(cell_of))


def solvable_goal(board):
    """The finished arrangement reachable from board: home, or home with 14 and 15 exchanged."""
    home = tuple(list(range(1, 16)) + [0])
    swapped = tuple(list(range(1, 14)) + [15, 14, 0])
    # Permutation parity plus the blank's row distance decides reachability.
    def parity(b):
        seq = [v for v in b if v]
        inversions = sum(1 for i in range(15) for j in range(i + 1, 15) if seq[i] > seq[j])
        return (inversions + b.index(0) // 4) % 2
    return home if parity(board) == parity(home) else swapped


def solve(board, goal):
    """Weighted A* over board tuples (0 is the blank); returns the cells clicked, in order."""
    where = {v: i for i, v in enumerate(goal)}

    def h(b):
        return sum(abs(i % 4 - where[v] % 4) + abs(i // 4 - where[v] // 4) for i, v in enumerate(b) if v)

    start = tuple(board)
    came = {start: None}
    frontier = [(3 * h(start), 0, start)]
    while frontier:
        _, g, b = heapq.heappop(frontier)
        if b == goal:
            clicks = []
            while came[b] is not None:
                b, cell = came[b]
                clicks.append(cell)
            return clicks[::-1]
        blank = b.index(0)
        for d in (-4, 4, -1, 1):
            cell = blank + d
            if not 0 <= cell < 16 or (d in (-1, 1) and cell // 4 != blank // 4):
                continue
            nb = list(b)
            nb[blank], nb[cell] = nb[cell], 0
            nb = tuple(nb)
            if nb not in came:
                came[nb] = (b, cell)
                heapq.heappush(frontier, (g + 1 + 3 * h(nb), g + 1, nb))
    raise SystemExit("no solution")


def plan(seed):
    """The deal's difficulty and the clicks that finish it, each the (x, y) of a tile's centre."""
    cell_of = deal(seed)
    board = [0] * 16
    for tile, cell in enumerate(cell_of):
        board[cell] = 0 if tile == 15 else tile + 1
    clicks = solve(board, solvable_goal(board))
    return difficulty(cell_of), [(100 * (cell % 4) + 100, 100 * (cell // 4) + 100) for cell in clicks]


def main():
    level, clicks = plan(int(sys.argv[1]))
    print(level)
    print(len(clicks))
    for x, y in clicks:
        print(x, y)


if __name__ == "__main__":
    main()
