// The command-line converter built for Windows, run as a separate process under the
// same system: pages, a folder argument, failures and exit status.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "fixture_files.hpp"

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string output;  // stdout and stderr together
};

// The converter beside the build tree, as a path of this system.
std::string CliPath() {
    std::string path = TARNWICK_CLI_EXE;
    if (!path.empty() && path[0] == '/') {
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        path = "Z:" + path;  // the root of the build machine's file system
    }
    return path;
}

// Runs the converter with `arguments`; standard input from the file `input` when given.
Outcome RunCli(const std::string& arguments, const std::string& input = "") {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE in = nullptr;
    if (!input.empty()) {
        in = ::CreateFileA(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(in, INVALID_HANDLE_VALUE) << input;
    }
    startup.hStdInput = in;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // Built piece by piece: g++ 12 warns falsely (-Wrestrict) on the chained form.
    std::string command = "\"";
    command += CliPath();
    command += "\" ";
    command += arguments;
    Outcome outcome;
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "cannot start " << command << ": " << ::GetLastError();
        if (in != nullptr) ::CloseHandle(in);
        ::CloseHandle(readEnd);
        ::CloseHandle(writeEnd);
        return outcome;
    }
    ::CloseHandle(writeEnd);
    if (in != nullptr) ::CloseHandle(in);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.output.append(buffer, got);
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(process.hProcess, 60000);
    ::GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return outcome;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFixtures()) GTEST_SKIP() << "fixture drive T: is not mapped (run scripts/test-windows.sh)";
    }
};

}  // namespace

