// The script reader on real script files of a PC model's drive.
#include "install/script/script_test_fixture.h"

#include <string>
#include <vector>

namespace {

class ScriptReader : public ScriptFixture {
  protected:
    // Two different letters, so that a mix-up of @INDRIVE and @OUTDRIVE shows.
    ScriptReader() {
        project.out_drive = 'D';
        project.in_drive = 'A';
    }

    struct Tok {
        int code;
        std::string text;
        bool operator==(const Tok&) const = default;
    };
    // Reads `text` up to END, which is left out. A number shows its 16-bit value and not its
    // digits, so 65537 comes out as 65537 - 65536 = 1.
    std::vector<Tok> tokens(const std::string& text) {
        open(text);
        std::vector<Tok> out;
        for (int16_t t; (t = get_token(reader)) != END;)
            out.push_back({t, t == TK_NUMBER ? std::to_string(reader.number) : reader.token_text});
        return out;
    }
};

// A keyword matches in either case and comes back in capitals; an unknown one gives TK_INVALID
// with its text kept. The comment between a and b reads as a blank and so splits them into two
// words, and a run of stars before the slash still closes a comment.
TEST_F(ScriptReader, KeywordsOperatorsNumbersAndWords) {
    struct Case {
        const char* script;
        std::vector<Tok> expected;
    };
    const Case cases[] = {
        {"@check @CHECKBOX @Check",
         {{TK_CHECK, "@CHECK"}, {TK_CHECKBOX, "@CHECKBOX"}, {TK_CHECK, "@CHECK"}}},
        {"@define @@ @out1440k",
         {{TK_INVALID, "@DEFINE"}, {TK_ATAT, "@@"}, {TK_OUT1440K, "@OUT1440K"}}},
        {"@STRING @NUMBER", {{TK_INVALID, "@STRING"}, {TK_INVALID, "@NUMBER"}}},
        {"== != >= <= [= && || > < & | ^ ' ( ) * + - /",
         {{TK_EQ, "=="},
          {TK_NE, "!="},
          {TK_GE, ">="},
          {TK_LE, "<="},
          {TK_IN, "[="},
          {TK_AND, "&&"},
          {TK_OR, "||"},
          {TK_GT, ">"},
          {TK_LT, "<"},
          {TK_BITAND, "&"},
          {TK_BITOR, "|"},
          {TK_BITXOR, "^"},
          {TK_QUOTE, "'"},
          {TK_LPAREN, "("},
          {TK_RPAREN, ")"},
          {TK_MUL, "*"},
          {TK_PLUS, "+"},
          {TK_MINUS, "-"},
          {TK_DIV, "/"}}},
        {"! = [ ~", {{TK_INVALID, "!"}, {TK_INVALID, "="}, {TK_INVALID, "["}, {TK_INVALID, "~"}}},
        {"12 65535 65537 ", {{TK_NUMBER, "12"}, {TK_NUMBER, "65535"}, {TK_NUMBER, "1"}}},
        {"FILES=20 next\n", {{TK_STRING, "FILES=20"}, {TK_STRING, "next"}}},
        {"a/*c*/b /* x ** y **/ @END", {{TK_STRING, "a"}, {TK_STRING, "b"}, {TK_INVALID, "@END"}}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(tokens(k.script), k.expected) << k.script;
}

// Code n stands at keywords[n - 1], so an entry added or removed in the middle shifts the later
// ones away from their codes.
TEST_F(ScriptReader, KeywordTableIsInCodeOrder) {
    EXPECT_STREQ(keyword_text(1), "@CLS");
    EXPECT_STREQ(keyword_text(27), "@@");
    EXPECT_STREQ(keyword_text(43), "@WELCOME");
    EXPECT_STREQ(keyword_text(46), "@SIZE");
    EXPECT_STREQ(keyword_text(116), "@REMOVABLE");
    EXPECT_EQ(keywords[TK_OSMAJOR - 1].kind, KEYWORD_VALUE);
    EXPECT_EQ(keywords[TK_REMOVABLE - 1].kind, KEYWORD_VALUE);
    EXPECT_EQ(keywords[TK_ABORT - 1].kind, KEYWORD_PLAIN);
    EXPECT_EQ(keywords[TK_NOOVERWRITE - 1].kind, KEYWORD_PLAIN);
    EXPECT_EQ(keywords[TK_CHECKONE - 1].kind, KEYWORD_PLAIN);
}

// K is 1024 and M is 1000 * 1024. The factor applies to the value so far and digits may follow it:
// 1K5 goes 1, 1024, then 1024 * 10 + 5 = 10245. Digits cut off by the end of the file, as the 7,
// give 0.
TEST_F(ScriptReader, SizesTakeKAndMFactors) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {{"12K ", 12288}, {"2M ", 2048000},    {"1k ", 1024},
                          {"1K5 ", 10245}, {"300000 ", 300000}, {"7", 0}};
    for (const Case& k : cases) {
        open(k.text);
        EXPECT_EQ(get_size(reader), k.value) << k.text;
    }
}

TEST_F(ScriptReader, StringsWithEscapesAndSubstitutions) {
    project.name = plan_strdup("Ombrel", "test");
    project.version = plan_strdup("2.1", "test");
    project.subdir = plan_strdup("\\OMB\\", "test");
    struct Case {
        const char* script;
        const char* value;
    };
    const Case cases[] = {
        {R"("a\tb\nc\\d\"e\@f\a\b")", "a\tb\nc\\d\"e@f\a\b"},
        {R"("@NAME @VERSION on @INDRIVE: to @OUTDRIVE: @@ @FILE")",
         "Ombrel 2.1 on A: to D: @ @FILE"},
        {R"("@OUTDRIVE:\\@SUBDIR\\README")", "D:\\OMB\\README"},
        {R"("@OUTDRIVE:@SUBDIR\\README")", "D:\\OMB\\README"},
        {R"("x /* gone */ y")", "x   y"},
    };
    for (const Case& k : cases) {
        open(k.script);
        char* s = nullptr;
        // An error window waits for a key that was never typed, which ends in this exception;
        // catching it lets the remaining cases run.
        try {
            s = get_str(reader);
        } catch (const pc::InputExhausted& e) {
            ADD_FAILURE() << k.script << "\n" << e.screen_text;
            continue;
        }
        ASSERT_NE(s, nullptr) << k.script;
        EXPECT_STREQ(s, k.value) << k.script;
    }
    project.subdir = plan_strdup("\\", "test");
    open(R"("C:\\@SUBDIR\\FILE")");
    EXPECT_STREQ(get_str(reader), "C:\\FILE");
    // The end of the file before the closing quote gives nullptr, with no error window.
    open("\"unterminated");
    EXPECT_EQ(get_str(reader), nullptr);
    project = Project{};
}

// The quotes do not count: 500 characters between them still fit, and one more stops the read with
// an error window.
TEST_F(ScriptReader, StringLimitIsFiveHundredBytes) {
    open("\"" + std::string(500, 'x') + "\"");
    char* s = get_str(reader);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s).size(), 500u);
    std::string screen = error_screen([&] {
        open("\"" + std::string(501, 'x') + "\"");
        get_str(reader);
    });
    EXPECT_NE(screen.find("String exceeds maximum length of 500 bytes: get_str"),
              std::string::npos);
}

