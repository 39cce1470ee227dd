// Tests of the results file's bytes: decoding sound, cut and damaged streams, and compressing.
#include "Adler32.h"
#include "Results.h"
#include "ResultsFile.h"
#include "results_test_support.h"
#include "table_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using results::DecodeResults;
using results_test::Deflate;
using results_test::DeflateParts;

struct DecodeCase : results_test::NamedCase {
    std::function<std::string()> file;
    std::string list;
    std::string player;
    std::string error;
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheListTheNameAndTheError) {
    const DecodeCase &c = GetParam();
    const results::Loaded loaded = DecodeResults(c.file());
    EXPECT_EQ(loaded.List.Text(), c.list);
    EXPECT_EQ(loaded.LastPlayerName, c.player);
    EXPECT_EQ(loaded.Error, c.error);
}

const std::string Saved = "Ann\r\nBob 1 100\r\nEve 2 200\r\n";
const std::string SavedList = "Bob 1 100\r\nEve 2 200\r\n";
const std::vector<std::string> SavedParts = {"Ann\r\nBob 1 100\r\n", "Eve 2 200\r\n"};

std::string WithByte(std::string bytes, std::size_t at, char value) {
    bytes.at(at) = value;
    return bytes;
}

std::string WithLastByteFlipped(std::string bytes) {
    bytes.back() ^= 1;
    return bytes;
}

// After a sync flush the stream stands on a byte boundary, so the byte added there is read as the
// next block's header.
std::string DamagedAfterParts(const std::vector<std::string> &parts, std::string damage) {
    std::vector<std::string> withTail = parts;
    withTail.push_back("never reached");
    const results_test::PartedStream stream = DeflateParts(withTail);
    return stream.bytes.substr(0, stream.partEnds[parts.size() - 1]) + damage;
}

std::string CutAt(std::size_t length) { return Deflate(Saved).substr(0, length); }

