// xwatch: launches a program and times its start-up from X server events (map and first drawing of its main
// window), then reads its memory.
//
// Usage: xwatch [--width W] [--height H] [--settle-ms MS] [--timeout-ms MS] [--term-ms MS]
//               [--cwd DIR] [--output FILE] [--snapshot PREFIX] [--verbose] -- PROGRAM [ARGS...]
//
// How it works
//   1. Connects to $DISPLAY, negotiates DAMAGE, selects SubstructureNotify on the root window
//      and creates a Damage object (RawRectangles) on the root, with round trips so both are in
//      force before the program exists. Drawing into any window is drawing into the screen, so
//      the root's Damage reports it, in root coordinates (no compositing manager redirects
//      windows off-screen on the private server this is meant for).
//   2. Forks; the child stamps CLOCK_MONOTONIC into a shared page right before execve(), so
//      t0 is the moment the program starts to load.
//   3. The first MapNotify of a root child whose current size is W x H (tracked from CreateNotify
//      and ConfigureNotify) marks the main window: "map". With --width 0 --height 0 the first
//      root child of at least 16 x 16 to be mapped is taken, whatever its size: the first window
//      the user sees, an error box for instance (Qt's 3 x 3 and 1 x 1 helpers are skipped). The first root
//      damage rectangle inside that window after its MapNotify is its first drawing: "draw". Every event is
//      stamped with CLOCK_MONOTONIC as it is taken off the connection.
//   4. As a cross-check, every window created on the root also gets its own Damage object the
//      moment its CreateNotify arrives, followed by a map-state query: window_damage_ms is the
//      first damage of the main window's own object. If this client came to the CreateNotify
//      only after the program had mapped the window (damage_late=1), that object reported the
//      whole window at once on creation, so window_damage_ms is meaningless; the root's Damage,
//      which existed before the program, is not affected by that race.
//   5. Mapping paints nothing when the window's background is None, as Qt's windows have, so
//      the first damage is the program's own first paint (a window with a background pixel
//      would show damage right at map: map_to_draw_ms near 0).
//   6. SETTLE ms after the first drawing it reads VmRSS, RssAnon, RssFile, RssShmem and VmHWM
//      (the peak) from /proc/PID/status, then sends SIGTERM, SIGKILL after TERM ms if needed,
//      and reaps it; exit_ms is the time from SIGTERM to the program's end.
//
// --snapshot PREFIX saves the window's pixels (GetImage) as PREFIX-map.ppm when its MapNotify
// arrives and PREFIX-draw.ppm when its first Damage event arrives: a check that mapping paints
// nothing and that the first Damage is the program's own paint, not a background fill.
// It delays the program a little, so it is for checking only, not for timing.
//
// Output: one line of key=value pairs on stdout, starting with ok=1 (exit 0) or ok=0 (exit 1).

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    int width = 654;
    int height = 543;
    int settleMs = 1000;
    int timeoutMs = 30000;
    int termMs = 3000;
    std::string cwd;
    std::string output = "/dev/null";
    std::string snapshot;
    bool verbose = false;
    std::vector<char *> argv;  // program and its arguments, null-terminated
};

struct Window {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    xcb_damage_damage_t damage = XCB_NONE;
    bool damageLate = false;  // already mapped when its Damage object was made
    bool mapStatePending = false;
    xcb_get_window_attributes_cookie_t mapStateCookie{};
};

volatile sig_atomic_t watchedPid = 0;

// Interrupted: take the program down with us rather than leave it running.
extern "C" void onSignal(int signo) {
    if (watchedPid > 0)
        kill(watchedPid, SIGKILL);
    _exit(128 + signo);
}

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

[[noreturn]] void usage(const char *message) {
    std::fprintf(stderr, "xwatch: %s\n", message);
    std::fprintf(stderr,
                 "usage: xwatch [--width W] [--height H] [--settle-ms MS] [--timeout-ms MS] "
                 "[--term-ms MS] [--cwd DIR] [--output FILE] [--snapshot PREFIX] [--verbose] "
                 "-- PROGRAM [ARGS...]\n");
    std::exit(2);
}

