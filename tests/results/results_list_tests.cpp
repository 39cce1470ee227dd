// Tests of the results list: its editing rules, break normalisation and the line index.
#include "Invariant.h"
#include "ResultsList.h"
#include "results_test_support.h"
#include "table_case.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using results::ResultsList;

struct Step {
    enum Kind { Fill, Add, RemoveFirst, Clear, Truncate } kind;
    std::string argument;
};

void Apply(ResultsList &list, const Step &step) {
    switch (step.kind) {
    case Step::Fill:
        ResultsList::Filler(list, step.argument.size()).Append(step.argument);
        break;
    case Step::Add:
        list.Add(step.argument);
        break;
    case Step::RemoveFirst:
        list.RemoveFirst();
        break;
    case Step::Clear:
        list.Clear();
        break;
    case Step::Truncate:
        list.Truncate(std::stoul(step.argument));
        break;
    }
}

std::vector<std::string> LinesOf(const ResultsList &list) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.LineCount(); ++i)
        lines.emplace_back(list.Line(i));
    return lines;
}

struct ListCase : results_test::NamedCase {
    std::vector<Step> steps;
    std::string text;
    std::vector<std::string> lines;
};

class ListRules : public testing::TestWithParam<ListCase> {};

TEST_P(ListRules, TextLinesAndFirstLineFollowTheSteps) {
    const ListCase &c = GetParam();
    ResultsList list;
    for (const Step &step : c.steps)
        Apply(list, step);
    EXPECT_EQ(list.Text(), c.text);
    EXPECT_EQ(list.LineCount(), c.lines.size());
    EXPECT_EQ(LinesOf(list), c.lines);
    EXPECT_EQ(list.FirstLine(), c.lines.empty() ? std::string() : c.lines.front());
}