const DecodeCase DecodeCases[] = {
    {"CrLfBreaks", [] { return Deflate(Saved); }, SavedList, "Ann", ""},
    {"LfBreaks", [] { return Deflate("Ann\nBob 1 100\nEve 2 200\n"); }, SavedList, "Ann", ""},
    {"LoneCrBreaks", [] { return Deflate("Ann\rBob 1 100\rEve 2 200\r"); }, SavedList, "Ann", ""},
    {"MixedBreaksAndEmptyLines", [] { return Deflate("Ann\n\rBob\n\n\rEve\r\r\n"); },
     "\r\nBob\r\n\r\n\r\nEve\r\n\r\n", "Ann", ""},
    {"LastLineWithoutBreak", [] { return Deflate("Ann\r\nBob 1 100\r\nEve 2 200"); },
     "Bob 1 100\r\nEve 2 200", "Ann", ""},
    {"NameLineOnly", [] { return Deflate("Ann\r\n"); }, "", "Ann", ""},
    {"NameWithoutBreak", [] { return Deflate("Ann"); }, "", "Ann", ""},
    {"EmptyStream", [] { return Deflate(""); }, "", "", ""},
    {"EmptyNameLine", [] { return Deflate("\r\nBob 1 100\r\n"); }, "Bob 1 100\r\n", "", ""},
    {"NameLongerThanEightCharacters", [] { return Deflate("Maximilian Longname-Smith\r\nBob 1 100\r\n"); },
     "Bob 1 100\r\n", "Maximilian Longname-Smith", ""},
    {"CyrillicName", [] { return Deflate(results_test::Cp1251("Иван Петров\r\nЁлка 3 42\r\n")); },
     results_test::Cp1251("Ёлка 3 42\r\n"), results_test::Cp1251("Иван Петров"), ""},
    {"TrailingGarbage", [] { return Deflate(Saved) + std::string("garbage\0\xFF", 9); }, SavedList, "Ann",
     ""},
    {"SecondStreamAfterTheFirst", [] { return Deflate(Saved) + Deflate("Zed\r\nmore\r\n"); }, SavedList,
     "Ann", ""},
    {"EmptyFile", [] { return std::string(); }, "", "", ""},
    {"CutInsideHeader", [] { return CutAt(1); }, "", "", ""},
    {"CutAfterHeader", [] { return CutAt(2); }, "", "", ""},
    {"CutAfterFirstPart",
     [] {
         const results_test::PartedStream stream = DeflateParts(SavedParts);
         return stream.bytes.substr(0, stream.partEnds[0]);
     },
     "Bob 1 100\r\n", "Ann", ""},
    {"CutBeforeChecksum", [] { return CutAt(Deflate(Saved).size() - 4); }, SavedList, "Ann", ""},
    {"CutInsideChecksum", [] { return CutAt(Deflate(Saved).size() - 2); }, SavedList, "Ann", ""},
    // A stored block is copied out as it arrives: 2 header bytes, 5 block header bytes, then data.
    {"CutInsideStoredBlock", [] { return DeflateParts({Saved}, 0).bytes.substr(0, 2 + 5 + 7); }, "Bo", "Ann",
     ""},
    {"BadHeaderCheck", [] { return WithByte(Deflate(Saved), 1, '\xDB'); }, "", "", "error"},
    {"BadCompressionMethod", [] { return WithByte(WithByte(Deflate(Saved), 0, '\x77'), 1, '\x09'); }, "", "",
     "error"},
    {"PresetDictionaryAsked", [] { return WithByte(Deflate(Saved), 1, '\xBB'); }, "", "", "error"},
    {"GzipStream", [] { return DeflateParts({Saved}, 9, 31).bytes; }, "", "", "error"},
    {"InvalidBlockTypeAfterFirstPart", [] { return DamagedAfterParts({SavedParts[0]}, "\x07"); },
     SavedParts[0], "", "error"},
    {"InvalidStoredLengthsAfterTwoParts",
     [] { return DamagedAfterParts(SavedParts, std::string("\x00\x05\x00\x00\x00xxxxx", 10)); }, Saved, "",
     "error"},
    {"DamagedDataKeepsNormalisedBreaks", [] { return DamagedAfterParts({"Ann\nBob\r"}, "\x07"); },
     "Ann\r\nBob\r\n", "", "error"},
    {"WrongChecksum", [] { return WithLastByteFlipped(Deflate(Saved)); }, Saved, "", "error"},
};

INSTANTIATE_TEST_SUITE_P(Files, Decoding, testing::ValuesIn(DecodeCases), results_test::CaseName());

// Whether the stream ran to its end, which tells a file cut short from a whole one.
TEST(StreamEnd, TellsAFileCutShortFromAWholeOne) {
    const std::pair<std::string, bool> cases[] = {
        {Deflate(Saved), true},
        {Deflate(Saved) + "garbage", true},
        {Deflate(""), true},
        {"", false},
        {CutAt(2), false},
        {CutAt(Deflate(Saved).size() - 1), false},
        {DeflateParts(SavedParts).bytes.substr(0, DeflateParts(SavedParts).partEnds[0]), false},
        {WithLastByteFlipped(Deflate(Saved)), false},
    };
    for (const auto &[file, whole] : cases) {
        SCOPED_TRACE(testing::PrintToString(file));
        EXPECT_EQ(DecodeResults(file).Whole, whole);
    }
}

// The loader's own Adler-32 gives zlib's value: across the block where the sums are reduced, for
// the bytes that make them largest, and from any value a previous piece left.
TEST(Adler32, GivesZlibsValue) {
    std::mt19937 random(7);
    std::string noise(20'000, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    const std::string texts[] = {noise, std::string(20'000, '\xFF'), std::string(20'000, '\0')};
    for (const std::string &text : texts) {
        for (const std::size_t length : {0, 1, 31, 32, 33, 5535, 5536, 5537, 5552, 5553, 11'072, 20'000}) {
            for (const std::uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u % 65521 << 16 | 4321}) {
                const std::string_view bytes = std::string_view(text).substr(0, length);
                EXPECT_EQ(
                    results::Adler32(start, bytes),
                    adler32(start, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(length)))
                    << "length " << length << ", start " << start << ", byte " << int(text[0]);
            }
        }
    }
}