int parseInt(const char *text, const char *name) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 10'000'000) {
        std::string message = std::string("bad value for ") + name + ": " + text;
        usage(message.c_str());
    }
    return static_cast<int>(value);
}

Options parseOptions(int argc, char **argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (i + 1 >= argc)
            usage(("missing value for " + arg).c_str());
        const char *value = argv[++i];
        if (arg == "--width")
            options.width = parseInt(value, "--width");
        else if (arg == "--height")
            options.height = parseInt(value, "--height");
        else if (arg == "--settle-ms")
            options.settleMs = parseInt(value, "--settle-ms");
        else if (arg == "--timeout-ms")
            options.timeoutMs = parseInt(value, "--timeout-ms");
        else if (arg == "--term-ms")
            options.termMs = parseInt(value, "--term-ms");
        else if (arg == "--cwd")
            options.cwd = value;
        else if (arg == "--output")
            options.output = value;
        else if (arg == "--snapshot")
            options.snapshot = value;
        else
            usage(("unknown option " + arg).c_str());
    }
    if (i >= argc)
        usage("no program given");
    for (; i < argc; ++i)
        options.argv.push_back(argv[i]);
    options.argv.push_back(nullptr);
    return options;
}

// Reads the named "Key:   123 kB" fields of /proc/PID/status.
std::map<std::string, long> readStatus(pid_t pid, const std::vector<std::string> &keys) {
    std::map<std::string, long> found;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        for (const auto &wanted : keys) {
            if (key == wanted) {
                std::istringstream fields(line.substr(colon + 1));
                long value = -1;
                if (fields >> value)
                    found[key] = value;
            }
        }
    }
    return found;
}

// The smallest window taken as the program's first window when any size will do.
constexpr int MinAnyWindow = 16;

// Sends SIGTERM, then SIGKILL after termMs, and reaps the child. Returns how it ended; exitMs
// gets the time from SIGTERM until the child was reaped.
std::string stopChild(pid_t pid, int termMs, double *exitMs = nullptr) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0) {
        const double termTime = nowMs();
        kill(pid, SIGTERM);
        const double deadline = nowMs() + termMs;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && nowMs() < deadline)
            usleep(2000);
        if (done == 0) {
            kill(pid, SIGKILL);
            done = waitpid(pid, &status, 0);
            return "killed";
        }
        if (exitMs)
            *exitMs = nowMs() - termTime;
    }
    if (done < 0)
        return "lost";
    if (WIFSIGNALED(status))
        return "signal" + std::to_string(WTERMSIG(status));
    return "exit" + std::to_string(WEXITSTATUS(status));
}

// Saves a window of depth 24 or 32 (4 bytes a pixel, BGRX) as a binary PPM; false if it cannot.
bool saveSnapshot(xcb_connection_t *conn, xcb_window_t window, int width, int height,
                  const std::string &path) {
    xcb_get_image_reply_t *image =
        xcb_get_image_reply(conn,
                            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                            nullptr);
    if (!image)
        return false;
    const uint8_t *data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    const bool fits = image->depth >= 24 && length >= width * height * 4;
    std::FILE *out = fits ? std::fopen(path.c_str(), "wb") : nullptr;
    if (out) {
        std::fprintf(out, "P6\n%d %d\n255\n", width, height);
        for (int i = 0; i < width * height; ++i) {
            const uint8_t *pixel = data + 4 * i;  // little-endian BGRX
            const uint8_t rgb[3] = {pixel[2], pixel[1], pixel[0]};
            std::fwrite(rgb, 1, 3, out);
        }
        std::fclose(out);
    }
    free(image);
    return out != nullptr;
}

std::string fmt(double ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", ms);
    return buffer;
}

std::string hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

}  // namespace