TEST_F(ScriptReader, SyntaxErrorsNameTheLine) {
    struct Case {
        const char* script;
        void (*step)(Reader&);
        const char* message;
    };
    const Case cases[] = {
        {"one\ntwo\nthree /* never closed",
         [](Reader& r) {
             while (get_token(r) != END) {
             }
         },
         "Line: 3 Syntax Error: \"*/\" expected but not found"},
        {"\n\n\n\"@BOGUS\"", [](Reader& r) { get_str(r); },
         "Line: 4 Syntax Error: \"@BOGUS\" was not expected"},
        {"\"\\q\"", [](Reader& r) { get_str(r); },
         "Line: 1 Syntax Error: \"character following \\\" was not expected"},
        {"x", [](Reader& r) { get_number(r); },
         "Line: 1 Syntax Error: \"a number\" expected but not found"},
        {"  <name>", [](Reader& r) { get_fname(r); },
         "Line: 1 Syntax Error: \"<\" was not expected"},
        {"@NAME",
         [](Reader& r) {
             get_token(r);
             // The first token fills the single push-back place, so the second has nowhere to go.
             unget_token(r, TK_NAME);
             unget_token(r, TK_NAME);
         },
         "diagnostic: unget_token"},
        {"\"@NAME\"", [](Reader& r) { get_str(r); }, "@NAME is not defined: get_str"},
    };
    for (const Case& k : cases) {
        std::string screen = error_screen([&] {
            open(k.script);
            k.step(reader);
        });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.script << "\n" << screen;
    }
}

