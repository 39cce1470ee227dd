// Times loading, showing, extending and saving a results file against plain zlib and Windows-1251 decoding.
//
// bench/results-file runs it; by hand (QT_QPA_PLATFORM=offscreen is set here unless given):
//   results_bench --phase time --file F [--reps N] [--dir D] [--snapshot PREFIX]
//       repeated load/show/add/scroll/save against the plain baselines; median and min of each
//   results_bench --phase all --file F [--dir D]
//       one load, show, add and save in a fresh process, its memory, and the round-trip check
//   results_bench --phase baseline --file F
//       one plain read + inflate + decode in a fresh process, and its memory
//   results_bench --phase load --file F [--reps N]
//       the load alone, N times: the one to run under a profiler
// Every figure is printed as one `key=value ...` line; the last line of every phase
// is `check=OK` or `check=FAILED reason="..."`, and a failed check exits with 1.

#include <QApplication>
#include <QByteArrayView>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QString>
#include <QStringDecoder>
#include <QStyleFactory>
#include <QTemporaryDir>

#define ZLIB_CONST
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Fonts.h"
#include "Results.h"
#include "ResultsFile.h"
#include "ResultsList.h"
#include "ResultsStore.h"
#include "ResultsView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <class F>
double TimeMs(F &&f) {
    const auto start = Clock::now();
    f();
    return Ms(Clock::now() - start);
}

// Runs the game's side and the plain side of one round, taking turns at going first, so neither
// always finds the caches warmed by the other.
template <typename Game, typename Plain>
void InTurn(int round, Game &&game, Plain &&plain) {
    if (round % 2 == 0) {
        game();
        plain();
    } else {
        plain();
        game();
    }
}

// The block sizes the game uses: 256 KiB out of inflate, 64 KiB out of deflate.
constexpr std::size_t InflateBlock = 256 * 1024;
constexpr std::size_t DeflateBlock = 64 * 1024;
// The room the game reserves for the text, as a multiple of the file's size.
constexpr std::size_t ExpectedRatio = 8;

// The results view as the main window sets it up.
constexpr int ViewWidth = 185;
constexpr int ViewHeight = 401;
const QColor ViewBase(0x80, 0x80, 0x80);
const QColor ViewText(0x00, 0x00, 0xFF);

// The line added as a finished game: "Тестер 24 137" in Windows-1251.
const std::string AddedName = "\xD2\xE5\xF1\xF2\xE5\xF0";

struct Options {
    std::string phase;
    std::string file;
    std::string dir;
    std::string snapshot;
    int reps = 5;
};

[[noreturn]] void Usage(const char *message) {
    std::fprintf(stderr,
                 "results_bench: %s\n"
                 "usage: results_bench --phase time|all|baseline|load --file FILE [--reps N] [--dir DIR] "
                 "[--snapshot PREFIX]\n",
                 message);
    std::exit(2);
}

Options ParseOptions(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            Usage("every option takes a value");
        const char *value = argv[++i];
        if (arg == "--phase")
            o.phase = value;
        else if (arg == "--file")
            o.file = value;
        else if (arg == "--dir")
            o.dir = value;
        else if (arg == "--snapshot")
            o.snapshot = value;
        else if (arg == "--reps")
            o.reps = std::atoi(value);
        else
            Usage("unknown option");
    }
    if (o.phase != "time" && o.phase != "all" && o.phase != "baseline" && o.phase != "load")
        Usage("--phase must be time, all, baseline or load");
    if (o.file.empty())
        Usage("--file is required");
    if (o.reps < 1)
        Usage("--reps must be at least 1");
    return o;
}

// ---- The plain baselines ----

