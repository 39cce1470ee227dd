#!/usr/bin/env python3
"""Computes the game's deal for a seed and a sequence of tile clicks that finishes it.

    solve.py SEED        ->  first line: difficulty; second line: number of moves;
                             then one line per click: "X Y" of the clicked tile's centre in the window.
    solve.py SEED tiles  ->  the same two lines, then one line per move: the number of the tile moved.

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
    """The deal's difficulty, its board and the cells clicked that finish it."""
    cell_of = deal(seed)
    board = [0] * 16
    for tile, cell in enumerate(cell_of):
        board[cell] = 0 if tile == 15 else tile + 1
    return difficulty(cell_of), board, solve(board, solvable_goal(board))


def tiles_moved(board, clicks):
    """The number of the tile each click moves, in turn."""
    board, moved = list(board), []
    for cell in clicks:
        blank = board.index(0)
        moved.append(board[cell])
        board[blank], board[cell] = board[cell], 0
    return moved


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["tiles"]):
        raise SystemExit(__doc__)
    level, board, clicks = plan(int(sys.argv[1]))
    print(level)
    print(len(clicks))
    if sys.argv[2:] == ["tiles"]:
        for tile in tiles_moved(board, clicks):
            print(tile)
        return
    for cell in clicks:
        print(100 * (cell % 4) + 100, 100 * (cell // 4) + 100)


if __name__ == "__main__":
    main()