const ListCase ListCases[] = {
    {"Empty", {}, "", {}},
    {"AddToEmpty", {{Step::Add, "a"}}, "a\r\n", {"a"}},
    {"AddTwice", {{Step::Add, "a"}, {Step::Add, "b"}}, "a\r\nb\r\n", {"a", "b"}},
    {"AddEmptyLines", {{Step::Add, ""}, {Step::Add, ""}, {Step::Add, "x"}}, "\r\n\r\nx\r\n", {"", "", "x"}},
    {"AddAfterUnfinishedLine", {{Step::Fill, "a"}, {Step::Add, "b"}}, "a\r\nb", {"a", "b"}},
    {"AddTwiceAfterUnfinishedLine",
     {{Step::Fill, "a"}, {Step::Add, "b"}, {Step::Add, "c"}},
     "a\r\nb\r\nc",
     {"a", "b", "c"}},
    {"AddAfterFinishedLine", {{Step::Fill, "a\r\n"}, {Step::Add, "b"}}, "a\r\nb\r\n", {"a", "b"}},
    {"AddLineWithBreakInside", {{Step::Add, "a\nb"}, {Step::Add, "c"}}, "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
    {"RemoveFirstOnEmpty", {{Step::RemoveFirst, ""}}, "", {}},
    {"RemoveFirstKeepsTheRest", {{Step::Fill, "a\r\nb\r\nc"}, {Step::RemoveFirst, ""}}, "b\r\nc", {"b", "c"}},
    {"RemoveOnlyLineWithoutBreak", {{Step::Fill, "a"}, {Step::RemoveFirst, ""}}, "", {}},
    {"RemoveOnlyLineWithBreak", {{Step::Fill, "a\r\n"}, {Step::RemoveFirst, ""}}, "", {}},
    {"RemoveEmptyFirstLine", {{Step::Fill, "\r\nb\r\n"}, {Step::RemoveFirst, ""}}, "b\r\n", {"b"}},
    {"RemoveFirstTwiceThenAdd",
     {{Step::Fill, "a\r\nb\r\nc\r\n"}, {Step::RemoveFirst, ""}, {Step::RemoveFirst, ""}, {Step::Add, "d"}},
     "c\r\nd\r\n",
     {"c", "d"}},
    {"ClearThenAdd", {{Step::Fill, "a\r\nb"}, {Step::Clear, ""}, {Step::Add, "c"}}, "c\r\n", {"c"}},
    {"FillReplacesEverything", {{Step::Add, "x"}, {Step::Fill, "y"}}, "y", {"y"}},
    {"FillWithNothing", {{Step::Add, "x"}, {Step::Fill, ""}}, "", {}},
    {"LfBreaks", {{Step::Fill, "a\nb\n"}}, "a\r\nb\r\n", {"a", "b"}},
    {"LoneCrBreaks", {{Step::Fill, "a\rb\r"}}, "a\r\nb\r\n", {"a", "b"}},
    {"CrLfIsOneBreak", {{Step::Fill, "a\r\nb"}}, "a\r\nb", {"a", "b"}},
    {"LfCrIsTwoBreaks", {{Step::Fill, "a\n\rb"}}, "a\r\n\r\nb", {"a", "", "b"}},
    {"CrCrLfIsTwoBreaks", {{Step::Fill, "a\r\r\nb"}}, "a\r\n\r\nb", {"a", "", "b"}},
    {"OnlyBreaks", {{Step::Fill, "\n\r\r\n\n"}}, "\r\n\r\n\r\n\r\n", {"", "", "", ""}},
    {"LoneCrAtTheEnd", {{Step::Fill, "a\r"}}, "a\r\n", {"a"}},
    {"ControlBytesThatAreNoBreaks",
     {{Step::Fill, "a\tb\x0B\x0C\x01c\r\n\x0D\x0A"}},
     "a\tb\x0B\x0C\x01c\r\n\r\n",
     {"a\tb\x0B\x0C\x01c", ""}},
    {"LongLinesWithBytesAbove127",
     {{Step::Fill,
       "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\t\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\n0123456789abcdef\r"
       "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7\r\n"}},
     "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\t\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\r\n0123456789abcdef\r\n"
     "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7\r\n",
     {"\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\t\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF", "0123456789abcdef",
      "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7"}},
    {"TruncateInsideALine", {{Step::Fill, "ab\r\ncd\r\n"}, {Step::Truncate, "5"}}, "ab\r\nc", {"ab", "c"}},
    {"TruncateAfterABreak", {{Step::Fill, "ab\r\ncd\r\n"}, {Step::Truncate, "4"}}, "ab\r\n", {"ab"}},
    {"TruncateBetweenCrAndLf", {{Step::Fill, "ab\r\ncd\r\n"}, {Step::Truncate, "3"}}, "ab", {"ab"}},
    {"TruncateToNothing", {{Step::Fill, "\r\n"}, {Step::Truncate, "1"}}, "", {}},
    {"TruncateBeyondTheEnd", {{Step::Fill, "ab"}, {Step::Truncate, "9"}}, "ab", {"ab"}},
    {"AddAfterTruncateInsideALine",
     {{Step::Fill, "ab\r\ncd\r\n"}, {Step::Truncate, "5"}, {Step::Add, "e"}},
     "ab\r\nc\r\ne",
     {"ab", "c", "e"}},
    {"MixedBreaksWithBytesAbove127",
     {{Step::Fill, "\xC8\xE2\n\xE0\r\xED\r\n"}},
     "\xC8\xE2\r\n\xE0\r\n\xED\r\n",
     {"\xC8\xE2", "\xE0", "\xED"}},
};

INSTANTIATE_TEST_SUITE_P(Steps, ListRules, testing::ValuesIn(ListCases), results_test::CaseName());

// The index is kept up to date piece by piece, so after any mix of edits it has to agree with
// splitting the whole text afresh, and the text must hold no break but CR LF.
TEST(ResultsListIndex, AgreesWithTheTextAfterRandomEdits) {
    static const std::string Pieces[] = {"",       "a",
                                         "bc",     "\r",
                                         "\n",     "\r\n",
                                         "d\re",   "f\ng",
                                         "\n\r",   "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8",
                                         "\t\x01", "0123456789abcdef"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pickKind(0, 10);
    std::uniform_int_distribution<std::size_t> pickPiece(0, std::size(Pieces) - 1);
    ResultsList list;
    for (int round = 0; round < 3000; ++round) {
        const int kind = pickKind(random);
        const std::string piece = Pieces[pickPiece(random)] + Pieces[pickPiece(random)];
        if (kind < 6) {
            list.Add(piece);
        } else if (kind < 9) {
            list.RemoveFirst();
        } else if (kind < 10) {
            ResultsList::Filler filler(list, 0);
            filler.Append(piece);
            filler.Append(piece);
        } else {
            list.Truncate(std::uniform_int_distribution<std::size_t>(0, list.Text().size())(random));
        }

        const std::string &text = list.Text();
        std::vector<std::string> split;
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t br = text.find("\r\n", begin);
            const std::size_t end = br == std::string::npos ? text.size() : br;
            split.push_back(text.substr(begin, end - begin));
            begin = br == std::string::npos ? text.size() : br + 2;
        }
        ASSERT_EQ(LinesOf(list), split) << "after round " << round;
        for (const std::string &line : split)
            ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << "after round " << round;
    }
}

// Line() and Text() hand out views into the list; adding one back must not read freed memory
// (the sanitizer build shows it) nor read bytes the list has moved meanwhile.
TEST(ResultsListIndex, TakesViewsOfItsOwnTextAsInput) {
    ResultsList list = results_test::ListOf("first\r\nsecond\r\n");
    list.Add(list.Text());
    EXPECT_EQ(list.Text(), "first\r\nsecond\r\nfirst\r\nsecond\r\n\r\n");
    list.Add(list.Line(1));
    EXPECT_EQ(list.Text(), "first\r\nsecond\r\nfirst\r\nsecond\r\n\r\nsecond\r\n");
    EXPECT_EQ(list.LineCount(), 6u);
    EXPECT_EQ(list.Line(4), "");
    EXPECT_EQ(list.Line(5), "second");
}

// Text decompressed in blocks reaches the list in pieces that may split a CR LF or fall anywhere.
TEST(ResultsListFiller, GivesTheSameListWhereverThePiecesSplit) {
    const std::string text = "a\r\nb\rc\nd\r\r\n\n\re\r";
    const std::string normalised = "a\r\nb\r\nc\r\nd\r\n\r\n\r\n\r\ne\r\n";
    const std::vector<std::string> lines = {"a", "b", "c", "d", "", "", "", "e"};
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t second = first; second <= text.size(); ++second) {
            ResultsList list;
            list.Add("left over");
            ResultsList::Filler filler(list, 0);
            filler.Append(std::string_view(text).substr(0, first));
            filler.Append(std::string_view(text).substr(first, second - first));
            filler.Append(std::string_view(text).substr(second));
            ASSERT_EQ(list.Text(), normalised) << "split at " << first << " and " << second;
            ASSERT_EQ(LinesOf(list), lines) << "split at " << first << " and " << second;
        }
    }
}