// The whole file through POSIX calls.
std::string ReadPlain(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    struct stat st{};
    ::fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

// Streaming inflate in the game's block size into a string with the game's reserve.
std::string InflatePlain(std::string_view in) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    std::string out;
    out.reserve(in.size() * ExpectedRatio);
    const auto block = std::make_unique_for_overwrite<char[]>(InflateBlock);
    s.next_in = reinterpret_cast<const Bytef *>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    int status;
    do {
        s.next_out = reinterpret_cast<Bytef *>(block.get());
        s.avail_out = static_cast<uInt>(InflateBlock);
        status = inflate(&s, Z_NO_FLUSH);
        out.append(block.get(), InflateBlock - s.avail_out);
    } while (status == Z_OK);
    inflateEnd(&s);
    if (status != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
    return out;
}

QString DecodePlain(std::string_view bytes) {
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        throw std::runtime_error("no windows-1251 decoder");
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Streaming deflate at level 9 with the game's zlib parameters and output block, through stdio.
// With `atomic`, also what an atomic save adds: a temporary name, fdatasync and rename.
void DeflatePlain(std::string_view text, const std::string &path, bool atomic) {
    const std::string target = atomic ? path + ".tmp" : path;
    FILE *f = std::fopen(target.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + target);
    z_stream s{};
    if (deflateInit2(&s, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<char> block(DeflateBlock);
    s.next_in = reinterpret_cast<const Bytef *>(text.data());
    s.avail_in = static_cast<uInt>(text.size());
    int status;
    do {
        s.next_out = reinterpret_cast<Bytef *>(block.data());
        s.avail_out = static_cast<uInt>(block.size());
        status = deflate(&s, Z_FINISH);
        const std::size_t filled = block.size() - s.avail_out;
        if (std::fwrite(block.data(), 1, filled, f) != filled)
            throw std::runtime_error("write failed");
    } while (status == Z_OK);
    deflateEnd(&s);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    if (std::fflush(f) != 0)
        throw std::runtime_error("flush failed");
    if (atomic && ::fdatasync(fileno(f)) != 0)
        throw std::runtime_error("fdatasync failed");
    std::fclose(f);
    if (atomic && std::rename(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("rename failed");
}

// ---- The game's side ----

QString FromLocal(const std::string &path) { return QString::fromLocal8Bit(path); }

struct View {
    std::unique_ptr<results::ResultsView> widget;
    QImage image{ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied};
    void Render() { widget->render(&image); }
};

// Constructs the view the way the main window does, gives it the list and paints it once.
void Show(View &view, const results::ResultsList &list) {
    view.widget = std::make_unique<results::ResultsView>(nullptr);
    results::ResultsView &w = *view.widget;
    w.setGeometry(0, 0, ViewWidth, ViewHeight);
    w.setFont(PixelFont(AppFonts().sans, 13, true));
    QPalette p = w.palette();
    p.setColor(QPalette::Base, ViewBase);
    p.setColor(QPalette::Text, ViewText);
    w.setPalette(p);
    w.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w.SetList(&list);
    view.Render();
}

void AddLine(View &view, results::ResultsList &list) {
    list.Add(results::ResultLine(AddedName, 24, 137));
    view.widget->ListChanged(true);
    view.Render();
}

void ScrollToEnd(View &view) {
    QScrollBar *bar = view.widget->verticalScrollBar();
    bar->setValue(bar->maximum());
    view.Render();
}

// Pixels in the text colour: a drawing with no text in it did not draw the list.
int TextPixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qBlue(row[x]) > 200 && qRed(row[x]) < 60 && qGreen(row[x]) < 60)
                ++count;
    }
    return count;
}

// ---- Figures ----

struct Samples {
    std::vector<double> ms;
    double Median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
};

std::map<std::string, long> ProcStatus() {
    std::map<std::string, long> kb;
    std::ifstream in("/proc/self/status");
    std::string key;
    long value;
    while (in >> key) {
        if (key == "VmHWM:" || key == "VmRSS:" || key == "RssAnon:") {
            in >> value;
            kb[key.substr(0, key.size() - 1)] = value;
        }
        in.ignore(1 << 20, '\n');
    }
    return kb;
}

void PrintMemory(const char *when, const std::map<std::string, long> &kb) {
    std::printf("memory=%s VmHWM_kB=%ld VmRSS_kB=%ld RssAnon_kB=%ld\n", when, kb.at("VmHWM"), kb.at("VmRSS"),
                kb.at("RssAnon"));
}

std::size_t FileSize(const std::string &path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Failed self-checks, printed in the final check line.
std::vector<std::string> failures;

void Expect(bool ok, const std::string &what) {
    if (!ok)
        failures.push_back(what);
}

int FinishChecks() {
    if (failures.empty()) {
        std::printf("check=OK\n");
        return 0;
    }
    std::string joined;
    for (const std::string &f : failures)
        joined += (joined.empty() ? "" : "; ") + f;
    std::printf("check=FAILED reason=\"%s\"\n", joined.c_str());
    return 1;
}

void PrintFileFigures(const std::string &path, const results::Loaded &loaded) {
    const std::size_t decompressed = loaded.LastPlayerName.size() + 2 + loaded.List.Text().size();
    std::printf("file=%s compressed_bytes=%zu decompressed_bytes=%zu lines=%zu\n", path.c_str(),
                FileSize(path), decompressed, loaded.List.LineCount());
}

// ---- Phases ----

// Repeated rounds of: load and the plain read + inflate + decode (alternating which goes first),
// show, scroll to the end, add a line, then save and the plain deflate-9 (alternating too). Round 0
// warms the caches and is printed apart as the cold figures.
int PhaseTime(const Options &o, const QString &dir) {
    const QString saved = dir + QStringLiteral("/Zorvandika.result");
    const std::string plainSaved = (dir + QStringLiteral("/plain.result")).toStdString();
    const std::string plainAtomic = (dir + QStringLiteral("/plain-atomic.result")).toStdString();
    std::map<std::string, Samples> figures, paired;
    std::map<std::string, double> cold;
    const char *order[] = {
        "load", "plain_load", "plain_read_inflate", "plain_decode",     "show", "scroll_end",
        "add",  "save",       "plain_save",         "plain_save_atomic"};
    for (int round = 0; round <= o.reps; ++round) {
        std::map<std::string, double> t;
        results::Loaded loaded;
        const auto load = [&] {
            t["load"] = TimeMs([&] { loaded = results::ResultsStore(FromLocal(o.file)).Load(); });
        };
        const auto plain = [&] {
            std::string bytes, text;
            QString decoded;
            // Timed in parts to show where the time goes; the parts run back to back.
            const double read = TimeMs([&] { bytes = ReadPlain(o.file); });
            const double inflate = TimeMs([&] { text = InflatePlain(bytes); });
            const double decode = TimeMs([&] { decoded = DecodePlain(text); });
            t["plain_load"] = read + inflate + decode;
            t["plain_read_inflate"] = read + inflate;
            t["plain_decode"] = decode;
            if (round == 0)
                Expect(decoded.size() > 0, "plain decode gave nothing");
        };
        InTurn(round, load, plain);
        if (!loaded.Error.empty())
            throw std::runtime_error("load failed: " + loaded.Error);
        if (round == 0)
            PrintFileFigures(o.file, loaded);

        View view;
        t["show"] = TimeMs([&] { Show(view, loaded.List); });
        const QImage top = view.image.copy();
        t["scroll_end"] = TimeMs([&] { ScrollToEnd(view); });
        const QImage end = view.image.copy();
        view.widget->verticalScrollBar()->setValue(0);
        t["add"] = TimeMs([&] { AddLine(view, loaded.List); });
        if (round == 0) {
            Expect(TextPixels(top) > 0, "the shown view has no text in it");
            Expect(TextPixels(end) > 0, "the view scrolled to the end has no text in it");
            Expect(TextPixels(view.image) > 0, "the view after adding a line has no text in it");
            Expect(top != end, "the view at the end looks the same as at the top");
            if (!o.snapshot.empty()) {
                top.save(QString::fromStdString(o.snapshot + "-top.png"));
                end.save(QString::fromStdString(o.snapshot + "-end.png"));
                view.image.save(QString::fromStdString(o.snapshot + "-added.png"));
            }
        }

        std::string text;
        for (const std::string_view piece : results::ResultsFilePieces(loaded.List, loaded.LastPlayerName))
            text.append(piece);
        const auto save = [&] {
            t["save"] =
                TimeMs([&] { results::ResultsStore(saved).Save(loaded.List, loaded.LastPlayerName); });
        };
        const auto plainSave = [&] {
            t["plain_save"] = TimeMs([&] { DeflatePlain(text, plainSaved, false); });
        };
        InTurn(round, save, plainSave);
        t["plain_save_atomic"] = TimeMs([&] { DeflatePlain(text, plainAtomic, true); });
        if (round == 0) {
            Expect(ReadPlain(saved.toStdString()) == ReadPlain(plainSaved),
                   "the saved file differs from plain deflate-9 of the same text");
            std::printf("saved_bytes=%zu\n", FileSize(saved.toStdString()));
        }

        if (round == 0) {
            cold = t;
            continue;
        }
        for (const auto &[name, ms] : t)
            figures[name].ms.push_back(ms);
        // Paired within the round, so that drift on the machine reaches both sides alike.
        paired["load"].ms.push_back(t["load"] / t["plain_load"]);
        paired["save"].ms.push_back(t["save"] / t["plain_save"]);
    }
    for (const char *name : order) {
        const Samples &s = figures.at(name);
        std::printf("figure=%s median_ms=%.3f min_ms=%.3f cold_ms=%.3f runs=%zu\n", name, s.Median(), s.Min(),
                    cold.at(name), s.ms.size());
    }
    // The median of the per-round ratios, then the ratio of the medians and of the minimums.
    for (const auto &[game, plain] : {std::pair{"load", "plain_load"}, std::pair{"save", "plain_save"}}) {
        const Samples &g = figures.at(game), &b = figures.at(plain), &r = paired.at(game);
        std::printf(
            "ratio=%s paired_median=%.3f paired_min=%.3f paired_max=%.3f of_medians=%.3f of_mins=%.3f\n",
            game, r.Median(), r.Min(), *std::max_element(r.ms.begin(), r.ms.end()), g.Median() / b.Median(),
            g.Min() / b.Min());
    }
    return FinishChecks();
}

// One load, show, add and save, as a game with this file does from start to exit; then its memory,
// then the check that the saved file reads back as the loaded one plus the added line.
int PhaseAll(const Options &o, const QString &dir) {
    PrintMemory("start", ProcStatus());
    results::Loaded loaded;
    std::printf("step=load ms=%.3f\n",
                TimeMs([&] { loaded = results::ResultsStore(FromLocal(o.file)).Load(); }));
    if (!loaded.Error.empty())
        throw std::runtime_error("load failed: " + loaded.Error);
    PrintFileFigures(o.file, loaded);
    PrintMemory("loaded", ProcStatus());
    const std::size_t loadedLines = loaded.List.LineCount();
    const std::string name = loaded.LastPlayerName;

    View view;
    std::printf("step=show ms=%.3f\n", TimeMs([&] { Show(view, loaded.List); }));
    std::printf("step=scroll_end ms=%.3f\n", TimeMs([&] { ScrollToEnd(view); }));
    std::printf("step=add ms=%.3f\n", TimeMs([&] { AddLine(view, loaded.List); }));
    Expect(TextPixels(view.image) > 0, "the view has no text in it");
    const QString saved = dir + QStringLiteral("/Zorvandika.result");
    std::printf("step=save ms=%.3f\n",
                TimeMs([&] { results::ResultsStore(saved).Save(loaded.List, loaded.LastPlayerName); }));
    PrintMemory("end", ProcStatus());

    // The round trip, checked after the memory is read so that its copies do not count: the saved
    // file reads back as the list in memory with the same name, and that list is the file's own
    // bytes, inflated plainly, after the name line, plus the added line.
    const std::string added = results::ResultLine(AddedName, 24, 137);
    const results::Loaded reloaded = results::ResultsStore(saved).Load();
    Expect(reloaded.Error.empty(), "reloading the saved file failed: " + reloaded.Error);
    Expect(reloaded.LastPlayerName == name, "the name changed in the round trip");
    Expect(reloaded.List.Text() == loaded.List.Text(), "the reloaded list differs from the saved one");
    Expect(reloaded.List.LineCount() == loadedLines + 1, "the reloaded list has the wrong number of lines");
    const std::string plain = InflatePlain(ReadPlain(o.file));
    const bool nameFirst = plain.starts_with(name + "\r\n");
    Expect(nameFirst, "the loaded name is not the file's first line");
    Expect(nameFirst && loaded.List.Text() == plain.substr(name.size() + 2) + added + "\r\n",
           "the list is not the file's list plus the added line");
    return FinishChecks();
}

// Only the load, over and over: the phase to run under a profiler.
int PhaseLoad(const Options &o) {
    Samples load;
    for (int round = 0; round < o.reps; ++round) {
        results::Loaded loaded;
        load.ms.push_back(TimeMs([&] { loaded = results::ResultsStore(FromLocal(o.file)).Load(); }));
        Expect(loaded.Error.empty(), "load failed: " + loaded.Error);
    }
    std::printf("figure=load median_ms=%.3f min_ms=%.3f runs=%zu\n", load.Median(), load.Min(),
                load.ms.size());
    return FinishChecks();
}

// One plain read + inflate + decode, keeping the decoded text as a plain program showing it would.
int PhaseBaseline(const Options &o) {
    PrintMemory("start", ProcStatus());
    QString decoded;
    std::size_t decompressed = 0;
    std::printf("step=plain_load ms=%.3f\n", TimeMs([&] {
                    const std::string text = InflatePlain(ReadPlain(o.file));
                    decompressed = text.size();
                    decoded = DecodePlain(text);
                }));
    std::printf("file=%s compressed_bytes=%zu decompressed_bytes=%zu utf16_chars=%lld\n", o.file.c_str(),
                FileSize(o.file), decompressed, static_cast<long long>(decoded.size()));
    PrintMemory("end", ProcStatus());
    Expect(decoded.size() == static_cast<qsizetype>(decompressed), "decoded length differs from the bytes");
    return FinishChecks();
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = ParseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The same process set-up for every phase, so that the memory figures start from the same point.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    AppFonts();
    try {
        QTemporaryDir temporary;
        const QString dir = o.dir.empty() ? temporary.path() : QString::fromStdString(o.dir);
        if (o.phase == "time")
            return PhaseTime(o, dir);
        if (o.phase == "all")
            return PhaseAll(o, dir);
        if (o.phase == "load")
            return PhaseLoad(o);
        return PhaseBaseline(o);
    } catch (const std::exception &e) {
        std::printf("check=FAILED reason=\"%s\"\n", e.what());
        return 1;
    }
}