TEST_F(ScriptReader, LinesCountOnceInEveryLineEnding) {
    // A word ends at the blank after it: the carriage return of a DOS line,
    // or the line feed itself in a script with bare line feeds, which counts
    // only once it is read for good.
    struct Case {
        const char* eol;
        std::vector<int> lines; // after each token
    };
    const Case cases[] = {{"\r\n", {1, 2, 3, 6}}, {"\n", {1, 2, 3, 6}}};
    for (const Case& k : cases) {
        std::string script = std::string("@NAME") + k.eol + "word" + k.eol + "12" + k.eol + "/* a" +
                             k.eol + "b" + k.eol + "c */ end" + k.eol;
        open(script);
        std::vector<int> lines;
        while (get_token(reader) != END)
            lines.push_back(reader.line);
        EXPECT_EQ(lines, k.lines) << (k.eol[0] == '\r' ? "CR LF" : "LF");
        EXPECT_EQ(reader.line, 7);
    }
}

TEST_F(ScriptReader, CtrlZEndsTheScriptOnlyAsItsLastByte) {
    open("abc \x1a");
    EXPECT_EQ(get_token(reader), TK_STRING);
    EXPECT_EQ(get_token(reader), END);

    // In the middle of a block it is an ordinary character.
    open("a\x1a"
         "b c");
    EXPECT_EQ(get_token(reader), TK_STRING);
    // The literal is in two parts because \x1ab would be read as one longer hex escape.
    EXPECT_STREQ(reader.token_text, "a\x1a"
                                    "b");
    EXPECT_EQ(get_token(reader), TK_STRING);
    EXPECT_STREQ(reader.token_text, "c");
}

TEST_F(ScriptReader, FileNamesAndThePositionForTheFinishBlock) {
    open("  A:\\DIR\\FILE.EXE,next @FINISH rest");
    char* name = get_fname(reader);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "A:\\DIR\\FILE.EXE");
    // get_fname leaves the comma unread and peek does not take it, so the next token is the comma,
    // which is no operator.
    EXPECT_EQ(peek(reader), ',');
    EXPECT_EQ(get_token(reader), TK_INVALID);
    EXPECT_EQ(get_token(reader), TK_STRING);
    // The whole script of 35 bytes is in the buffer by now, so the position has to allow for what
    // is still unread or pushed back: 30, not 35.
    EXPECT_EQ(get_token(reader), TK_FINISH);
    // Just after @FINISH, with the blank it pushed back still to come.
    EXPECT_EQ(reader_position(reader), std::string("  A:\\DIR\\FILE.EXE,next @FINISH").size());
}

TEST_F(ScriptReader, ReadFailureAsksRetryOrAbort) {
    // More than one 1024-byte block, so that the 1025th readch has to go back to DOS.
    c.write("INSTALL.DAT", std::string(1500, 'x'));
    int h = dos_open("C:\\INSTALL.DAT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    reader_open(reader, h, 0);
    for (int i = 0; i < 1024; ++i)
        readch(reader);
    // The next block cannot be read: the prompt, then Retry reads it.
    struct Answer : pc::Console {
        std::string seen;
        void wait_key(pc::Machine& m) override {
            seen = m.dump_screen();
            m.type_key(0x1372); // "r"
        }
        void poll(pc::Machine&) override {}
        void bell() override {}
    } answer;
    machine->attach_console(&answer);
    // Set after the first block is in, so the failure meets the second; the retry then gets the
    // byte.
    machine->fail_host_op(pc::HostOp::Read, 1);
    EXPECT_EQ(readch(reader), 'x');
    EXPECT_NE(answer.seen.find("Disk Error on Drive C: General failure"), std::string::npos)
        << answer.seen;
    EXPECT_NE(answer.seen.find("Unable to access disk drive."), std::string::npos);
    EXPECT_NE(answer.seen.find("Do you want to Retry or Abort (R/A)?"), std::string::npos);
    best_effort(dos_close(h));
    // `answer` ends with this test, so the machine goes back to the fixture's console.
    machine->attach_console(&typed);
}

} // namespace
