// What every row of the results tests' tables shares: a name to report it by.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace results_test {

// Rows derive from this so that gtest names and prints each row by its name, not its bytes.
struct NamedCase {
    const char *name;
};

// A template, so that it is as close a match as gtest's own printer and wins by its constraint.
template <typename Row>
    requires std::derived_from<Row, NamedCase>
void PrintTo(const Row &row, std::ostream *out) {
    *out << row.name;
}

// The test name generator for a table of NamedCase rows.
struct CaseName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row> &info) const {
        return info.param.name;
    }
};

}  // namespace results_test