TEST(ResultsListIndex, HoldsAMillionLines) {
    constexpr std::size_t Count = 1'000'000;
    const auto lineAt = [](std::size_t i) {
        return "Player " + std::to_string(i % 3) + " " + std::to_string(i);
    };
    ResultsList added;
    std::string lfText;
    for (std::size_t i = 0; i < Count; ++i) {
        added.Add(lineAt(i));
        lfText += lineAt(i) + "\n";
    }
    ResultsList set = results_test::ListOf(lfText);
    for (const ResultsList *list : {&added, &set}) {
        ASSERT_EQ(list->LineCount(), Count);
        for (std::size_t i : {std::size_t{0}, std::size_t{1}, Count / 2, Count - 1})
            EXPECT_EQ(list->Line(i), lineAt(i));
        EXPECT_EQ(list->Text().size(), lfText.size() + Count);
    }
    EXPECT_EQ(added.Text(), set.Text());
}

// The index marks a line only now and then (every MarkLines lines, or sooner after MarkBytes
// bytes) and finds the others from the mark before them, so lines of every length around the
// marks, and removing lines from the top, which moves every mark, must still find each line.
TEST(ResultsListIndex, FindsEveryLineAroundItsSparseMarks) {
    constexpr std::size_t Bytes = ResultsList::MarkBytes, Lines = ResultsList::MarkLines;
    const std::vector<std::vector<std::size_t>> lengthRuns = {
        std::vector<std::size_t>(3 * Lines + 1, 0),                 // nothing but breaks
        std::vector<std::size_t>(2 * Lines, 9),                     // short results lines
        {Bytes - 3, 0, Bytes - 2, 1, Bytes - 1, Bytes, Bytes + 1},  // lines about a mark's bytes
        {0, 5 * Bytes, 3, 100'000, 0, 0, 7},                        // lines far longer than that
        {Bytes / 2, Bytes / 2, Bytes / 2, Bytes / 2, 2, 2},
    };
    for (const std::vector<std::size_t> &lengths : lengthRuns) {
        for (const bool finalBreak : {true, false}) {
            std::vector<std::string> lines;
            std::string text;
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                lines.push_back(std::string(lengths[i], static_cast<char>('a' + i % 26)));
                text += lines.back() + "\r\n";
            }
            if (!finalBreak)
                text += "end";
            if (!finalBreak)
                lines.push_back("end");
            ResultsList list = results_test::ListOf(text);
            for (std::size_t removed = 0; !lines.empty(); ++removed) {
                const std::string context =
                    std::to_string(lengths.size()) + " lines, " + std::to_string(removed) + " removed";
                ASSERT_EQ(list.Text(), text) << context;
                ASSERT_EQ(list.LineCount(), lines.size()) << context;
                std::size_t start = 0;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    ASSERT_EQ(list.LineStart(i), start) << context << ", line " << i;
                    ASSERT_TRUE(list.Line(i) == lines[i]) << context << ", line " << i;
                    start += lines[i].size() + 2;
                }
                list.RemoveFirst();
                text.erase(0, std::min(text.size(), lines.front().size() + 2));
                lines.erase(lines.begin());
            }
            EXPECT_EQ(list.Text(), "");
        }
    }
}