// A change in the text that inflate cannot see, inside a stored block, is found by the check value
// wherever it lies in a text of many inflate blocks.
TEST(CheckValue, FindsDamageInsideStoredText) {
    std::string text = "Ann\r\n";
    for (int i = 0; text.size() < 3 * results::InflateBlock; ++i)
        text += "Bob " + std::to_string(i % 60 + 1) + ' ' + std::to_string(i) + "\r\n";
    const std::string file = DeflateParts({text}, 0).bytes;
    const results::Loaded sound = DecodeResults(file);
    EXPECT_EQ(sound.Error, "");
    EXPECT_TRUE(sound.Whole);
    for (const std::size_t at : {std::size_t(20), file.size() / 2, file.size() - 10}) {
        SCOPED_TRACE(at);
        std::string damaged = file;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        const results::Loaded loaded = DecodeResults(damaged);
        EXPECT_EQ(loaded.Error, "error");
        EXPECT_FALSE(loaded.Whole);
    }
}

std::string CompressToBytes(std::string_view text) {
    std::string file;
    results_test::CompressText(text, [&file](const char *data, std::size_t size) {
        file.append(data, size);
        return true;
    });
    return file;
}

struct RoundTripCase : results_test::NamedCase {
    std::string list;
    std::string player;
};

class SavingThenLoading : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SavingThenLoading, GivesBackTheSameListAndName) {
    const RoundTripCase &c = GetParam();
    const results::ResultsList list = results_test::ListOf(c.list);
    const std::string before = list.Text();
    const std::string text = results_test::FileText(list, c.player);
    EXPECT_EQ(list.Text(), before) << "building the saved text must leave the list alone";
    EXPECT_EQ(text, c.player + "\r\n" + before);

    const results::Loaded loaded = DecodeResults(CompressToBytes(text));
    EXPECT_EQ(loaded.List.Text(), before);
    EXPECT_EQ(loaded.LastPlayerName, c.player);
    EXPECT_EQ(loaded.Error, "");
}

const RoundTripCase RoundTripCases[] = {
    {"EmptyList", "", "Player"},
    {"HeaderOnly", results_test::Header + "\r\n", "Player"},
    {"SeveralLines", results_test::Header + "\r\nAnn 1 120\r\nBob 2 95\r\n", "Bob"},
    {"CyrillicNames", results_test::Cp1251("Имя   сложность ход\r\nЖеня 1 77\r\n"),
     results_test::Cp1251("Женя")},
    {"LastLineWithoutBreak", "Ann 1 120\r\nBob 2 95", "Ann"},
    {"EmptyLinesInside", "\r\nAnn 1 120\r\n\r\n", "Ann"},
    {"EmptyName", "Ann 1 120\r\n", ""},
    {"LongName", "Ann 1 120\r\n", "Konstantinopolsky"},
    {"BulkyText", results_test::BulkyText(5000, 7), "Ann"},
};

INSTANTIATE_TEST_SUITE_P(Lists, SavingThenLoading, testing::ValuesIn(RoundTripCases),
                         results_test::CaseName());

std::string SaveToBytes(const results::ResultsList &list, std::string_view player) {
    return CompressToBytes(results_test::FileText(list, player));
}

// A file whose last line has no break keeps it that way through loading and saving, and a result
// added later starts on a line of its own.
TEST(UnfinishedLastLine, StaysUnfinishedAndALaterResultGetsItsOwnLine) {
    const results::Loaded first = DecodeResults(Deflate("Ann\r\nBob 1 100"));
    EXPECT_EQ(results_test::InflateExactly(SaveToBytes(first.List, first.LastPlayerName)),
              "Ann\r\nBob 1 100");

    results::ResultsList list = first.List;
    list.Add("Eve 2 200");
    EXPECT_EQ(results_test::InflateExactly(SaveToBytes(list, "Eve")), "Eve\r\nBob 1 100\r\nEve 2 200");

    list.Add("Zed 3 300");
    const results::Loaded again = DecodeResults(SaveToBytes(list, "Zed"));
    EXPECT_EQ(again.List.Text(), "Bob 1 100\r\nEve 2 200\r\nZed 3 300");
    EXPECT_EQ(again.LastPlayerName, "Zed");
}

