#!/usr/bin/python3
"""Plays a whole game with the mouse alone and looks for any mark of the keyboard focus after every step.

    mouse_game.py X Y SEED [wm]

X, Y: the main window's client area on the screen; the game has just started with the deal of SEED,
no results file and the pointer outside the window. "wm": a window manager runs, so the results list
holds the focus at start and after the win, and the test says so first. Needs the accessibility bus
(xvfb.sh's start_accessibility) and xdotool.

The steps: the start, the new-game button, a click on a tile that cannot move, every move of the
deal but the last, the win (the name dialog's button), the new-game button again. After each one:
- the pointer goes over the window's background or over the difficulty label, the other one from
  last time, and the test waits until the status line shows that element's hint: the game has then
  handled the step and drawn what followed from it (the status line, below the board and the list,
  is drawn after them);
- each tile's edge, from its bevel to well clear of its number, is of one colour all round;
- each tile looks the same after every step while the tiles can be clicked, and after every step
  while they cannot: the tile clicked last as well as the others;
- the results list is plain grey for four pixels inside its frame, all round, and looks the same
  whenever it holds the same lines, with the focus or without.
Exits with a message at the first mark.
"""
import hashlib
import os
import subprocess
import sys
import time

from solve import deal, plan
from xshot import Screen

HERE = os.path.dirname(os.path.abspath(__file__))
CELL = 100
BOARD = (50, 50, 400, 400)  # the sixteen cells
EDGE = (2, 12)  # from inside the tiles' bevel to short of their numbers
LIST = (464, 48, 185, 401)  # the results list with its frame and scroll bar
VIEW = (466, 50, 165, 397)  # the part inside the frame where the lines are drawn
GREY = b"\x80\x80\x80"
LIST_EDGE = 4  # the text starts this far inside
STATUS = (0, 520, 654, 21)
HINTED = (((20, 480), "Зорвандики"), ((270, 25), "Сложность игры"))  # the background, the difficulty label
GO = (81, 489)
LIST_NAME = "Список результатов"


def fail(message):
    sys.exit("FAIL: " + message)


def digest(rows):
    return hashlib.sha1(b"".join(rows)).hexdigest()


def ring(rows, inner, outer):
    """(x, y, bytes) of the runs of pixels from `inner` to short of `outer` pixels inside the edge."""
    h, w = len(rows), len(rows[0]) // 3
    for y in range(inner, h - inner):
        if y < outer or y >= h - outer:
            yield inner, y, rows[y][3 * inner:3 * (w - inner)]
        else:
            yield inner, y, rows[y][3 * inner:3 * outer]
            yield w - outer, y, rows[y][3 * (w - outer):3 * (w - inner)]


def pixels(run):
    return (run[i:i + 3] for i in range(0, len(run), 3))


def atspi(*args):
    return subprocess.run(["/usr/bin/python3", os.path.join(HERE, "atspi.py"), *args],
                          capture_output=True, text=True).stdout


def focused():
    """The accessible name of the game's object with the keyboard focus, or ""."""
    for line in atspi("objects").splitlines():
        fields = line.split("\t")
        if len(fields) > 4 and "focused" in fields[4].split(","):
            return fields[2]
    return ""


def wait_until(what, test, seconds=10):
    """Waits until test() is true; after `seconds`, fails with what(), the failure as it stands then."""
    until = time.monotonic() + seconds
    while not test():
        if time.monotonic() > until:
            fail(what())
        time.sleep(0.02)


def pointer(x, y, *then):
    """Moves the pointer to (x, y) on the screen, then does what xdotool is told further."""
    subprocess.run(["xdotool", "mousemove", str(x), str(y), *then], check=True)


