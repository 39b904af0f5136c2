// The help, the man page and the README describe one program: the same options, exit codes
// and cron line, so that an administrator reading any one of them is not misled.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/cli/cli_process.h"

namespace {

std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(OVR_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The man page as a reader sees it: roff's escaped hyphens and quotes undone.
std::string ManText() {
    std::string text = ReadSource("doc/ovr-eksport.1");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
    return text;
}

std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    const std::regex option(R"(--(\[no-\])?([a-z][a-z-]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert((*it)[2]);
        if ((*it)[1].matched) options.insert("no-" + (*it)[2].str());
    }
    return options;
}

std::set<std::string> CronLines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    std::string line;
    const std::regex cron(R"(^\s*(\d+ \d+ \* \* \* .*)$)");
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_match(line, match, cron)) lines.insert(match[1]);
    return lines;
}

TEST(Documentation, ManPageNamesEveryOptionOfTheHelp) {
    const std::string help = RunCli({"--help"}, {}).out;
    const std::string man = ManText();
    const std::set<std::string> inHelp = LongOptions(help);
    ASSERT_GT(inHelp.size(), 20u);
    for (const std::string& option : inHelp)
        EXPECT_NE(man.find("--" + option), std::string::npos) << "--" << option;
}

TEST(Documentation, EveryExitCodeIsInTheManPageAndTheReadme) {
    const std::string man = ManText();
    const std::string readme = ReadSource("README.md");
    for (int code = 0; code <= 9; ++code) {
        const std::string n = std::to_string(code);
        EXPECT_NE(man.find(".B " + n + "\n"), std::string::npos) << code;
        EXPECT_NE(readme.find("| " + n + " |"), std::string::npos) << code;
    }
    // A refused login is not "no connection" in either.
    EXPECT_NE(readme.find("| 8 | the server refused the login"), std::string::npos);
}

TEST(Documentation, ManPageAndReadmeGiveOneCronLine) {
    const std::set<std::string> man = CronLines(ManText());
    const std::set<std::string> readme = CronLines(ReadSource("README.md"));
    ASSERT_EQ(man.size(), 1u);
    EXPECT_EQ(man, readme);
    // Quiet, so cron mails only a failed night; nothing appended to a file that grows for ever.
    EXPECT_NE(man.begin()->find("--quiet"), std::string::npos);
    EXPECT_EQ(man.begin()->find(">>"), std::string::npos);
}

}  // namespace