TEST(LargeFile, AMillionLinesComeBackWhole) {
    constexpr std::size_t Count = 1'000'000;
    const auto lineAt = [](std::size_t i) {
        return "Player" + std::to_string(i % 97) + " " + std::to_string(i % 3 + 1) + " " + std::to_string(i);
    };
    results::ResultsList list;
    list.Add(results::ResultsHeader);
    for (std::size_t i = 0; i < Count; ++i)
        list.Add(lineAt(i));
    const results::Loaded loaded = DecodeResults(SaveToBytes(list, "Player"));
    EXPECT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.LastPlayerName, "Player");
    ASSERT_EQ(loaded.List.LineCount(), Count + 1);
    EXPECT_EQ(loaded.List.Line(0), results::ResultsHeader);
    EXPECT_EQ(loaded.List.Line(Count), lineAt(Count - 1));
    // Compared as a whole without printing twenty megabytes on failure.
    EXPECT_TRUE(loaded.List.Text() == list.Text());
}

// A text that goes on past MaxResultsText, its breaks made CR LF, is no results list: it loads as
// damage, keeping its first MaxResultsText - CutTextRoom bytes. Right at the cap it is still a list.
struct CapCase : results_test::NamedCase {
    std::string tail;     // comes after a text of exactly MaxResultsText - 1 bytes
    std::string listEnd;  // how a whole list's text ends
    std::string error;
};

class TextCap : public testing::TestWithParam<CapCase> {};

TEST_P(TextCap, HoldsTheTextUpToTheCapAndCutsMoreBelowIt) {
    const CapCase &c = GetParam();
    const std::string lines = "Bob 12 345\r\n";
    std::string text = "Ann\r\n";
    while (text.size() + lines.size() < results::MaxResultsText)
        text += lines;
    text.resize(results::MaxResultsText - 1, 'x');
    const results::Loaded loaded = DecodeResults(Deflate(text + c.tail));
    EXPECT_EQ(loaded.Error, c.error);
    const std::string &list = loaded.List.Text();
    // Compared in parts without printing 64 megabytes on failure.
    if (c.error.empty()) {
        ASSERT_EQ(list.size(), text.size() - 5 + c.listEnd.size());
        EXPECT_TRUE(list.compare(0, text.size() - 5, text, 5) == 0);
        EXPECT_EQ(list.substr(text.size() - 5), c.listEnd);
        EXPECT_EQ(loaded.LastPlayerName, "Ann");
    } else {
        const std::size_t kept = results::MaxResultsText - results::CutTextRoom;
        ASSERT_EQ(list.size(), kept);
        EXPECT_TRUE(list.compare(0, kept, text, 0, kept) == 0);
        EXPECT_EQ(loaded.LastPlayerName, "");
    }
}

const CapCase CapCases[] = {
    {"OneByteShort", "", "", ""},
    {"ExactlyTheCap", "y", "y", ""},
    {"OneByteOver", "yz", "", "error"},
    // A lone break becomes CR LF, two bytes of the list.
    {"LoneBreakAtTheCap", "\n", "", "error"},
    {"FarOver", "y" + std::string(std::size_t(1) << 20, '\n'), "", "error"},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextCap, testing::ValuesIn(CapCases), results_test::CaseName());