TEST_F(CliTest, PagesAreTheBuildMachinesPages) {
    struct Case {
        const char* arguments;
        const char* page;
        const char* expected;
    };
    const Case cases[] = {
        {"T:\\lisp\\demo.lsp", "demo.htm", "demo"},
        {"--visual-lisp -b T:\\img\\paper.gif T:\\lisp\\demo.lsp", "demo.htm", "demo-visual-paper"},
        {"--visual-lisp T:\\lisp\\second.lsp", "second.htm", "second-visual"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = FreshFolder("cli" + std::to_string(n++));
        const Outcome run = RunCli("-q -o " + out.substr(0, out.size() - 1) + " " + c.arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(ReadBytes(out + c.page), ExpectedPage(c.expected));
        // The page names its background by the name alone: a copy stands beside it.
        if (std::string(c.arguments).find("-b ") != std::string::npos) {
            EXPECT_EQ(ReadBytes(out + "paper.gif"), ReadBytes("T:\\img\\paper.gif"));
        }
    }
}

TEST_F(CliTest, FolderArgumentConvertsItsLispFiles) {
    const std::string out = FreshFolder("cli-folder");
    const Outcome run = RunCli("-j 2 -o " + out + " T:\\lisp");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    for (const char* name : {"demo", "second", "third"}) {
        EXPECT_EQ(ReadBytes(out + name + ".htm"), ExpectedPage(name)) << name;
    }
}

TEST_F(CliTest, FailuresAndExitStatus) {
    const std::string out = FreshFolder("cli-fail");
    const Outcome missing = RunCli("-o " + out + " T:\\lisp\\missing.lsp T:\\lisp\\third.lsp");
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_NE(missing.output.find("tarnwick: T:\\lisp\\missing.lsp: Unable to open input file."), std::string::npos)
        << missing.output;
    EXPECT_EQ(ReadBytes(out + "third.htm"), ExpectedPage("third"));

    const Outcome usage = RunCli("--no-such-option T:\\lisp\\demo.lsp");
    EXPECT_EQ(usage.exitCode, 2u) << usage.output;

    if (Exists("T:\\full")) {
        const Outcome full = RunCli("-o T:\\full T:\\lisp\\second.lsp");
        EXPECT_EQ(full.exitCode, 1u) << full.output;
        EXPECT_NE(full.output.find("T:\\full\\second.htm"), std::string::npos) << full.output;
    }
}

namespace {

// The code part of an html5 page with the tags out and the entities read.
std::string CodeText(const std::string& page) {
    const std::size_t open = page.find("<code>");
    const std::size_t close = page.rfind("</code></pre>");
    if (open == std::string::npos || close == std::string::npos) return "(no code)";
    std::string text;
    for (std::size_t i = open + 6; i < close; ++i) {
        if (page[i] == '<') {
            i = page.find('>', i);
        } else if (page[i] == '&') {
            const std::size_t semi = page.find(';', i);
            const std::string entity = page.substr(i, semi - i + 1);
            text += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&amp;" ? "&" : "?";
            i = semi;
        } else {
            text += page[i];
        }
    }
    return text;
}

std::string WithoutCr(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

}  // namespace

// The html5 format: the same page as on Linux, LF line ends, the source's encoding
// decoded by the system's converter, and standard input to standard output.
TEST_F(CliTest, Html5Pages) {
    const std::string out = FreshFolder("cli-html5");
    const Outcome run = RunCli("-q --format html5 --visual-lisp --theme dark -o " + out + " T:\\lisp\\demo.lsp");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const std::string page = ReadBytes(out + "demo.htm");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_EQ(page.find('\r'), std::string::npos);
    EXPECT_NE(page.find("<time datetime=\""), std::string::npos);
    EXPECT_EQ(CodeText(page), WithoutCr(ReadBytes("T:\\lisp\\demo.lsp")));

    // Shift_JIS with 0x5C trail bytes in a string and a comment; auto on windows-1252.
    WriteBytes(out + "sjis.lsp", "(setq a \"\x95\x5C\") ; \x83\x5C\r\n");
    WriteBytes(out + "latin.lsp", "; caf\xE9\r\n");
    const Outcome decoded = RunCli("-v --format html5 --encoding shift_jis " + out + "sjis.lsp");
    EXPECT_EQ(decoded.exitCode, 0u) << decoded.output;
    EXPECT_NE(decoded.output.find("sjis.htm (Shift_JIS)"), std::string::npos) << decoded.output;
    const std::string sjis = ReadBytes(out + "sjis.htm");
    EXPECT_NE(sjis.find("<span class=\"s\">\"\xE8\xA1\xA8\"</span>) <span class=\"c\">; \xE3\x82\xBD</span>"),
              std::string::npos)
        << sjis;
    // A lead byte cut by the text's end: the system's converter refuses it, one U+FFFD.
    WriteBytes(out + "cut.lsp", "(princ \"\x95\x5C\") \x95");
    const Outcome cut = RunCli("--format html5 --encoding sjis " + out + "cut.lsp");
    EXPECT_NE(cut.output.find("cut.lsp: 1 byte sequence not valid in Shift_JIS, shown as U+FFFD"), std::string::npos)
        << cut.output;
    EXPECT_NE(ReadBytes(out + "cut.htm").find("\"\xE8\xA1\xA8\"</span>) \xEF\xBF\xBD"), std::string::npos);
    const Outcome latin = RunCli("-v --format html5 " + out + "latin.lsp");
    EXPECT_EQ(latin.exitCode, 0u) << latin.output;
    EXPECT_NE(latin.output.find("latin.htm (windows-1252, detected)"), std::string::npos) << latin.output;
    EXPECT_NE(ReadBytes(out + "latin.htm").find("; caf\xC3\xA9"), std::string::npos);
    const Outcome invalid = RunCli("--format html5 --encoding utf-8 " + out + "latin.lsp");
    EXPECT_NE(invalid.output.find("latin.lsp: 1 byte sequence not valid in UTF-8, shown as U+FFFD"), std::string::npos)
        << invalid.output;
    // macintosh has a code page; ISO-2022-JP has none that finds invalid bytes: refused.
    WriteBytes(out + "mac.lsp", "; caf\x8E\r\n");
    const Outcome mac = RunCli("-v --format html5 --encoding macintosh " + out + "mac.lsp");
    EXPECT_NE(mac.output.find("mac.htm (macintosh)"), std::string::npos) << mac.output;
    EXPECT_NE(ReadBytes(out + "mac.htm").find("; caf\xC3\xA9"), std::string::npos);
    EXPECT_EQ(RunCli("--format html5 --encoding iso-2022-jp " + out + "mac.lsp").exitCode, 2u);
    // A device is no source, and the cause has no closing full stop.
    const Outcome device = RunCli("--format html5 -o " + out + " NUL " + out + "missing.lsp");
    EXPECT_EQ(device.exitCode, 1u) << device.output;
    EXPECT_NE(device.output.find("tarnwick: NUL: Unable to open input file. (not a regular file)"), std::string::npos)
        << device.output;
    EXPECT_EQ(device.output.find(".)"), std::string::npos) << device.output;

    // Standard input: the page on standard output, in either format.
    const Outcome piped = RunCli("--format html5 --title demo.lsp -", "T:\\lisp\\demo.lsp");
    EXPECT_EQ(piped.exitCode, 0u);
    EXPECT_EQ(CodeText(piped.output), CodeText(page));
    EXPECT_NE(piped.output.find("<h1>demo.lsp</h1>"), std::string::npos);
    const Outcome classic = RunCli("-", "T:\\lisp\\demo.lsp");
    EXPECT_EQ(classic.exitCode, 0u) << classic.output;
    EXPECT_EQ(classic.output.rfind("<HTML>\r\n<HEAD>\r\n<TITLE>stdin</TITLE>", 0), 0u) << classic.output.substr(0, 200);
    EXPECT_EQ(RunCli("- T:\\lisp\\demo.lsp").exitCode, 2u);
}
