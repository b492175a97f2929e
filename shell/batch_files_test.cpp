// The pieces of a run over files that need no program: the variables a file
// gives and the quoting of the results table. The runs themselves are tried
// through the built program (batch_files_test.py).
#include "shell/batch_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(BatchFiles, VariablesOfAFile) {
    const struct {
        const char* path;
        const char* name;
        const char* dir;
    } cases[] = {
        {"in/a.raw", "a", "in"},
        {"a.raw", "a", "."},
        {"/a.raw", "a", "/"},
        {"/data/run 1/x y.tar.gz", "x y.tar", "/data/run 1"},
        {"../up/noext", "noext", "../up"},
        {"in/.hidden", ".hidden", "in"},
        {"in/a,b \"c\".png", "a,b \"c\"", "in"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> v;
        for (const auto& [name, value] : batch_file_variables(c.path, 12, "out dir")) v[name] = value;
        EXPECT_EQ(v.size(), 5u);
        EXPECT_EQ(v["in"], c.path);
        EXPECT_EQ(v["name"], c.name) << c.path;
        EXPECT_EQ(v["dir"], c.dir) << c.path;
        EXPECT_EQ(v["out"], "out dir");
        EXPECT_EQ(v["n"], "12");
    }
}

TEST(BatchFiles, CsvFieldsQuotedOnlyWhenTheyMustBe) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Mean Value.........", "Mean Value........."},
        {" 12.500000", " 12.500000"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

}  // namespace