def window_place(window):
    """(x, y) of a window's client area on the screen."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    place = dict(line.strip().rsplit(":", 1) for line in info.splitlines() if "Absolute upper-left" in line)
    return int(place["Absolute upper-left X"]), int(place["Absolute upper-left Y"])


class MouseGame:
    def __init__(self, x, y):
        self.x, self.y = x, y
        self.screen = Screen()
        self.hints = []  # the status line with each hint, as drawn
        self.turn = 0
        self.tiles = {"idle": set(), "dealt": set()}  # every way each phase has drawn a tile
        self.lists = {}  # the list as drawn, by what it holds

    def click(self, at):
        pointer(self.x + at[0], self.y + at[1], "click", "1")

    def grab(self, area):
        return self.screen.grab(self.x + area[0], self.y + area[1], area[2], area[3])

    def learn_hints(self):
        """The status line as drawn with each hint: the text read back, then the picture once it stays."""
        for (at, text) in HINTED:
            pointer(self.x + at[0], self.y + at[1])
            wait_until(lambda: "the status line does not say '%s'" % text,
                       lambda: atspi("text", "Строка подсказки").strip() == text)
            previous, until = None, time.monotonic() + 10
            while True:
                time.sleep(0.1)
                shown = digest(self.grab(STATUS))
                if shown == previous and shown not in self.hints:
                    break
                if time.monotonic() > until:
                    fail("the status line saying '%s' does not settle" % text)
                previous = shown
            self.hints.append(shown)

    def settle(self):
        """Moves the pointer to the other hinted element and waits until its hint is drawn."""
        at, text = HINTED[self.turn % 2]
        hint = self.hints[self.turn % 2]
        self.turn += 1
        pointer(self.x + at[0], self.y + at[1])
        wait_until(lambda: "the status line did not show '%s'" % text, lambda: digest(self.grab(STATUS)) == hint)

    def check(self, when, phase, holding):
        self.settle()
        board = self.grab(BOARD)
        seen = self.tiles[phase]
        tiles = 0
        for row in range(4):
            for column in range(4):
                cell = [line[3 * CELL * column:3 * CELL * (column + 1)] for line in board[CELL * row:CELL * (row + 1)]]
                if not any(any(line) for line in cell):
                    continue  # the empty cell: the window's black background
                tiles += 1
                colours = {p for _, _, run in ring(cell, *EDGE) for p in pixels(run)}
                if len(colours) != 1:
                    fail("%s the tile in row %d, column %d has more than one colour along its edge: %s" %
                         (when, row + 1, column + 1, sorted(tuple(c) for c in colours)))
                seen.add(digest(cell))
        if tiles != 15:
            fail("%s the board shows %d tiles, not 15: is the window where it was?" % (when, tiles))
        if len(seen) > 15:
            fail("%s: the fifteen tiles have been drawn in %d ways while %s: a tile looks different after "
                 "it was clicked or dealt" % (when, len(seen), "they could be clicked" if phase == "dealt"
                                              else "they could not"))
        for left, top, run in ring(self.grab(VIEW), 0, LIST_EDGE):
            for i, p in enumerate(pixels(run)):
                if p != GREY:
                    fail("%s the results list is %s at %d, %d inside its frame, not grey" %
                         (when, tuple(p), left + i, top))
        image = digest(self.grab(LIST))
        if self.lists.setdefault(holding, image) != image:
            fail("%s the results list holding %s is not drawn as it was before" % (when, holding))


def main(argv):
    if len(argv) not in (4, 5) or argv[4:] not in ([], ["wm"]):
        raise SystemExit(__doc__)
    x, y, seed, wm = int(argv[1]), int(argv[2]), int(argv[3]), argv[4:] == ["wm"]
    _, _, cells = plan(seed)
    clicks = [(100 * (cell % 4) + 100, 100 * (cell // 4) + 100) for cell in cells]  # each tile's centre
    cell_of = deal(seed)
    blank = cell_of[15]
    # A tile that cannot move: the first one not next to the empty cell.
    stuck = next(t for t in range(15)
                 if abs(cell_of[t] % 4 - blank % 4) + abs(cell_of[t] // 4 - blank // 4) > 1)
    stuck_at = (100 * (cell_of[stuck] % 4) + 100, 100 * (cell_of[stuck] // 4) + 100)

    game = MouseGame(x, y)
    game.learn_hints()
    # Each check comes once the focus is where it should be, and so after what it draws.
    if wm:
        wait_until(lambda: "at start the focus is on '%s', not on the results list" % focused(),
                   lambda: focused() == LIST_NAME)
    game.check("at start", "idle", "the header")

    game.click(GO)
    wait_until(lambda: "after the deal nothing has the focus", focused)
    game.check("after the deal", "dealt", "the header")

    game.click(stuck_at)
    wait_until(lambda: "the click on tile %d left the focus on '%s'" % (stuck + 1, focused()),
               lambda: focused() == str(stuck + 1))
    game.check("after a click on tile %d, which cannot move," % (stuck + 1), "dealt", "the header")

    for move, at in enumerate(clicks, 1):
        game.click(at)
        if move < len(clicks):  # the last one opens the name dialog over the board
            game.check("after move %d" % move, "dealt", "the header")

    def dialogs():
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Form2$"], capture_output=True,
                              text=True).stdout.split()

    wait_until(lambda: "no name dialog after the last move", dialogs)
    dx, dy = window_place(dialogs()[0])
    pointer(dx + 120, dy + 52, "click", "1")  # the dialog's button
    wait_until(lambda: "the name dialog's button did not close it", lambda: not dialogs())
    if wm:
        wait_until(lambda: "after the win the focus is on '%s', not on the results list" % focused(),
                   lambda: focused() == LIST_NAME)
    game.check("after the win", "idle", "one result")

    game.click(GO)
    game.check("after the next deal", "dealt", "one result")
    print("no focus mark at start, after %d clicks on tiles, after the win and after two deals" % (len(clicks) + 1))


if __name__ == "__main__":
    main(sys.argv)