int main(int argc, char **argv) {
    const Options options = parseOptions(argc, argv);
    auto fail = [&](const std::string &why) {
        std::printf("ok=0 error=%s\n", why.c_str());
        std::fflush(stdout);
        return 1;
    };

    int screenNumber = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn))
        return fail("cannot-connect-to-display");
    // The program must not inherit our X connection.
    fcntl(xcb_get_file_descriptor(conn), F_SETFD, FD_CLOEXEC);

    const xcb_query_extension_reply_t *damageExt = xcb_get_extension_data(conn, &xcb_damage_id);
    if (!damageExt || !damageExt->present)
        return fail("no-damage-extension");
    // The server refuses DAMAGE requests until the version is negotiated.
    free(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
    const uint8_t damageNotify = damageExt->first_event + XCB_DAMAGE_NOTIFY;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t select = xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, &rootMask);
    if (xcb_generic_error_t *error = xcb_request_check(conn, select)) {
        free(error);
        return fail("cannot-select-root-events");
    }

    // Damage on the root reports drawing in every window (they all draw into the screen), so
    // made before the program exists it cannot miss the first drawing, however late this
    // client gets to the program's CreateNotify.
    const xcb_damage_damage_t rootDamage = xcb_generate_id(conn);
    xcb_void_cookie_t rootDamageMade =
        xcb_damage_create_checked(conn, rootDamage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    if (xcb_generic_error_t *error = xcb_request_check(conn, rootDamageMade)) {
        free(error);
        return fail("cannot-watch-root-damage");
    }

    // Shared page for the child's exec timestamp; close-on-exec pipe to learn of a failed exec.
    auto *execStamp = static_cast<double *>(
        mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (execStamp == MAP_FAILED)
        return fail("mmap");
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0)
        return fail("pipe");
    std::fflush(stdout);
    std::fflush(stderr);

    const double forkTime = nowMs();
    const pid_t pid = fork();
    if (pid < 0)
        return fail("fork");
    if (pid == 0) {
        close(execPipe[0]);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            const int err = -errno;  // negative: chdir failed, not exec
            (void)!write(execPipe[1], &err, sizeof err);
            _exit(127);
        }
        const int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) {
            dup2(in, STDIN_FILENO);
            close(in);
        }
        *execStamp = nowMs();
        execvp(options.argv[0], options.argv.data());
        const int err = errno;
        (void)!write(execPipe[1], &err, sizeof err);
        _exit(127);
    }
    watchedPid = pid;
    struct sigaction action{};
    action.sa_handler = onSignal;
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &action, nullptr);
    close(execPipe[1]);
    int execErrno = 0;
    const ssize_t got = read(execPipe[0], &execErrno, sizeof execErrno);
    close(execPipe[0]);
    if (got > 0) {
        stopChild(pid, 0);
        return fail(std::string(execErrno < 0 ? "cannot-chdir:" : "cannot-start:") +
                    std::strerror(std::abs(execErrno)));
    }
    const double t0 = *execStamp > 0 ? *execStamp : forkTime;

    std::map<xcb_window_t, Window> windows;
    xcb_window_t target = XCB_NONE;
    std::optional<double> mapTime;
    std::optional<double> drawTime;          // first root damage inside the mapped target
    std::optional<double> windowDamageTime;  // first damage of the target's own Damage object
    std::string firstRect;
    int damageEvents = 0;
    int helperWindows = 0;
    std::string otherMapped;  // sizes of the other windows mapped before the main one
    bool damageLate = false;
    std::string error;

    auto log = [&](double t, const char *what, xcb_window_t w, int x, int y, int width, int height) {
        if (options.verbose)
            std::fprintf(stderr, "xwatch: %9.3f ms %-10s %s %d,%d %dx%d\n", t - t0, what, hex(w).c_str(), x,
                         y, width, height);
    };

    auto watch = [&](xcb_window_t w, int x, int y, int width, int height) {
        Window &win = windows[w];
        win.x = x;
        win.y = y;
        win.width = width;
        win.height = height;
        if (win.damage != XCB_NONE)
            return;
        // An InputOnly window is no drawable: the server answers BadMatch, which we ignore.
        win.damage = xcb_generate_id(conn);
        xcb_damage_create(conn, win.damage, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        win.mapStateCookie = xcb_get_window_attributes(conn, w);
        win.mapStatePending = true;
        xcb_flush(conn);
    };

    auto snapshot = [&](xcb_window_t w, const char *suffix) {
        if (options.snapshot.empty())
            return;
        const std::string path = options.snapshot + suffix;
        if (!saveSnapshot(conn, w, windows[w].width, windows[w].height, path))
            std::fprintf(stderr, "xwatch: cannot save %s\n", path.c_str());
    };

    const int fd = xcb_get_file_descriptor(conn);
    bool childGone = false;
    while (error.empty()) {
        const double now = nowMs();
        const double deadline = drawTime ? *drawTime + options.settleMs : t0 + options.timeoutMs;
        if (now >= deadline) {
            if (!drawTime)
                error = mapTime
                            ? "no-drawing-before-timeout"
                            : "no-window-before-timeout" +
                                  (otherMapped.empty() ? "" : "(other-windows-mapped:" + otherMapped + ")");
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            childGone = true;
            error = WIFSIGNALED(status) ? "program-died:signal" + std::to_string(WTERMSIG(status))
                                        : "program-exited:" + std::to_string(WEXITSTATUS(status));
            break;
        }
        // Reply calls may already have read events into xcb's queue, where poll() cannot see
        // them: only wait on the socket when that queue is empty. Events wake the poll at once;
        // its cap only bounds how late a dead child is noticed.
        xcb_generic_event_t *event = xcb_poll_for_event(conn);
        if (!event) {
            pollfd pfd{fd, POLLIN, 0};
            const int wait = static_cast<int>(std::ceil(std::min(deadline - now, 20.0)));
            poll(&pfd, 1, wait);
            event = xcb_poll_for_event(conn);
        }
        for (; event; event = xcb_poll_for_event(conn)) {
            const double t = nowMs();
            const uint8_t type = event->response_type & 0x7f;
            if (type == 0) {
                // Errors from Damage requests on InputOnly or already destroyed windows.
            } else if (type == XCB_CREATE_NOTIFY) {
                auto *e = reinterpret_cast<xcb_create_notify_event_t *>(event);
                if (e->parent == root) {
                    watch(e->window, e->x, e->y, e->width, e->height);
                    log(t, "create", e->window, e->x, e->y, e->width, e->height);
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto *e = reinterpret_cast<xcb_configure_notify_event_t *>(event);
                if (e->event == root) {
                    auto it = windows.find(e->window);
                    if (it != windows.end()) {
                        it->second.x = e->x;
                        it->second.y = e->y;
                        it->second.width = e->width;
                        it->second.height = e->height;
                    }
                    log(t, "configure", e->window, e->x, e->y, e->width, e->height);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto *e = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (e->event == root) {
                    auto it = windows.find(e->window);
                    if (it == windows.end()) {
                        // Created before we were watching (not ours): learn its geometry.
                        auto geometry =
                            xcb_get_geometry_reply(conn, xcb_get_geometry(conn, e->window), nullptr);
                        if (geometry)
                            watch(e->window, geometry->x, geometry->y, geometry->width, geometry->height);
                        else
                            watch(e->window, 0, 0, 0, 0);
                        free(geometry);
                        it = windows.find(e->window);
                    }
                    const Window &win = it->second;
                    log(t, "map", e->window, win.x, win.y, win.width, win.height);
                    const bool anySize = options.width == 0 && options.height == 0;
                    const bool wanted = anySize ? win.width >= MinAnyWindow && win.height >= MinAnyWindow
                                                : win.width == options.width && win.height == options.height;
                    if (target == XCB_NONE && wanted) {
                        target = e->window;
                        mapTime = t;
                        snapshot(target, "-map.ppm");
                    } else if (target == XCB_NONE) {
                        ++helperWindows;
                        otherMapped += (otherMapped.empty() ? "" : ",") + std::to_string(win.width) + "x" +
                                       std::to_string(win.height);
                    }
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                auto *e = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
                if (e->event == root) {
                    if (e->window == target && !drawTime)
                        error = "window-destroyed-before-drawing";
                    windows.erase(e->window);
                }
            } else if (type == damageNotify) {
                auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                log(t, e->drawable == root ? "rootdamage" : "damage", e->drawable, e->area.x, e->area.y,
                    e->area.width, e->area.height);
                if (e->drawable == target && !windowDamageTime) {
                    windowDamageTime = t;
                } else if (e->drawable == root && target != XCB_NONE) {
                    // Root damage covers drawing in every window; after the target's MapNotify,
                    // a rectangle inside it is the target's own drawing (nothing else is on top).
                    const Window &win = windows[target];
                    const int left = std::max<int>(e->area.x, win.x);
                    const int top = std::max<int>(e->area.y, win.y);
                    const int right = std::min<int>(e->area.x + e->area.width, win.x + win.width);
                    const int bottom = std::min<int>(e->area.y + e->area.height, win.y + win.height);
                    if (left < right && top < bottom) {
                        ++damageEvents;
                        if (!drawTime) {
                            drawTime = t;
                            firstRect = std::to_string(left - win.x) + "," + std::to_string(top - win.y) +
                                        "," + std::to_string(right - left) + "x" +
                                        std::to_string(bottom - top);
                            snapshot(target, "-draw.ppm");
                        }
                    }
                }
            }
            free(event);
        }
        // Map state seen right behind each window Damage object's creation (point 4 above).
        for (auto &[w, win] : windows) {
            if (!win.mapStatePending)
                continue;
            void *reply = nullptr;
            xcb_generic_error_t *replyError = nullptr;
            if (xcb_poll_for_reply(conn, win.mapStateCookie.sequence, &reply, &replyError)) {
                win.mapStatePending = false;
                auto *attributes = static_cast<xcb_get_window_attributes_reply_t *>(reply);
                win.damageLate = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
                free(reply);
                free(replyError);
            }
        }
        if (xcb_connection_has_error(conn))
            error = "display-connection-lost";
    }
    if (target != XCB_NONE && windows.count(target))
        damageLate = windows[target].damageLate;

    std::map<std::string, long> memory;
    if (error.empty())
        memory = readStatus(pid, {"VmRSS", "RssAnon", "RssFile", "RssShmem", "VmHWM"});
    double exitMs = -1;
    const std::string ended = childGone ? "early" : stopChild(pid, options.termMs, &exitMs);
    xcb_disconnect(conn);

    if (!error.empty())
        return fail(error);
    if (!memory.count("VmRSS") || !memory.count("RssAnon"))
        return fail("cannot-read-proc-status");

    std::printf(
        "ok=1 map_ms=%s draw_ms=%s map_to_draw_ms=%s window_damage_ms=%s vmrss_kb=%ld "
        "rssanon_kb=%ld rssfile_kb=%ld rssshmem_kb=%ld vmhwm_kb=%ld first_damage=%s "
        "damage_events=%d helper_windows_mapped=%d damage_late=%d exec_after_fork_ms=%s "
        "window=%s window_size=%dx%d ended=%s exit_ms=%s\n",
        fmt(*mapTime - t0).c_str(), fmt(*drawTime - t0).c_str(), fmt(*drawTime - *mapTime).c_str(),
        windowDamageTime ? fmt(*windowDamageTime - t0).c_str() : "none", memory["VmRSS"], memory["RssAnon"],
        memory["RssFile"], memory["RssShmem"], memory["VmHWM"], firstRect.c_str(), damageEvents,
        helperWindows, damageLate ? 1 : 0, fmt(t0 - forkTime).c_str(), hex(target).c_str(),
        windows[target].width, windows[target].height, ended.c_str(),
        exitMs >= 0 ? fmt(exitMs).c_str() : "none");
    return 0;
}