// Cutting the text anywhere leaves the index as a list made afresh of the text that is left has
// it, around the sparse marks too, and a line added afterwards is found as well.
TEST(ResultsListIndex, AgreesWithAFreshListAfterTruncating) {
    std::string text;
    for (std::size_t i = 0; i < 5 * ResultsList::MarkLines; ++i)
        text += std::string(i * 97 % (ResultsList::MarkBytes / 3), static_cast<char>('a' + i % 26)) + "\r\n";
    for (std::size_t size = 0; size <= text.size(); size += 37) {
        ResultsList cut = results_test::ListOf(text);
        cut.Truncate(size);
        cut.Add("new");
        // A cut between CR and LF keeps neither.
        ResultsList fresh =
            results_test::ListOf(text.substr(0, size > 0 && text[size - 1] == '\r' ? size - 1 : size));
        fresh.Add("new");
        ASSERT_TRUE(cut.Text() == fresh.Text()) << "cut at " << size;
        ASSERT_EQ(LinesOf(cut), LinesOf(fresh)) << "cut at " << size;
    }
}

// A list that has held a great deal gives its memory back when it is cleared, as after a load
// that failed; a cleared std::string alone would keep its buffer.
TEST(ResultsListClear, GivesTheMemoryBack) {
    ResultsList list = results_test::ListOf(std::string(std::size_t(1) << 20, '\n'));
    ASSERT_GE(list.Text().capacity(), std::size_t(2) << 20);
    list.Clear();
    EXPECT_EQ(list.Text(), "");
    EXPECT_EQ(list.LineCount(), 0u);
    EXPECT_LT(list.Text().capacity(), 32u);
    list.Add("again");
    EXPECT_EQ(list.Line(0), "again");
}

TEST(ResultsHeaderText, IsTheRussianColumnTitlesInWindows1251) {
    EXPECT_EQ(results::ResultsHeader, results_test::Cp1251("Имя   сложность ход"));
    ResultsList list;
    list.Add(results::ResultsHeader);
    EXPECT_EQ(list.Text(), results::ResultsHeader + "\r\n");
}

// In every build the game ships, a line past the end is refused, not read from beyond the text.
TEST(ResultsListIndex, RefusesALinePastTheEnd) {
    ResultsList list;
    list.Add("only");
    EXPECT_THROW(list.Line(1), base::InvariantError);
    EXPECT_EQ(list.Line(0), "only");
}

}  // namespace