// A file past the cap loads as damage once; what the game then saves of it, with the name line in
// front and a few more results behind, loads whole, so later starts neither report it again nor
// cut the list further.
TEST(TextPastTheCap, SavedByTheGameLoadsWhole) {
    std::string lines;
    while (lines.size() < 70 * (std::size_t(1) << 20))
        lines += "Ann 24 131\r\n";
    const std::pair<const char *, std::string> files[] = {
        {"ordinary lines", lines},
        {"empty lines", std::string(40 * (std::size_t(1) << 20), '\n')},
    };
    for (const auto &[what, text] : files) {
        SCOPED_TRACE(what);
        results::Loaded first = DecodeResults(Deflate(text));
        ASSERT_EQ(first.Error, "error");
        for (int game = 0; game < 1000; ++game)
            first.List.Add("Bob 38 69");
        const results::Loaded again = DecodeResults(SaveToBytes(first.List, first.LastPlayerName));
        EXPECT_EQ(again.Error, "");
        EXPECT_EQ(again.LastPlayerName, first.LastPlayerName);
        EXPECT_TRUE(again.List.Text() == first.List.Text());
    }
}

struct CompressCase : results_test::NamedCase {
    std::string text;
    std::size_t minimumBlocks;
};

class Compressing : public testing::TestWithParam<CompressCase> {};

TEST_P(Compressing, WritesALevelNineZlibStreamInBlocksOfAtMostSaveBlock) {
    const CompressCase &c = GetParam();
    std::vector<std::size_t> blocks;
    std::string file;
    results_test::CompressText(c.text, [&](const char *data, std::size_t size) {
        blocks.push_back(size);
        file.append(data, size);
        return true;
    });
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(file[1]), 0xDA);
    EXPECT_EQ(results_test::InflateExactly(file), c.text);
    EXPECT_GE(blocks.size(), c.minimumBlocks);
    for (std::size_t size : blocks) {
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, results::SaveBlock);
    }
}

const CompressCase CompressCases[] = {
    {"EmptyText", "", 1},
    {"FirstRunFile", "Player\r\n" + results_test::Header + "\r\n", 1},
    {"BulkyText", results_test::BulkyText(10000, 3), 5},
};

INSTANTIATE_TEST_SUITE_P(Texts, Compressing, testing::ValuesIn(CompressCases), results_test::CaseName());

TEST(CompressingPieces, GivesTheBytesOfTheWholeText) {
    const std::string bulkyText = results_test::BulkyText(10000, 3);
    const std::string_view bulky = bulkyText;
    const std::vector<std::vector<std::string_view>> splits = {
        {},
        {"", "", ""},
        {"Player", "\r\n", ""},
        {bulky.substr(0, 1), "", bulky.substr(1, 70000), bulky.substr(70001)},
        {"", bulky, ""},
    };
    for (const auto &pieces : splits) {
        std::string whole, fromPieces, fromWhole;
        for (std::string_view piece : pieces)
            whole.append(piece);
        const auto collect = [](std::string &out) {
            return [&out](const char *data, std::size_t size) {
                out.append(data, size);
                return true;
            };
        };
        results::CompressResults(std::span(pieces), collect(fromPieces));
        results_test::CompressText(whole, collect(fromWhole));
        EXPECT_TRUE(fromPieces == fromWhole) << pieces.size() << " pieces, " << whole.size() << " bytes";
    }
}

class CompressingIntoAFailingWrite : public testing::TestWithParam<int> {};

TEST_P(CompressingIntoAFailingWrite, StopsWithStreamWriteError) {
    const int failingBlock = GetParam();
    int calls = 0;
    try {
        results_test::CompressText(results_test::BulkyText(10000, 5),
                                   [&](const char *, std::size_t) { return ++calls != failingBlock; });
        FAIL() << "a refused block must end the save";
    } catch (const results::ResultsError &error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(calls, failingBlock) << "nothing is written after the refused block";
}

INSTANTIATE_TEST_SUITE_P(Blocks, CompressingIntoAFailingWrite, testing::Values(1, 2, 5));

// A list as years of play leave it: the header and thousands of result lines of three hundred players.
results::ResultsList ManyResults(std::size_t games) {
    const std::string letters =
        "abcdefghijklmnopqrstuvwxyz" + results_test::Cp1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1), length(3, 8), player(0, 299);
    std::vector<std::string> names(300);
    for (std::string &name : names)
        for (std::size_t i = length(random); i > 0; --i)
            name += letters[letter(random)];
    std::uniform_int_distribution<std::int32_t> half(0, 32), moves(0, 600);
    results::ResultsList list;
    list.Add(results::ResultsHeader);
    for (std::size_t i = 0; i < games; ++i)
        list.Add(results::ResultLine(names[player(random)], 2 * half(random), moves(random)));
    return list;
}

// Level, window, memory level and strategy all shape the deflate data while the header shows only
// the level's class, so the whole saved stream is compared with zlib's own.
TEST(SavedBytes, AreZlibsOwnLevelNineStream) {
    const results::ResultsList list = ManyResults(8000);
    const auto pieces = results::ResultsFilePieces(list, "Player");
    std::string file;
    results::CompressResults(pieces, [&file](const char *data, std::size_t size) {
        file.append(data, size);
        return true;
    });
    const std::string expected = results_test::CompressInOneGo(results_test::FileText(list, "Player"));
    EXPECT_TRUE(file == expected) << "saved " << file.size() << " bytes, zlib makes " << expected.size();
}

// Before it knows the text's size, a load makes room for it from the file's size. That room must
// stay modest: a file of a few bytes claims no more than its stream could ever inflate to, and a
// file whose short stream is followed by 40 MiB of other bytes (which the load never reads) no more
// than 128 MiB, however much text such a file could hold.
TEST(LoadingRoom, StaysModestWhateverTheFileSize) {
    const std::string stream = Deflate(Saved);
    const struct {
        const char *name;
        std::string file;
        std::size_t mostRoom;
    } cases[] = {
        {"a few bytes", stream, stream.size() * 1032},  // deflate's best ratio is 1032 to 1
        {"40 MiB after the stream", stream + std::string(std::size_t(40) << 20, '\0'),
         std::size_t(128) << 20},
    };
    for (const auto &c : cases) {
        const results::Loaded loaded = DecodeResults(c.file);
        EXPECT_EQ(loaded.Error, "") << c.name;
        EXPECT_EQ(loaded.List.Text(), SavedList) << c.name;
        EXPECT_LE(loaded.List.Text().capacity(), c.mostRoom) << c.name;
    }
}

}  // namespace

// A small file that inflates to more text than the process may have: the load reports damage and
// keeps nothing, rather than letting std::bad_alloc out, and gives back the memory the text took,
// so that the program can carry on with it. The address-space limit is set in a child process, a
// little above what it uses already; sanitizers reserve far more address space than any such
// limit, so they skip it.
#if defined(__SANITIZE_ADDRESS__)
#define ZORVANDIKA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVANDIKA_ASAN 1
#endif
#endif

TEST(DecodingBeyondMemory, IsReportedAsDamageAndGivesTheMemoryBack) {
#ifdef ZORVANDIKA_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
    // Lone LFs packed as tightly as deflate packs: the room made from the file's size holds the
    // LFs, but their text doubles to 48 MiB, and growing to it the limit does not allow.
    constexpr std::size_t MiB = std::size_t(1) << 20;
    const std::string bomb = Deflate(std::string(24 * MiB, '\n'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t size = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + 56 * MiB;
        const rlimit limit{size, size};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        const results::Loaded loaded = DecodeResults(bomb);
        if (!(loaded.Error == "error" && loaded.List.LineCount() == 0 && loaded.List.Text().empty() &&
              loaded.LastPlayerName.empty()))
            _exit(1);
        // With the failed load still held, its memory is free for the next 48 MiB.
        try {
            std::string next(48 * MiB, 'x');
            _exit(next.back() == 'x' ? 0 : 3);
        } catch (const std::bad_alloc &) {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load did not end normally (signal " << WTERMSIG(status) << ")";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the address-space limit could not be set";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the load did not report the text as damaged";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the failed load kept its memory";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}
